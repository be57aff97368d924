// The statement engine's one entry: positioned text of one statement to its complete, reconciled result.
#pragma once

#include <string_view>
#include <vector>

#include "statement/layout.h"
#include "statement/types.h"
#include "support/jobs.h"
#include "support/progress.h"

namespace quorvel::engine {

// Pure and infallible: the same spans and file name always give the same result, ids and FITIDs included.
// The file name reaches the metadata and every transaction unchanged.
[[nodiscard]] types::StatementResult parse_statement_native(const std::vector<types::PageSpan>& spans,
                                                            std::string_view source_file);
// The same result, with independent pieces of the work (the pages' layout, their noise facts, the FITIDs' hashing)
// run by `runner`.
[[nodiscard]] types::StatementResult parse_statement_native(const std::vector<types::PageSpan>& spans,
                                                            std::string_view source_file,
                                                            const jobs::Runner& runner);
// The same result from spans the caller gives up: they are released once laid out, and each line once read, so
// that a long statement does not hold its spans, its lines and its rows all at once. `sink` hears each stage end
// and each large block of memory freed.
[[nodiscard]] types::StatementResult parse_statement_native(std::vector<types::PageSpan>&& spans,
                                                            std::string_view source_file,
                                                            const jobs::Runner& runner,
                                                            const progress::Sink& sink = {});

// The same result from a statement already laid out page by page (layout::lay_out_page), pages ascending: what
// the spans of those pages would give.
[[nodiscard]] types::StatementResult parse_statement_native(std::vector<layout::PageLayout>&& pages,
                                                            std::string_view source_file,
                                                            const jobs::Runner& runner,
                                                            const progress::Sink& sink = {});

}  // namespace quorvel::engine
