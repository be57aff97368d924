#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Every build this command makes treats warnings as errors (a user's build does not, by default).
export QUORVEL_WERROR=ON
native="native tests (ASan+UBSan)"
# Once the page is built, the stages of scripts/test.d run in lanes beside the native tests, one after another in
# each lane. The stages that build into directories of their own and use nothing of build/test start at once, in
# this order (memory-limit adds to release-build's build/release, so it comes after it):
own_build_stages=" fuzz-build samples tsan release-build memory-limit "
# the page's stage needs only the command driver of build/test, built first, and starts beside the rest of the
# build:
driver_stages=" page "
# every other stage uses more of build/test and starts beside its ctest.
# Tests come first for the processor, so that running side by side leaves them no less of it than running alone
# (a tool's own time limit, like Vitest's minute for an answer from its workers, must not fire on a busy machine):
# the native build and the lane of stages with builds of their own run at a lower priority (nice), both the same
# (with the lane lower still, its TSan build starved behind ctest and the lane ended last).
build_nice=5
own_lane_nice=5
own_lane=()
driver_lane=()
ctest_lane=()
stages=("page build" "$native")  # the order of the summary
for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  name=$(basename "$extra" .sh)
  stages+=("$name")
  case "$own_build_stages$driver_stages" in
    *" $name "*) ;;
    *) ctest_lane+=("$name") ;;
  esac
done
for name in $own_build_stages; do
  [ -e "scripts/test.d/$name.sh" ] && own_lane+=("$name")
done
for name in $driver_stages; do
  [ -e "scripts/test.d/$name.sh" ] && driver_lane+=("$name")
done
# A stage beside the foreground writes its output here, printed once its lane is done.
logs=build/stage-logs
rm -rf "$logs"
mkdir -p "$logs"
declare -A outcome  # stage name: "passed in N s" or "FAILED after N s"
declare -A lanes    # lane name: its process group, ended with the test command

end_lanes() {
  local lane
  for lane in "${lanes[@]}"; do kill -TERM -- "-$lane" 2>/dev/null; done
  lanes=()
}
trap 'end_lanes; exit 130' INT TERM
trap end_lanes EXIT

timed() {  # timed COMMAND...: runs the command and sets `result` to its outcome with the seconds it took
  local started=$SECONDS
  if "$@"; then
    result="passed in $((SECONDS - started)) s"
  else
    result="FAILED after $((SECONDS - started)) s"
  fi
}

stage() {  # stage NAME COMMAND...: runs one stage in the foreground and records its outcome
  local name=$1
  shift
  echo "== $name"
  timed "$@"
  outcome[$name]=$result
}

start_lane() {  # start_lane LANE NICENESS NAME...: runs these stages of scripts/test.d one after another, in the
                #   background
  local lane=$1 niceness=$2
  shift 2
  set -m  # a process group of its own, so that ending the lane ends everything it started
  (
    set +m
    for name in "$@"; do
      timed nice -n "$niceness" bash "scripts/test.d/$name.sh" >"$logs/$name.log" 2>&1
      echo "$result" >"$logs/$name.outcome"
    done
  ) </dev/null &
  lanes[$lane]=$!
  set +m
}

finish_lane() {  # finish_lane LANE NAME...: waits for the lane, then prints each stage's outcome and log
  local lane=$1
  shift
  wait "${lanes[$lane]}"
  local name
  for name in "$@"; do
    result=$(cat "$logs/$name.outcome" 2>/dev/null)
    [ -n "$result" ] || result="FAILED: it did not finish"
    outcome[$name]=$result
    if [[ $result == passed* ]]; then
      echo "== $name (beside the native tests): $result; the end of its log, $logs/$name.log:"
      tail -n 5 "$logs/$name.log"
    else
      echo "== $name (beside the native tests): $result; its whole log, $logs/$name.log:"
      cat "$logs/$name.log"
      echo "== $name: $result"
    fi
  done
}

# The page first: the program embeds apps/web/dist when it is built, and the window suite drives that page (it
# fails, rather than skips, when the program carries the stand-in page instead). The later stages reuse this
# build and none builds the page again, so it stays as it is while they run.
stage "page build" bash scripts/build-web.sh
export QUORVEL_PAGE_BUILT=1 QUORVEL_REQUIRE_BUILT_PAGE=1
[ "${#own_lane[@]}" -eq 0 ] || start_lane own "$own_lane_nice" "${own_lane[@]}"

echo "== $native"
native_started=$SECONDS
bash scripts/configure-test-build.sh &&
  nice -n "$build_nice" cmake --build build/test -j"$jobs" --target quorvel_commands
driver_built=$?
if [ "${#driver_lane[@]}" -gt 0 ]; then
  if [ "$driver_built" -eq 0 ]; then
    QUORVEL_COMMANDS_BUILT=1 start_lane driver 0 "${driver_lane[@]}"
  else
    ctest_lane=("${driver_lane[@]}" "${ctest_lane[@]}")  # they build what they need themselves, after this build
    driver_lane=()
  fi
fi
[ "$driver_built" -eq 0 ] && nice -n "$build_nice" cmake --build build/test -j"$jobs"
built=$?
# If build/test did not build, the stages of this lane build what they need themselves.
[ "${#ctest_lane[@]}" -eq 0 ] || start_lane ctest 0 "${ctest_lane[@]}"
if [ "$built" -eq 0 ] && (cd build/test && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" --timeout 1800); then
  outcome[$native]="passed in $((SECONDS - native_started)) s"
else
  outcome[$native]="FAILED after $((SECONDS - native_started)) s"
fi
echo "== $native: ${outcome[$native]}"
[ "${#driver_lane[@]}" -eq 0 ] || finish_lane driver "${driver_lane[@]}"
[ "${#ctest_lane[@]}" -eq 0 ] || finish_lane ctest "${ctest_lane[@]}"
[ "${#own_lane[@]}" -eq 0 ] || finish_lane own "${own_lane[@]}"
lanes=()  # all ended

echo
passed=0
failed_stages=()
for name in "${stages[@]}"; do
  echo "$name: ${outcome[$name]}"
  if [[ ${outcome[$name]} == passed* ]]; then
    passed=$((passed + 1))
  else
    failed_stages+=("$name")
  fi
done
if [ "${#failed_stages[@]}" -gt 0 ]; then
  echo "failed stages: ${failed_stages[*]}"
fi
echo "stages: $passed passed, ${#failed_stages[@]} failed, in $SECONDS s"
[ "${#failed_stages[@]}" -eq 0 ]
