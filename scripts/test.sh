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

# The viewer library's tests (and the sample models') load the bundle the
# program embeds, not one bundled anew per file; the page tests drive the
# program itself. On two cores the runner takes one file at a time, and
# should: one file's Chromium drawing a page keeps both cores busy.
library_tests() {
  VIEWER_BUNDLE="$PWD/build/viewer/qorin-3d-viewer.min.js" node --test tools/*.test.mjs viewer/test/*.test.mjs
}
page_tests() {
  node --test web/test/*.test.mjs
}

# The C++ builds run beside the browser tests, which spend much of their
# time waiting on pages and timers: the program (which the page tests need)
# at a low priority, the test program and the one clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer (where the C++ suite runs
# again and every fuzz target runs for a few seconds) at the lowest. Each
# runs in a session of its own, so that a suite that stops early stops its
# compilers too.
declare -A beside=()
start_beside() {
  local name=$1 priority=$2
  shift 2
  setsid nice -n "$priority" "$@" >"build-$name.log" 2>&1 &
  beside[$name]=$!
}
finish_beside() {
  local name=$1 status=0
  wait "${beside[$name]}" || status=$?
  unset "beside[$name]"
  [ "$status" = 0 ] || { tail -n 60 "build-$name.log"; return "$status"; }
}
finish_cpp_builds() {
  finish_beside tests
  finish_beside sanitized
}
stop_beside() {
  local pid
  for pid in "${beside[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
}
trap 'stop_beside; report' EXIT

step "install" env WITH_TEST_TOOLS=1 scripts/install-deps.sh
# The pages under test ask a font host that never answers: they must not wait for it.
export QV_FONT_ORIGIN=https://fonts.vistel.test
step "viewer bundle" scripts/build.sh viewer_bundle
start_beside program 10 scripts/build.sh qorin-vistel
start_beside sanitized 19 scripts/sanitize-build.sh qv_tests qv_fuzz
step "type checks" type_checks
step "library browser tests" library_tests
step "program build (rest)" finish_beside program
start_beside tests 19 scripts/build.sh qv_tests
step "page browser tests" page_tests
step "C++ builds (rest)" finish_cpp_builds
step "C++ tests" bash -c 'cd build && ctest --output-on-failure -j2'
step "C++ tests, sanitized" bash -c 'cd build-sanitize && ctest --output-on-failure -j2'
step "fuzzing" scripts/fuzz.sh 5
