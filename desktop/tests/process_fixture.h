// Test helpers for child processes: whether a process has ended.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace quorvel::testing {

// True once the process with this id is gone, or only a zombie is left for its new parent to reap.
inline bool process_has_ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string id;
  std::string name;
  std::string state;
  if (!(stat >> id >> name >> state)) return true;
  return state == "Z" || state == "X";
}

// Whether the process ends within two minutes (a killed process takes a moment to go, and longer on a busy
// machine); one that ends sooner is seen at once.
inline bool process_ends_soon(const std::string& pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!process_has_ended(pid) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return process_has_ended(pid);
}

}  // namespace quorvel::testing
