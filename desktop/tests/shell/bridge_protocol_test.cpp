// The command bridge as text: the page's script run in Node against a stand-in message handler, the reply forms,
// the refusal of calls from other origins and frames, and the queue that keeps calls in order.
#include "shell/host/bridge_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "shell/host/call_queue.h"
#include "shell/host/window_shell.h"
#include "support/process.h"
#include "watch_fixture.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

// ok_reply puts the answer text under "ok" exactly as given, with no escaping, because that text
// is already JSON. error_reply turns its message into a JSON string.
TEST(BridgeProtocol, RepliesCarryTheAnswerOrTheErrorText) {
  EXPECT_EQ(ok_reply("{\"a\":1}"), "{\"ok\":{\"a\":1}}");
  EXPECT_EQ(ok_reply("null"), "{\"ok\":null}");
  EXPECT_EQ(error_reply("Unknown command: x"), "{\"error\":\"Unknown command: x\"}");
  // Quote, newline and backslash come out as \", \n and \\, so even a message with these
  // characters stays one valid JSON string.
  EXPECT_EQ(error_reply("a \"quoted\"\nline\\"), "{\"error\":\"a \\\"quoted\\\"\\nline\\\\\"}");
  // reply_for picks the form by the answer's kind. A not_handled answer carries no text, and its
  // reply names the command passed to reply_for, here open_sesame.
  const std::pair<CommandAnswer, std::string> cases[] = {
      {{CommandAnswer::Kind::success, "[1,2]"}, "{\"ok\":[1,2]}"},
      {{CommandAnswer::Kind::error, "Missing argument"}, "{\"error\":\"Missing argument\"}"},
      {{CommandAnswer::Kind::not_handled, ""}, "{\"error\":\"Unknown command: open_sesame\"}"},
  };
  for (const auto& [answer, reply] : cases) EXPECT_EQ(reply_for("open_sesame", answer), reply);
}

TEST(BridgeProtocol, CallsNeedTheTokenAndThePageOrigin) {
  const std::string token = new_bridge_token();
  // A bridge token is 32 lowercase hexadecimal characters, and two fresh tokens differ, so a page
  // cannot guess the token of another run.
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(token, new_bridge_token());
  struct Case {
    const char* what;
    std::string call_token;
    std::string page;
    bool allowed;
  };
  // Each case changes only the call's token or its page. refusal returns empty text when a call is
  // allowed and a reason when it is not. Only the app host of the custom scheme is allowed, and a
  // query string does not matter. A token one character longer fails, so the whole string is
  // compared, not a prefix.
  const Case cases[] = {
      {"top frame of the page", token, "quorvel://app/index.html", true},
      {"page with a query", token, "quorvel://app/index.html?x=1", true},
      {"no token (another frame)", "", "quorvel://app/index.html", false},
      {"a wrong token", std::string(32, '0'), "quorvel://app/index.html", false},
      {"the token with one more character", token + "0", "quorvel://app/index.html", false},
      {"another origin", token, "http://127.0.0.1:8000/", false},
      {"another host of the scheme", token, "quorvel://other/index.html", false},
      {"an empty document", token, "about:blank", false},
      {"no page", token, "", false},
  };
  for (const Case& c : cases) {
    // Every case uses the same command and an empty JSON object, so only the token and the page
    // decide the outcome.
    BridgeCall call{c.call_token, c.page, "desktop_runtime_info", "{}", false};
    EXPECT_EQ(refusal(call, token).empty(), c.allowed) << c.what;
  }
  // With an empty expected token, a call with an equally empty token is still refused, so an unset
  // token never opens the bridge.
  EXPECT_FALSE(refusal(BridgeCall{"", "quorvel://app/index.html", "x", "{}", false}, "").empty());
}

