#!/usr/bin/env bash
# Runs the watch-folder tests (batch runs, manager, worker) and the bridge's (its module loaded and used from
# several threads at once) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TSAN=ON -DQUORVEL_SANITIZE=OFF >/dev/null
cmake --build "$build" --target quorvel_desktop_tests -j4 >/dev/null
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "$build/desktop/quorvel_desktop_tests" --gtest_filter='Watch*:Bridge*' --gtest_brief=1
echo "tsan: watch-folder and bridge tests pass under ThreadSanitizer"
