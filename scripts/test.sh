#!/usr/bin/env bash
# Installs, builds and runs the whole test suite: the browser and asset
# tests in headless Chromium, the C++ unit and end-to-end tests, then the
# C++ tests again and every fuzz target, under the sanitizers.
# Ends with where the time went, step by step.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
started=$SECONDS
rm -f build/browser-renderer.txt # only this run's browsers are reported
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
  # Each browser the tests launched wrote the renderer its WebGL2 context reported.
  if [ -s build/browser-renderer.txt ]; then
    echo "== browser tests drew with (launches per renderer):"
    sort build/browser-renderer.txt | uniq -c
  fi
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
  # Chromium draws with ANGLE on the system's GL, SwiftShader only where that
  # gives no WebGL2 (QORIN_VISTEL_RENDERER=auto|gl|swiftshader chooses).
  : >build/browser-renderer.txt
  QV_BROWSER_RENDERER_LOG="$PWD/build/browser-renderer.txt" \
  VIEWER_BUNDLE="$PWD/build/viewer/qorin-3d-viewer.min.js" \
    node --test tools/*.test.mjs viewer/test/*.test.mjs web/test/*.test.mjs
}

# The C++ test builds: the release build's test program, then one clang
# build with AddressSanitizer and UndefinedBehaviorSanitizer, where the C++
# suite runs again and every fuzz target runs for a few seconds. They compile
# at the lowest priority beside the browser tests, which spend most of their
# time waiting on pages and timers, so the builds take only what the browser
# leaves of the cores.
cpp_builds=
start_cpp_builds() {
  # A session of its own, so that a suite that stops early stops its compilers too.
  setsid nice -n 19 bash -c 'scripts/build.sh qv_tests && scripts/sanitize-build.sh qv_tests qv_fuzz' \
    >build-beside.log 2>&1 &
  cpp_builds=$!
}
finish_cpp_builds() {
  local status=0
  wait "$cpp_builds" || status=$?
  cpp_builds=
  [ "$status" = 0 ] || { tail -n 60 build-beside.log; return "$status"; }
}
stop_cpp_builds() {
  [ -z "$cpp_builds" ] || kill -- -"$cpp_builds" 2>/dev/null || true
}
trap 'stop_cpp_builds; report' EXIT

step "install" env WITH_TEST_TOOLS=1 scripts/install-deps.sh
# src/ imports one way between its folders and only src/app ends the process.
step "structure" bash -c 'python3 scripts/check_structure_test.py && python3 scripts/check_structure.py'
# The pages under test ask a font host that never answers: they must not wait for it.
export QV_FONT_ORIGIN=https://fonts.vistel.test
# The program, its viewer bundle and pages: all that the browser tests need.
step "build" scripts/build.sh qorin-vistel
start_cpp_builds
step "type checks" type_checks
step "browser tests" browser_tests
step "C++ builds (rest)" finish_cpp_builds
step "C++ tests" bash -c 'cd build && ctest --output-on-failure -j2'
step "C++ tests, sanitized" bash -c 'cd build-sanitize && ctest --output-on-failure -j2'
step "fuzzing" scripts/fuzz.sh 5
