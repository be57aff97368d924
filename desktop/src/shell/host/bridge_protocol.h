// The page's command bridge as text: the script that gives the page `window.__QUORVEL_DESKTOP__`, the reply
// form, and which calls are accepted.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell_module.h"

namespace quorvel::shell {

// The name of the script message handler the script posts to.
inline constexpr std::string_view kBridgeHandler = "quorvel";

// A fresh secret of 32 hexadecimal digits from the system's random source. Only the top frame's bridge script
// knows it, so a call posted from any other frame, which sees the same message handler, lacks it.
[[nodiscard]] std::string new_bridge_token();

// The document-start script of the top frame. It defines a frozen `window.__QUORVEL_DESKTOP__` whose
// `invoke(command, args)` posts {token, command, payload, bytes} to the handler, the payload being
// `JSON.stringify(args ?? {})`, or, for an ArrayBuffer or a typed array, its bytes as one character each (bytes
// true; see bytes_from_char_codes), and returns a Promise: the decoded answer, or a rejection with the error
// text as a plain string.
[[nodiscard]] std::string bridge_script(std::string_view token);

// The two reply forms: {"ok":<answer>} around a compact JSON answer, {"error":"<text>"}.
[[nodiscard]] std::string ok_reply(std::string_view json_answer);
[[nodiscard]] std::string error_reply(std::string_view text);

// Why a call is refused, or empty when it may run: it must carry the token and come from a page of the window's
// own origin.
[[nodiscard]] std::string refusal(const BridgeCall& call, std::string_view token);

}  // namespace quorvel::shell
