// The bridge's calls, one at a time in arrival order. A command that shows a dialog runs the toolkit's nested
// loop, in which the window delivers further calls; those wait here until the command under way has answered.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "shell/shell_module.h"

namespace quorvel::shell {

class CallQueue {
 public:
  // Runs one call to completion and gives its reply text.
  using Runner = std::function<std::string(const BridgeCall& call)>;

  explicit CallQueue(Runner runner) : runner_(std::move(runner)) {}
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  // Runs the call now, or, while another runs (this call then comes from inside it), queues it behind the ones
  // waiting; returns once the queue is empty or the call is queued. Every call is answered exactly once, in the
  // order of arrival, unless the queue is closed first.
  void submit(BridgeCall call, BridgeReply reply);
  // Drops every waiting call unanswered, and every later one; a call under way still answers.
  void close();

  [[nodiscard]] size_t waiting() const { return waiting_.size(); }

 private:
  Runner runner_;
  std::deque<std::pair<BridgeCall, BridgeReply>> waiting_;
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace quorvel::shell
