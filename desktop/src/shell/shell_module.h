// The boundary between the program and its window module (libquorvel_shell.so): what each side offers the other.
// Both sides are built from the same sources by the same compiler, so plain C++ types cross it; the module
// exports one C function that hands out its window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/dialog_request.h"

namespace quorvel::shell {

// One answer of the page's scheme: status 200, 404 or 500, with every header (Content-Type and the page's
// content security policy among them) and the whole body.
struct ServedFile {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One call of the page's bridge as it arrived: the caller's token and page address, the command's name and its
// arguments: JSON text, or the raw bytes of a byte buffer the page sent instead of an object.
struct BridgeCall {
  std::string token;
  std::string page_uri;
  std::string command;
  std::string payload;
  bool payload_is_bytes = false;
};

// The bytes of a text in which every character stands for one byte (its code, 0 to 255), given as UTF-8:
// how the bridge script carries a byte buffer. Nothing when a character is above 255 or the UTF-8 is broken.
[[nodiscard]] inline std::optional<std::string> bytes_from_char_codes(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
      continue;
    }
    // Codes 128 to 255 take two bytes: 0xC2 or 0xC3, then a continuation byte.
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(utf8[++i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    bytes += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
  }
  return bytes;
}

// Answers one call exactly once with its reply text ({"ok":...} or {"error":"..."}).
using BridgeReply = std::function<void(std::string reply_text)>;

// What the program gives the window: the page's files and the command bridge.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The answer for a request to the page's scheme, by its whole address.
  [[nodiscard]] virtual ServedFile serve(std::string_view uri) = 0;
  // Runs (or queues behind a call under way) one bridge call; `reply` is called once, perhaps later.
  virtual void call(BridgeCall call, BridgeReply reply) = 0;
  // The window is closing: calls still waiting are dropped unanswered.
  virtual void close_calls() = 0;
};

// One single-selection file dialog, as the command table asks for it, and the window's service that shows it:
// modal over the window, on the main thread (the toolkit's nested loop keeps the window drawn meanwhile); the
// chosen local path, or nothing when the user cancels.
using commands::DialogKind;
using commands::DialogRequest;
using commands::DialogService;

// A file-name pattern that matches `extension` in any ASCII letter case: "pdf" gives "*.[pP][dD][fF]".
[[nodiscard]] inline std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      pattern += '[';
      pattern += lower ? c : static_cast<char>(c - 'A' + 'a');
      pattern += lower ? static_cast<char>(c - 'a' + 'A') : c;
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // A glob character stands for itself inside a one-character class.
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// The window's fixed settings, as the application context gives them.
struct WindowSettings {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centred = true;
  std::string page_uri;            // the address the window opens
  std::string allowed_prefix;      // the main frame never leaves addresses that begin so
  std::string scheme;              // the page's own scheme, served by WindowHost::serve
  std::string bridge_handler;      // the name of the script message handler
  std::string bridge_script;       // the document-start script of the top frame
  std::vector<uint8_t> icon_rgba;  // icon_size x icon_size pixels, 4 bytes each, rows top to bottom
  int icon_size = 0;
};

// What the module offers: its dialogs, building the window, and the event loop.
class WindowModule {
 public:
  virtual ~WindowModule() = default;
  [[nodiscard]] virtual DialogService dialogs() = 0;
  // Starts GTK and creates the window; the error text when that fails ("cannot open display" among others).
  // `host` must outlive the event loop.
  [[nodiscard]] virtual std::optional<std::string> build(const WindowSettings& settings, WindowHost& host) = 0;
  // Shows the window and runs the event loop until the window closes; answers the exit status.
  [[nodiscard]] virtual int run_event_loop() = 0;
};

// The module's one exported function (its name is kModuleEntry): the module's window, which lives as long as the
// process.
using ModuleEntry = WindowModule* (*)();
inline constexpr std::string_view kModuleEntry = "quorvel_shell_window_module";
inline constexpr std::string_view kModuleFileName = "libquorvel_shell.so";

}  // namespace quorvel::shell
