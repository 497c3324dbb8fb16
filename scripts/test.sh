#!/usr/bin/env bash
# Installs, builds and runs the whole test suite: the C++ unit and
# end-to-end tests, then the browser and asset tests in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_TEST_TOOLS=1 scripts/install-deps.sh
# The pages under test ask a font host that never answers: they must not wait for it.
QV_FONT_ORIGIN=https://fonts.vistel.test scripts/build.sh qv_tests
(cd viewer && npx tsc --noEmit -p .)
(cd web && npx tsc --noEmit -p .)
(cd build && ctest --output-on-failure -j2)
node --test tools/*.test.mjs viewer/test/*.test.mjs web/test/*.test.mjs
# The C++ suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (only the tests are built there), then every fuzz target for a few seconds.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON \
  -DQV_PREBUILT_VIEWER="$PWD/build/viewer/qorin-3d-viewer.min.js" -DQV_FONT_ORIGIN=https://fonts.vistel.test >/dev/null
cmake --build build-asan -j"$(nproc)" --target qv_tests
(cd build-asan && ctest --output-on-failure -j2)
scripts/fuzz.sh 5
