#!/usr/bin/env bash
# Installs, builds and runs the whole test suite: the C++ unit and
# end-to-end tests, then the browser and asset tests in headless Chromium,
# then the C++ tests again and every fuzz target, under the sanitizers.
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
  echo "== where the time went"
  printf '%s\n' "${timings[@]}"
  printf '%-28s %5d s\n' total $((SECONDS - started))
}
trap report EXIT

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
  # and should: one file's Chromium keeps both cores busy most of the time.
  VIEWER_BUNDLE="$PWD/build/viewer/qorin-3d-viewer.min.js" \
    node --test tools/*.test.mjs viewer/test/*.test.mjs web/test/*.test.mjs
}

step "install" env WITH_TEST_TOOLS=1 scripts/install-deps.sh
# The pages under test ask a font host that never answers: they must not wait for it.
step "build" env QV_FONT_ORIGIN=https://fonts.vistel.test scripts/build.sh qv_tests
step "type checks" type_checks
step "C++ tests" bash -c 'cd build && ctest --output-on-failure -j2'
step "browser tests" browser_tests
# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer: the
# C++ suite runs again there, then every fuzz target for a few seconds.
step "sanitizer build" scripts/sanitize-build.sh qv_tests qv_fuzz
step "C++ tests, sanitized" bash -c 'cd build-sanitize && ctest --output-on-failure -j2'
step "fuzzing" scripts/fuzz.sh 5