// The script in Node, with a stand-in for WebKit's message handler that answers like the program.
TEST(BridgeProtocol, ScriptResolvesAnswersAndRejectsWithPlainStrings) {
  // The generated script is written into a scratch folder so Node can run it as a file.
  watch_test::ScratchDir scratch;
  // The token is fixed so the expected output can name it exactly.
  const std::string token = "0123456789abcdef0123456789abcdef";
  // The harness sets up window and a message handler before bridge_script's text. The handler
  // records every message it is given. It answers from the replies table, or with an error reply
  // for unknown commands, or it rejects the call for 'refuse'. After bridge_script, the harness
  // makes its calls one after another and prints every result as one JSON line.
  const std::string harness = R"js(
const posted = [];
const replies = {
  desktop_runtime_info: '{"ok":{"appName":"Quorvel","version":"0.1.0"}}',
  nothing: '{"ok":null}',
  broken: 'not json',
  odd: '{"neither":1}',
};
globalThis.window = globalThis;
window.top = window;
window.webkit = { messageHandlers: { quorvel: { postMessage(message) {
  posted.push(message);
  if (message.command === 'refuse') return Promise.reject(new Error('refused by WebKit'));
  const reply = replies[message.command] ?? JSON.stringify({ error: 'Unknown command: ' + message.command });
  return Promise.resolve(reply);
} } } };
)js" + bridge_script(token) + R"js(
const bridge = window.__QUORVEL_DESKTOP__;
const out = [];
const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ rejected: e, type: typeof e }));
(async () => {
  out.push(await settle(bridge.invoke('desktop_runtime_info')));
  out.push(await settle(bridge.invoke('nothing', { a: 1 })));
  out.push(await settle(bridge.invoke('open_sesame', { a: null })));
  out.push(await settle(bridge.invoke('broken')));
  out.push(await settle(bridge.invoke('odd')));
  out.push(await settle(bridge.invoke('refuse')));
  const cyclic = {}; cyclic.self = cyclic;
  const circular = await settle(bridge.invoke('nothing', cyclic));
  out.push({ type: circular.type, circular: /circular/.test(circular.rejected) });
  const bytes = new Uint8Array([9, 1, 0, 255, 4]).subarray(1, 4);
  out.push(await settle(bridge.invoke('nothing', bytes)));
  out.push(await settle(bridge.invoke('nothing', new Uint8Array([7, 8]).buffer)));
  const frozen = Object.isFrozen(bridge);
  let replaced = true;
  try { window.__QUORVEL_DESKTOP__ = null; } catch (e) { }
  replaced = window.__QUORVEL_DESKTOP__ !== bridge;
  try { bridge.invoke = null; } catch (e) { }
  const payloads = posted.map((m) => m.bytes ? Array.from(m.payload, (c) => c.charCodeAt(0)) : m.payload);
  const tokens = Array.from(new Set(posted.map((m) => m.token)));
  console.log(JSON.stringify({ out, frozen, replaced, payloads, tokens,
                               invokeKept: typeof bridge.invoke === 'function' }));
})();
)js";
  watch_test::write_bytes(scratch.path() / "bridge.js", harness);
  // The test needs a node executable that run_process can start. If the process cannot be started,
  // the first assertion below reports why.
  const Result<process::ProcessOutput> run = process::run_process("node", {(scratch.path() / "bridge.js").string()});
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(process::succeeded(*run)) << run->stderr_bytes;
  // The outcomes, traced in order: an "ok" reply resolves with the parsed value. An "error" reply
  // rejects with the bare string. Text that is not JSON, or has neither key, rejects with one
  // fixed message. A handler rejection becomes its message string. A cyclic argument rejects
  // before anything is posted, so only 8 payloads appear for 10 calls. A byte argument sends only
  // its visible bytes: the subarray [1,0,255] of [9,1,0,255,4]. Calls without arguments post "{}",
  // and every message carries the same token.
  EXPECT_EQ(run->stdout_bytes,
            "{\"out\":["
            "{\"ok\":{\"appName\":\"Quorvel\",\"version\":\"0.1.0\"}},"
            "{\"ok\":null},"
            "{\"rejected\":\"Unknown command: open_sesame\",\"type\":\"string\"},"
            "{\"rejected\":\"Quorvel Desktop sent an answer the page cannot read\",\"type\":\"string\"},"
            "{\"rejected\":\"Quorvel Desktop sent an answer the page cannot read\",\"type\":\"string\"},"
            "{\"rejected\":\"refused by WebKit\",\"type\":\"string\"},"
            "{\"type\":\"string\",\"circular\":true},"
            "{\"ok\":null},{\"ok\":null}],"
            "\"frozen\":true,\"replaced\":false,"
            "\"payloads\":[\"{}\",\"{\\\"a\\\":1}\",\"{\\\"a\\\":null}\",\"{}\",\"{}\",\"{}\",[1,0,255],[7,8]],"
            "\"tokens\":[\"0123456789abcdef0123456789abcdef\"],\"invokeKept\":true}\n");
}

