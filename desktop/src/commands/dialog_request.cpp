// Dialog requests as text for logs and the driver.
#include "commands/dialog_request.h"

#include "support/json.h"

namespace quorvel::commands {

std::string_view dialog_kind_id(DialogKind kind) {
  switch (kind) {
    case DialogKind::open_file:
      return "open_file";
    case DialogKind::folder:
      return "folder";
    case DialogKind::save:
      return "save";
  }
  // Reached only by a value outside the three enumerators, which is written as "open_file".
  return "open_file";
}

// Every key is written in the same order whatever the request holds; filterExtensions is always an
// array, empty when there is no filter.
std::string dialog_request_json(const DialogRequest& request) {
  json::Writer writer;
  writer.begin_object();
  writer.key("kind");
  writer.string(dialog_kind_id(request.kind));
  writer.key("title");
  writer.optional_string(request.title);
  writer.key("filterName");
  writer.optional_string(request.filter_name);
  writer.key("filterExtensions");
  writer.begin_array();
  for (const std::string& extension : request.filter_extensions) writer.string(extension);
  writer.end_array();
  writer.key("defaultName");
  writer.optional_string(request.default_name);
  writer.end_object();
  return std::move(writer).text();
}

}  // namespace quorvel::commands
