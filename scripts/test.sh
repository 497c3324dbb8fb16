#!/usr/bin/env bash
# Installs, builds and runs the whole test suite: the C++ unit and
# end-to-end tests, then the browser and asset tests in headless Chromium,
# then the C++ tests again and every fuzz target, under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_TEST_TOOLS=1 scripts/install-deps.sh
# The pages under test ask a font host that never answers: they must not wait for it.
QV_FONT_ORIGIN=https://fonts.vistel.test scripts/build.sh qv_tests
# Each type check keeps one core busy: the two run side by side.
(cd viewer && npx tsc --noEmit -p .) &
viewer_check=$!
(cd web && npx tsc --noEmit -p .)
wait "$viewer_check"
(cd build && ctest --output-on-failure -j2)
# The viewer's browser tests load the bundle the program embeds, not one
# bundled anew per file. On two cores the runner takes one file at a time,
# and should: one file's Chromium keeps both cores busy most of the time.
VIEWER_BUNDLE="$PWD/build/viewer/qorin-3d-viewer.min.js" \
  node --test tools/*.test.mjs viewer/test/*.test.mjs web/test/*.test.mjs
# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer: the
# C++ suite runs again there, then every fuzz target for a few seconds.
scripts/sanitize-build.sh qv_tests qv_fuzz
(cd build-sanitize && ctest --output-on-failure -j2)
scripts/fuzz.sh 5
