#!/usr/bin/env bash
# Runs the threaded code's tests under ThreadSanitizer: the watch folder (batch runs, manager, worker), whole-file
# writes held while the program ends, the bridge's (its module loaded and used from several threads at once) and
# the text-layer reading, whose pages are decoded and interpreted on worker threads.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TSAN=ON -DQUORVEL_SANITIZE=OFF \
  -DQUORVEL_WERROR="${QUORVEL_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target quorvel_desktop_tests -j"$(nproc)" >/dev/null
# The tests are split among four processes at once (Google Test's shards: each test runs in exactly one), as ctest
# runs them side by side in the sanitised build; each process's output is printed after it ends.
shards=4
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((shard = 0; shard < shards; shard++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$build/desktop/quorvel_desktop_tests" \
    --gtest_filter='Watch*:AtomicWrite*:Bridge*:FastExtraction*:ContentStream*:PlainContent*:StoredContent*:ThreadJobs*' \
    --gtest_brief=1 >"$logs/$shard.log" 2>&1 &
  pids+=("$!")
done
status=0
for ((shard = 0; shard < shards; shard++)); do
  if wait "${pids[shard]}"; then
    echo "tsan: shard $((shard + 1)) of $shards passed"
  else
    status=1
    echo "tsan: shard $((shard + 1)) of $shards FAILED"
  fi
  cat "$logs/$shard.log"
done
[ "$status" -eq 0 ] || exit 1
echo "tsan: watch-folder, bridge, text-layer and engine-job tests pass under ThreadSanitizer"
