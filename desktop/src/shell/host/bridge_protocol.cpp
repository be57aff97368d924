// The bridge script, its replies and the check of each call.
#include "shell/host/bridge_protocol.h"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "shell/host/page_files.h"
#include "support/json.h"
#include "support/sha256.h"

namespace quorvel::shell {
namespace {

// Everything the script uses is taken at document start, before any script of the page runs.
constexpr std::string_view kScriptBefore = R"js((() => {
  'use strict';
  if (window.top !== window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[)js";
// bridge_script splices the handler name between kScriptBefore and this piece, and the token
// between this piece and kScriptAfter, each as a JSON string literal.
constexpr std::string_view kScriptMiddle = R"js(];
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const hasOwn = Object.prototype.hasOwnProperty;
  const isView = ArrayBuffer.isView;
  const fromCharCode = String.fromCharCode;
  const token = )js";
// byteText converts 0x8000 bytes per fromCharCode.apply call to keep each call's argument count
// bounded. A reply resolves only as an object with an own "ok" (its value, even null) and rejects
// with a string "error"; anything else, including unparsable text, rejects with the malformed
// message.
constexpr std::string_view kScriptAfter = R"js(;
  const malformed = 'Quorvel Desktop sent an answer the page cannot read';
  // A script message cannot carry an ArrayBuffer, so bytes travel as a text of one character per byte.
  const byteText = (view) => {
    let text = '';
    for (let at = 0; at < view.length; at += 0x8000) text += fromCharCode.apply(null, view.subarray(at, at + 0x8000));
    return text;
  };
  const messageOf = (command, args) => {
    if (args instanceof ArrayBuffer) return { token, command, payload: byteText(new Uint8Array(args)), bytes: true };
    if (isView(args)) {
      const view = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return { token, command, payload: byteText(view), bytes: true };
    }
    const text = stringify(args ?? {});
    return { token, command, payload: text === undefined ? 'null' : text, bytes: false };
  };
  const textOf = (error) => (error && typeof error.message === 'string') ? error.message : String(error);
  const invoke = (command, args) => {
    let message;
    try {
      message = messageOf(String(command), args);
    } catch (error) {
      return Promise.reject(textOf(error));
    }
    return post(message).then((reply) => {
      let answer;
      try {
        answer = parse(reply);
      } catch (error) {
        throw malformed;
      }
      if (answer !== null && typeof answer === 'object') {
        if (hasOwn.call(answer, 'ok')) return answer.ok;
        if (typeof answer.error === 'string') throw answer.error;
      }
      throw malformed;
    }, (error) => {
      throw textOf(error);
    });
  };
  Object.defineProperty(window, '__QUORVEL_DESKTOP__', {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
)js";

// Gives a quoted, escaped JSON string literal, so quotes or backslashes in the text cannot end a
// string in the script or a reply.
std::string json_string(std::string_view text) {
  json::Writer writer;
  writer.string(text);
  return std::move(writer).text();
}

bool same_text(std::string_view a, std::string_view b) {
  // Compared in full whatever the first difference, so the time taken says nothing about the secret.
  if (a.size() != b.size()) return false;
  // Each byte pair's XOR is ORed in, so difference stays zero only when every byte matches; e.g.
  // "ab" against "ac" leaves 'b' ^ 'c' = 0x01.
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

// getrandom may fill fewer bytes than asked, so the loop continues from `filled`. It retries on
// EINTR and stops on any other error or a zero return.
std::string new_bridge_token() {
  std::array<uint8_t, 16> secret{};
  size_t filled = 0;
  while (filled < secret.size()) {
    const ssize_t got = ::getrandom(secret.data() + filled, secret.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  // When the loop stopped short, all 16 bytes are replaced by the first 16 bytes of a SHA-256 over
  // a stack address, the process id and the steady clock.
  if (filled < secret.size()) {
    // Only kernels before 3.17 lack getrandom; there the secret comes from what a frame of the page cannot see.
    const std::string seed = std::to_string(reinterpret_cast<uintptr_t>(&secret)) + std::to_string(::getpid()) +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const sha256::Digest digest = sha256::digest(seed);
    std::copy(digest.begin(), digest.begin() + secret.size(), secret.begin());
  }
  // 16 bytes in hexadecimal give the 32 digits the header promises.
  return sha256::to_hex(secret.data(), secret.size());
}

std::string bridge_script(std::string_view token) {
  std::string script;
  script += kScriptBefore;
  script += json_string(kBridgeHandler);
  script += kScriptMiddle;
  script += json_string(token);
  script += kScriptAfter;
  return script;
}

// The answer goes in unescaped, so it must already be valid JSON text.
std::string ok_reply(std::string_view json_answer) {
  std::string reply = "{\"ok\":";
  reply += json_answer;
  reply += '}';
  return reply;
}

std::string error_reply(std::string_view text) { return "{\"error\":" + json_string(text) + "}"; }

// The page address is checked before the token. An empty expected token refuses every call, so no
// call runs without a token having been made.
std::string refusal(const BridgeCall& call, std::string_view token) {
  if (!call.page_uri.starts_with(kPagePrefix)) return "Quorvel Desktop answers only its own page";
  if (token.empty() || !same_text(call.token, token)) return "Quorvel Desktop answers only the window's top frame";
  return {};
}

}  // namespace quorvel::shell
