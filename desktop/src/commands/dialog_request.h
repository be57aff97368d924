// What a file dialog command asks the window to show, and the service that shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::commands {

enum class DialogKind : uint8_t {
  open_file,  // choose one existing file
  folder,     // choose one folder
  save,       // name one file to write (it may not exist yet)
};
// "open_file", "folder", "save".
[[nodiscard]] std::string_view dialog_kind_id(DialogKind kind);

// One single-selection dialog. Everything is passed on as given; how the platform shows it is the service's.
struct DialogRequest {
  DialogKind kind = DialogKind::open_file;
  // Nothing: the platform's default title. An empty text is a title too and is set as it is.
  std::optional<std::string> title;
  // Nothing: no filter at all. Otherwise one filter with this name over `filter_extensions`.
  std::optional<std::string> filter_name;
  // Without the dot and in the letter case given ("pdf", "Csv"); the service turns them into its patterns.
  std::vector<std::string> filter_extensions;
  // Save dialogs: the name offered in the name field, unchanged.
  std::optional<std::string> default_name;
  bool operator==(const DialogRequest&) const = default;
};

// Shows the dialog and blocks until the user answers: the chosen path as the platform gives it (its bytes,
// which need not be UTF-8), or nothing when the user cancels. Called on the thread that runs the command.
using DialogService = std::function<std::optional<std::string>(const DialogRequest& request)>;

// The request as one compact JSON object, keys in the order of the record (for logs and the driver).
[[nodiscard]] std::string dialog_request_json(const DialogRequest& request);

}  // namespace quorvel::commands
