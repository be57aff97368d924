// The command table: each command's arguments read in its order, its body run, its answer written.
#include "commands/command_table.h"

#include <array>
#include <chrono>
#include <exception>

#include "commands/answers.h"
#include "commands/arguments.h"
#include "commands/dialog_commands.h"
#include "commands/ocr_command.h"
#include "commands/parse_command.h"
#include "commands/save_command.h"
#include "watch/watch_folder_run.h"

namespace quorvel::commands {
namespace {

Answer success(std::string json_text) { return Answer{Answer::Kind::success, std::move(json_text)}; }
Answer failure(std::string message) { return Answer{Answer::Kind::error, std::move(message)}; }

// A failed result becomes an error answer with its message unchanged; a success is written by
// `to_json`.
template <class T>
Answer answer(const Result<T>& result, std::string (*to_json)(const T&)) {
  if (!result) return failure(result.error());
  return success(to_json(*result));
}

// Reads one argument into `out`; false (with the answer set) when the call ends there.
template <class T>
bool take(Result<T> read, T& out, Answer& refusal) {
  if (!read) {
    refusal = failure(read.error());
    return false;
  }
  out = std::move(*read);
  return true;
}

// Reads no argument, so it answers even for a raw-bytes or malformed payload, since the payload is
// never parsed.
Answer runtime_info(const Services&, Arguments&) { return success(runtime_info_json(desktop_runtime_info())); }

Answer parse_and_reconcile(const Services& services, Arguments& arguments) {
  ParseArguments parsed;
  std::optional<bool> force_ocr;
  Answer refusal;
  // The chain stops at the first argument that cannot be read, so the later ones are never looked
  // at and the command body never runs. Example: with `fileName` missing and `forceOcr` a number,
  // the answer is the missing `fileName` error.
  if (!take(optional_spans(arguments, "spans"), parsed.spans, refusal) ||
      !take(optional_path(arguments, "filePath"), parsed.file_path, refusal) ||
      !take(required_text(arguments, "fileName"), parsed.file_name, refusal) ||
      !take(optional_bool(arguments, "forceOcr"), force_ocr, refusal) ||
      !take(optional_path(arguments, "tesseractPath"), parsed.tesseract_path, refusal)) {
    return refusal;
  }
  // An absent or null forceOcr means no forced OCR.
  parsed.force_ocr = force_ocr.value_or(false);
  return answer(native_parse_and_reconcile(parsed, services.routes), parse_response_json);
}

Answer save_export(const Services&, Arguments& arguments) {
  std::string statement_json;
  std::string format;
  std::string output_path;
  Answer refusal;
  if (!take(required_text(arguments, "statementJson"), statement_json, refusal) ||
      !take(required_text(arguments, "format"), format, refusal) ||
      !take(required_path(arguments, "outputPath"), output_path, refusal)) {
    return refusal;
  }
  return answer(native_save_export(statement_json, format, output_path), save_receipt_json);
}

Answer ocr_pdf_spans(const Services& services, Arguments& arguments) {
  OcrArguments parsed;
  Answer refusal;
  if (!take(optional_path(arguments, "pdfPath"), parsed.pdf_path, refusal) ||
      !take(optional_text(arguments, "pdfBytesBase64"), parsed.pdf_bytes_base64, refusal) ||
      !take(optional_path(arguments, "tesseractPath"), parsed.tesseract_path, refusal)) {
    return refusal;
  }
  // The routes and the clock come from the services, so a test can replace the producers and the
  // temporary file names.
  return answer(native_ocr_pdf_spans(parsed, services.routes, services.clock_nanoseconds), span_extraction_json);
}

Answer show_dialog(const Services& services, const DialogRequest& request) {
  // The service blocks until the user answers; a cancel is answered as JSON null, still a success.
  return success(dialog_answer_json(services.dialogs(request)));
}

Answer pick_pdf_file(const Services& services, Arguments&) { return show_dialog(services, pdf_file_request()); }

Answer pick_directory(const Services& services, Arguments& arguments) {
  std::optional<std::string> title;
  Answer refusal;
  // An absent or null title leaves the platform's default title.
  if (!take(optional_text(arguments, "title"), title, refusal)) return refusal;
  return show_dialog(services, directory_request(std::move(title)));
}

Answer pick_save_path(const Services& services, Arguments& arguments) {
  std::string default_filename;
  std::string extension;
  Answer refusal;
  if (!take(required_text(arguments, "defaultFilename"), default_filename, refusal) ||
      !take(required_text(arguments, "extension"), extension, refusal)) {
    return refusal;
  }
  return show_dialog(services, save_path_request(std::move(default_filename), extension));
}

Answer start_watch_folder(const Services& services, Arguments& arguments) {
  watch_folder::WatchFolderConfig config;
  Answer refusal;
  if (!take(required_config(arguments, "config"), config, refusal)) return refusal;
  // A refusal by the manager becomes the error answer; otherwise the status it returns is written.
  return answer(services.watch.start(std::move(config)), watch_folder::status_json);
}

Answer stop_watch_folder(const Services& services, Arguments&) {
  // stop and get_status return a status directly, so these two commands always succeed.
  return success(watch_folder::status_json(services.watch.stop()));
}

Answer get_watch_folder_status(const Services& services, Arguments&) {
  return success(watch_folder::status_json(services.watch.get_status()));
}

Answer watch_folder_process_once(const Services&, Arguments& arguments) {
  watch_folder::WatchFolderConfig config;
  Answer refusal;
  if (!take(required_config(arguments, "config"), config, refusal)) return refusal;
  // Processes the folder once on the calling thread, without the manager and without leaving a
  // thread behind.
  return answer(watch_folder::process_watch_folder_once(config), watch_folder::run_report_json);
}

struct Command {
  std::string_view name;
  Answer (*run)(const Services&, Arguments&);
};

// The array size must equal the number of entries; the names are distinct, so their order does not
// change which command a name reaches.
constexpr std::array<Command, 11> kCommands = {{
    {"desktop_runtime_info", runtime_info},
    {"native_parse_and_reconcile", parse_and_reconcile},
    {"native_save_export", save_export},
    {"native_ocr_pdf_spans", ocr_pdf_spans},
    {"pick_pdf_file", pick_pdf_file},
    {"pick_directory", pick_directory},
    {"pick_save_path", pick_save_path},
    {"start_watch_folder", start_watch_folder},
    {"stop_watch_folder", stop_watch_folder},
    {"get_watch_folder_status", get_watch_folder_status},
    {"watch_folder_process_once", watch_folder_process_once},
}};

}  // namespace

uint64_t wall_clock_nanoseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // A clock set before the epoch gives a negative count, which is clamped to 0 rather than wrapped
  // into a huge unsigned value.
  return nanoseconds < 0 ? 0 : static_cast<uint64_t>(nanoseconds);
}

std::string unknown_command_text(std::string_view name) { return "Unknown command: " + std::string(name); }

// Each matching call builds fresh Arguments with no cached members, so nothing parsed carries over
// between calls.
Answer dispatch(const Services& services, std::string_view name, const Payload& payload) {
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    Arguments arguments{command.name, payload, std::nullopt};
    // Every call is answered once: a failure nothing below foresaw (memory running out) becomes the error.
    try {
      return command.run(services, arguments);
    } catch (const std::exception& failure_reason) {
      return failure("Command " + std::string(command.name) + " failed: " + failure_reason.what());
    }
  }
  // A default Answer is not_handled with empty text, which the bridge turns into
  // unknown_command_text.
  return Answer{};
}

}  // namespace quorvel::commands
