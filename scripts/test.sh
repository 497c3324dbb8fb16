#!/usr/bin/env bash
# Installs, builds and runs the whole test suite: the browser and asset
# tests in headless Chromium, the C++ unit and end-to-end tests, then the
# C++ tests again and every fuzz target, under the sanitizers.
# Ends with where the time went, step by step.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
started=$SECONDS
# Runs one step of the suite and notes its time.
step() {
  local name=$1 from=$SECONDS
  shift
  "$@"
  timings+=("$(printf '%-28s %5d s' "$name" $((SECONDS - from)))")
}
report() {
  echo "== where the time went, on $(nproc) cores (load average then: $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%s\n' "${timings[@]}"
  printf '%-28s %5d s\n' total $((SECONDS - started))
}

type_checks() {
  # Each type check keeps one core busy: the two run side by side.
  (cd viewer && npx tsc --noEmit -p .) &
  local viewer_check=$!
  (cd web && npx tsc --noEmit -p .)
  wait "$viewer_check"
}

browser_tests() {
  # The viewer's browser tests load the bundle the program embeds, not one
  # bundled anew per file. On two cores the runner takes one file at a time,
  # and should: one file's Chromium drawing a page keeps both cores busy.
  VIEWER_BUNDLE="$PWD/build/viewer/qorin-3d-viewer.min.js" \
    node --test tools/*.test.mjs viewer/test/*.test.mjs web/test/*.test.mjs
}

# The C++ tests and their builds (scripts/cpp-tests.sh) run beside the
# type checks and the browser tests; the step after the browser tests waits
# for what is left of them.
cpp_side=
start_cpp_side() {
  # A session of its own, so that a suite that stops early stops its compilers and tests too.
  setsid scripts/cpp-tests.sh >build-beside.log 2>&1 &
  cpp_side=$!
}
finish_cpp_side() {
  local status=0
  wait "$cpp_side" || status=$?
  cpp_side=
  # How long each of its steps took, for the account at the end.
  while IFS= read -r line; do
    timings+=("$(printf '  %-26s %5d s' "${line%%: *}" "${line##*: }")")
  done < <(sed -n 's/^== took \(.*\) s$/beside: \1/p' build-beside.log)
  [ "$status" = 0 ] || { tail -n 200 build-beside.log; return "$status"; }
}
stop_cpp_side() {
  [ -z "$cpp_side" ] || kill -- -"$cpp_side" 2>/dev/null || true
}
trap 'stop_cpp_side; report' EXIT

step "install" env WITH_TEST_TOOLS=1 scripts/install-deps.sh
# The pages under test ask a font host that never answers: they must not wait for it.
export QV_FONT_ORIGIN=https://fonts.vistel.test
# The program, its viewer bundle and pages: all that the browser tests need.
step "build" scripts/build.sh qorin-vistel
start_cpp_side
step "type checks" type_checks
step "browser tests" browser_tests
step "C++ tests (rest)" finish_cpp_side
step "fuzzing" scripts/fuzz.sh 5
