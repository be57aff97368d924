// quorvel_commands: the command table without a window, one command from the command line or a session of them.
//
//   quorvel_commands [DIALOG...] NAME [ARGS_JSON]   the answer on standard output (exit 0), or the error on
//                                                   standard error (exit 1); ARGS_JSON defaults to {}
//   quorvel_commands [DIALOG...] --session          one {"command":NAME,"args":{...}} per line of standard
//                                                   input, one {"ok":ANSWER} or {"error":TEXT} line back; one
//                                                   watch manager serves the whole session
//   DIALOG: --dialog-answer PATH | --dialog-cancel  what the file dialogs answer, in order (none left: cancel);
//                                                   each request is written to standard error as a JSON line
#include <clocale>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ending.h"
#include "commands/command_table.h"
#include "ocr/recogniser_threads.h"
#include "support/json.h"
#include "watch/watch_manager.h"

namespace {

using namespace quorvel;

constexpr int kUsageStatus = 2;

void print_usage() {
  std::cerr << "usage: quorvel_commands [--dialog-answer PATH | --dialog-cancel]... NAME [ARGS_JSON]\n"
               "       quorvel_commands [--dialog-answer PATH | --dialog-cancel]... --session\n";
}

struct Options {
  bool session = false;
  std::deque<std::optional<std::string>> dialog_answers;  // nothing: cancel
  std::vector<std::string> positional;
};

std::optional<Options> read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--session") {
      options.session = true;
    } else if (argument == "--dialog-cancel") {
      options.dialog_answers.emplace_back();
    } else if (argument == "--dialog-answer") {
      if (i + 1 >= argc) return std::nullopt;
      options.dialog_answers.emplace_back(argv[++i]);
    } else {
      options.positional.emplace_back(argument);
    }
  }
  const size_t wanted_max = options.session ? 0 : 2;
  if (options.positional.size() > wanted_max || (!options.session && options.positional.empty())) return std::nullopt;
  return options;
}

// One session line: {"command": NAME, "args": VALUE}; args may be left out (an empty object).
struct SessionCall {
  std::string command;
  std::string args = "{}";
};

Result<SessionCall> read_session_line(std::string_view line) {
  json::Reader reader(line);
  Result<std::vector<json::RawMember>> members = json::read_raw_members(reader, "a session call object");
  if (!members) return Error{members.error()};
  if (Status s = reader.finish(); !s) return Error{s.error()};
  SessionCall call;
  bool has_command = false;
  for (const json::RawMember& member : *members) {
    if (member.key == "command") {
      json::Reader value(line, member.value_begin, member.value_end);
      if (Status s = value.read_string(call.command); !s) return Error{s.error()};
      has_command = true;
    } else if (member.key == "args") {
      call.args = std::string(line.substr(member.value_begin, member.value_end - member.value_begin));
    }
  }
  if (!has_command) return Error{"missing field `command`"};
  return call;
}

std::string error_line(std::string_view message) {
  json::Writer writer;
  writer.begin_object();
  writer.key("error");
  writer.string(message);
  writer.end_object();
  return std::move(writer).text();
}

std::string session_answer(const commands::Services& services, std::string_view line) {
  const Result<SessionCall> call = read_session_line(line);
  if (!call) return error_line("Invalid session line: " + call.error());
  const commands::Answer answer =
      commands::dispatch(services, call->command, commands::Payload{commands::Payload::Kind::json, call->args});
  switch (answer.kind) {
    case commands::Answer::Kind::success:
      return "{\"ok\":" + answer.text + "}";
    case commands::Answer::Kind::error:
      return error_line(answer.text);
    case commands::Answer::Kind::not_handled:
      return error_line(commands::unknown_command_text(call->command));
  }
  return error_line(commands::unknown_command_text(call->command));
}

int run(Options options) {
  watch_folder::WatchFolderManager manager;
  commands::Services services{manager, [&options](const commands::DialogRequest& request) {
                                std::cerr << commands::dialog_request_json(request) << std::endl;
                                if (options.dialog_answers.empty()) return std::optional<std::string>();
                                std::optional<std::string> answer = std::move(options.dialog_answers.front());
                                options.dialog_answers.pop_front();
                                return answer;
                              }};
  if (options.session) {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      std::cout << session_answer(services, line) << std::endl;
    }
    return 0;
  }
  const std::string& name = options.positional[0];
  const std::string args = options.positional.size() > 1 ? options.positional[1] : "{}";
  const commands::Answer answer = commands::dispatch(services, name, commands::Payload{commands::Payload::Kind::json, args});
  switch (answer.kind) {
    case commands::Answer::Kind::success:
      std::cout << answer.text << std::endl;
      return 0;
    case commands::Answer::Kind::error:
      std::cerr << answer.text << std::endl;
      return 1;
    case commands::Answer::Kind::not_handled:
      std::cerr << commands::unknown_command_text(name) << std::endl;
      return 1;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::recogniser_threads::limit_this_process();  // first, while this is the only thread
  quorvel::ending::take_over_signals();
  // The window runs under the user's locale, so the driver does too: its answers show that none depends on it.
  std::setlocale(LC_ALL, "");
  const std::optional<Options> options = read_options(argc, argv);
  if (!options) print_usage();
  // A SIGTERM, SIGINT or SIGHUP taken meanwhile ends the process by that signal, whatever the call's status.
  quorvel::ending::end_normally(options ? run(*options) : kUsageStatus);
}
