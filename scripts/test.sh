#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Every build this command makes treats warnings as errors (a user's build does not, by default).
export QUORVEL_WERROR=ON
passed=0
failed=0
failed_stages=()
timings=()

stage() {  # stage NAME COMMAND...: runs one stage and records its outcome
  local name=$1
  shift
  echo "== $name"
  local started=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    timings+=("$name: passed in $((SECONDS - started)) s")
  else
    failed=$((failed + 1))
    failed_stages+=("$name")
    timings+=("$name: FAILED after $((SECONDS - started)) s")
  fi
}

native_tests() {
  bash scripts/configure-test-build.sh &&
    cmake --build build/test -j"$jobs" &&
    (cd build/test && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j"$jobs" --timeout 1800)
}

# The page first: the program embeds apps/web/dist when it is built, and the window suite drives that page (it
# fails, rather than skips, when the program carries the stand-in page instead). The page stage reuses this build.
stage "page build" bash scripts/build-web.sh
export QUORVEL_PAGE_BUILT=1 QUORVEL_REQUIRE_BUILT_PAGE=1
stage "native tests (ASan+UBSan)" native_tests
for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  stage "$(basename "$extra" .sh)" bash "$extra"
done

echo
printf '%s\n' "${timings[@]}"
if [ "$failed" -gt 0 ]; then
  echo "failed stages: ${failed_stages[*]}"
fi
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
