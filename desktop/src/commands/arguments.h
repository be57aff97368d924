// Reading one command's arguments from its call, key by key in the command's order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "statement/types.h"
#include "support/json.h"
#include "support/result.h"
#include "watch/watch_folder.h"

namespace quorvel::commands {

// The call's arguments. The object's members are read on the first argument asked for, so that a command
// without arguments runs whatever the payload holds.
struct Arguments {
  std::string_view command;
  Payload payload;
  std::optional<Result<std::vector<json::RawMember>>> members;
};

// Texts are taken as sent: nothing is trimmed. Absent and null optional arguments both give nothing; a null
// required argument is invalid; a key given twice is invalid; unknown keys are ignored. Errors are the call's
// answer: "Missing argument `{key}` of command {command}" or "Invalid argument `{key}` of command {command}:
// {why}", why being the JSON reader's message (its position counting in the whole payload) or "the arguments
// are raw bytes, not a JSON object".
[[nodiscard]] Result<std::optional<std::string>> optional_text(Arguments& arguments, std::string_view key);
[[nodiscard]] Result<std::string> required_text(Arguments& arguments, std::string_view key);
// Texts that name a file or folder: as above, and a text holding a NUL character is invalid ("a path cannot hold
// a NUL character (U+0000)"), since the system would read only the part before it.
[[nodiscard]] Result<std::optional<std::string>> optional_path(Arguments& arguments, std::string_view key);
[[nodiscard]] Result<std::string> required_path(Arguments& arguments, std::string_view key);
[[nodiscard]] Result<std::optional<bool>> optional_bool(Arguments& arguments, std::string_view key);
[[nodiscard]] Result<std::optional<std::vector<types::PageSpan>>> optional_spans(Arguments& arguments,
                                                                                 std::string_view key);
// The configuration's folders and Tesseract location are paths: one holding a NUL character is invalid
// ("`inboxDir` cannot hold a NUL character (U+0000)").
[[nodiscard]] Result<watch_folder::WatchFolderConfig> required_config(Arguments& arguments, std::string_view key);

}  // namespace quorvel::commands
