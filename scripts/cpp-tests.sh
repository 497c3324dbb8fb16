#!/usr/bin/env bash
# The C++ half of the test suite: the release build's tests, then one clang
# build with AddressSanitizer and UndefinedBehaviorSanitizer where the same
# tests run again (the build also holds the fuzz targets, for scripts/fuzz.sh).
# scripts/test.sh runs it beside the browser tests, which spend most of their
# time waiting on pages and timers: compiling runs at the lowest priority, so
# it takes only what the browser leaves of the cores; the tests run at normal
# priority, since some of them time servers and processes.
# Ends each step with a line "== took NAME: N s".
set -euo pipefail
cd "$(dirname "$0")/.."

step() {
  local name=$1 from=$SECONDS
  shift
  "$@"
  echo "== took $name: $((SECONDS - from)) s"
}

step "C++ test build" nice -n 19 scripts/build.sh qv_tests
step "C++ tests" bash -c 'cd build && ctest --output-on-failure -j2'
step "sanitizer build" nice -n 19 scripts/sanitize-build.sh qv_tests qv_fuzz
step "C++ tests, sanitized" bash -c 'cd build-sanitize && ctest --output-on-failure -j2'
