// One call at a time, first in first out.
#include "shell/host/call_queue.h"

#include "shell/host/bridge_protocol.h"

namespace quorvel::shell {

void CallQueue::submit(BridgeCall call, BridgeReply reply) {
  if (closed_) return;
  waiting_.emplace_back(std::move(call), std::move(reply));
  if (running_) return;  // the loop below, further up this thread's stack, takes it in turn
  running_ = true;
  while (!waiting_.empty() && !closed_) {
    auto [next, answer] = std::move(waiting_.front());
    waiting_.pop_front();
    std::string text;
    try {
      text = runner_(next);
    } catch (const std::exception& error) {
      text = error_reply("Quorvel Desktop could not run " + next.command + ": " + error.what());
    }
    answer(std::move(text));
  }
  running_ = false;
}

void CallQueue::close() {
  closed_ = true;
  waiting_.clear();
}

}  // namespace quorvel::shell
