// A fast splitter of page content into operations for the token forms statement producers write.
#pragma once

#include <string_view>

#include "pdf/content_operations.h"

namespace quorvel::pdf_ocr {

// Splits `content` into operations and hands them to `visitor` when every token has one of the plain forms:
// integers of up to 15 digits, reals of up to 20 characters, literal strings whose escapes are \n \r \t \b \f
// \( \) \\ and that hold no carriage return, hex strings of an even number of digits, names without "#",
// true/false/null, arrays, and operator words. Anything else (comments, dictionaries, inline images, stray
// brackets, other escapes, control bytes, an unfinished string or array) returns false, possibly after some
// operations were delivered: the caller then starts the page over and splits the content with the full
// parser. Operands come out exactly as the full parser's adapter gives them. Safe to run on several threads at
// once, each with its own content and visitor.
[[nodiscard]] bool split_plain_content(std::string_view content, OperationVisitor& visitor);

}  // namespace quorvel::pdf_ocr