TEST(BridgeProtocol, ByteTextsBecomeTheirBytes) {
  std::string all;
  std::string all_bytes;
  // Builds every code point from 0 to 255 in UTF-8. For example, 0xE9 becomes 0xC3 (0xC0|3)
  // followed by 0xA9 (0x80|0x29).
  for (int code = 0; code < 256; ++code) {
    all_bytes += static_cast<char>(code);
    if (code < 0x80) {
      all += static_cast<char>(code);
    } else {
      all += static_cast<char>(0xC0 | (code >> 6));
      all += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // Each character with a code below 256 becomes exactly one byte. This undoes the char-code form
  // in which the script posts byte payloads.
  EXPECT_EQ(bytes_from_char_codes(all), all_bytes);
  EXPECT_EQ(bytes_from_char_codes(""), "");
  const std::string_view refused[] = {
      "\xC4\x80",      // U+0100: no byte
      "\xE2\x82\xAC",  // U+20AC
      "\xC3",          // cut short
      "\xC3\x28",      // no continuation
      "\xC1\xBF",      // an overlong form of 0x7F
      "\xFF",
  };
  // Every refused text gives nullopt rather than the bytes decoded so far.
  for (const std::string_view text : refused) EXPECT_EQ(bytes_from_char_codes(text), std::nullopt);
}

TEST(BridgeProtocol, ScriptStaysOutOfFramesAndPagesWithoutTheHandler) {
  watch_test::ScratchDir scratch;
  // In the first run, window.top is a different object, so the page counts as a frame. In the
  // second run, top is the window again but the handler is gone. Both times, the script must leave
  // the global undefined.
  const std::string harness = R"js(
const results = [];
globalThis.window = globalThis;
window.top = {};
window.webkit = { messageHandlers: { quorvel: { postMessage() { return Promise.resolve('{"ok":1}'); } } } };
)js" + bridge_script("t") + R"js(
results.push(typeof window.__QUORVEL_DESKTOP__);
window.top = window;
delete window.webkit;
)js" + bridge_script("t") + R"js(
results.push(typeof window.__QUORVEL_DESKTOP__);
console.log(results.join(','));
)js";
  watch_test::write_bytes(scratch.path() / "frames.js", harness);
  const Result<process::ProcessOutput> run = process::run_process("node", {(scratch.path() / "frames.js").string()});
  ASSERT_TRUE(run) << run.error();
  // stderr is attached so a script error is visible when the output differs.
  EXPECT_EQ(run->stdout_bytes, "undefined,undefined\n") << run->stderr_bytes;
}

// A stand-in of the toolkit's nested loop: while a call runs, further calls arrive and must wait their turn.
TEST(CallQueue, CallsArrivingDuringACommandAnswerAfterItInOrder) {
  std::vector<std::string> log;
  // The command needs the queue it is passed into. The pointer is filled in after the queue is
  // built.
  CallQueue* queue_ptr = nullptr;
  CallQueue queue([&](const BridgeCall& call) {
    log.push_back("run " + call.command);
    // Calls submitted while a command runs are only queued, which waiting() shows. They run after
    // the current command's reply has been delivered, in the order they were submitted.
    if (call.command == "pick_pdf_file") {
      // The dialog's nested loop delivers two status calls before the user answers.
      queue_ptr->submit(BridgeCall{"", "", "status_1", "{}", false},
                        [&](std::string t) { log.push_back("reply " + t); });
      queue_ptr->submit(BridgeCall{"", "", "status_2", "{}", false},
                        [&](std::string t) { log.push_back("reply " + t); });
      EXPECT_EQ(queue_ptr->waiting(), 2u);
      log.push_back("dialog answered");
    }
    return "{\"ok\":\"" + call.command + "\"}";
  });
  queue_ptr = &queue;
  // The queue is idle, so submit runs the call at once. The whole log, including both queued
  // calls, is complete when submit returns.
  queue.submit(BridgeCall{"", "", "pick_pdf_file", "{}", false}, [&](std::string t) { log.push_back("reply " + t); });
  const std::vector<std::string> expected = {
      "run pick_pdf_file",           "dialog answered", "reply {\"ok\":\"pick_pdf_file\"}", "run status_1",
      "reply {\"ok\":\"status_1\"}", "run status_2",    "reply {\"ok\":\"status_2\"}",
  };
  EXPECT_EQ(log, expected);
  // Once the queue has drained, nothing is left waiting.
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(CallQueue, CloseDropsWaitingCallsAndAFailingCommandStillAnswers) {
  std::vector<std::string> log;
  CallQueue* queue_ptr = nullptr;
  CallQueue queue([&](const BridgeCall& call) -> std::string {
    // A throwing command is still answered. Its error reply names the command and gives the
    // exception text.
    if (call.command == "throws") throw std::runtime_error("out of memory");
    if (call.command == "dialog") {
      queue_ptr->submit(BridgeCall{"", "", "late", "{}", false}, [&](std::string t) { log.push_back("late " + t); });
      // Closing the queue inside a running command drops "late" with no reply. The running
      // command's own reply is still delivered.
      queue_ptr->close();  // the window closed while the dialog was up
    }
    return "{\"ok\":1}";
  });
  queue_ptr = &queue;
  queue.submit(BridgeCall{"", "", "throws", "{}", false}, [&](std::string t) { log.push_back(t); });
  queue.submit(BridgeCall{"", "", "dialog", "{}", false}, [&](std::string t) { log.push_back("dialog " + t); });
  // Once the queue is closed, a new submit neither runs the call nor answers it. That is why the
  // expected log has no "after" line.
  queue.submit(BridgeCall{"", "", "after", "{}", false}, [&](std::string t) { log.push_back("after " + t); });
  const std::vector<std::string> expected = {
      "{\"error\":\"Quorvel Desktop could not run throws: out of memory\"}",
      "dialog {\"ok\":1}",
  };
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace quorvel::shell
