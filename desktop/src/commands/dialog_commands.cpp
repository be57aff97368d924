// File dialog requests and answers.
#include "commands/dialog_commands.h"

#include <glib.h>

#include <memory>

#include "support/json.h"
#include "support/text.h"

namespace quorvel::commands {

DialogRequest pdf_file_request() {
  DialogRequest request;
  request.kind = DialogKind::open_file;
  request.title = "Select Local Bank Statement PDF";
  request.filter_name = "PDF Bank Statement";
  request.filter_extensions = {"pdf"};
  return request;
}

DialogRequest directory_request(std::optional<std::string> title) {
  DialogRequest request;
  request.kind = DialogKind::folder;
  request.title = std::move(title);
  return request;
}

DialogRequest save_path_request(std::string default_filename, std::string_view extension) {
  // Strips every leading dot; an empty or all-dot extension gives an empty one. Example: ".csv"
  // gives filter "CSV File" over "csv", while "..." gives " File" over "".
  const size_t first_kept = extension.find_first_not_of('.');
  const std::string_view bare = first_kept == std::string_view::npos ? std::string_view() : extension.substr(first_kept);
  DialogRequest request;
  request.kind = DialogKind::save;
  request.title = "Save Reconciled Accounting Export";
  request.filter_name = unicode_upper(bare) + " File";
  request.filter_extensions = {std::string(bare)};
  request.default_name = std::move(default_filename);
  return request;
}

std::string dialog_answer_json(const std::optional<std::string>& chosen_path) {
  json::Writer writer;
  if (chosen_path) {
    // The platform path may not be UTF-8, so it is sanitized before being written as a JSON
    // string.
    writer.string(text::sanitize_utf8(*chosen_path));
  } else {
    writer.null();
  }
  return std::move(writer).text();
}

std::string unicode_upper(std::string_view text) {
  // ASCII runs are upper-cased here, so that a Turkish locale cannot turn "i" into a dotted capital; GLib's
  // mapping (special casing included) handles the rest.
  const std::string valid = text::sanitize_utf8(text);
  std::string out;
  out.reserve(valid.size());
  size_t offset = 0;
  // Splits the text into maximal runs of ASCII and of non-ASCII bytes; since a run ends only at a
  // change of ASCII-ness, a non-ASCII run of valid UTF-8 holds whole characters.
  while (offset < valid.size()) {
    size_t end = offset;
    const bool ascii = static_cast<unsigned char>(valid[offset]) < 0x80;
    while (end < valid.size() && (static_cast<unsigned char>(valid[end]) < 0x80) == ascii) ++end;
    const std::string_view run(valid.data() + offset, end - offset);
    if (ascii) {
      out += text::ascii_upper(run);
    } else {
      // g_utf8_strup returns a newly allocated string, released by g_free when `upper` leaves
      // scope.
      const std::unique_ptr<gchar, decltype(&g_free)> upper(
          g_utf8_strup(run.data(), static_cast<gssize>(run.size())), g_free);
      out += upper.get();
    }
    offset = end;
  }
  return out;
}

}  // namespace quorvel::commands
