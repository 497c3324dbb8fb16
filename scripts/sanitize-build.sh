#!/usr/bin/env bash
# Configures and builds the one clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer that serves both the C++ tests (qv_tests) and
# the fuzz targets (qv_fuzz): the core library is compiled once for both.
# Usage: scripts/sanitize-build.sh [TARGET...]   (default qv_fuzz)
# The directory is build-sanitize unless QV_SANITIZE_BUILD names another.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QV_SANITIZE_BUILD:-build-sanitize}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(qv_fuzz)

settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_FUZZ=ON)
export CCACHE_BASEDIR=$PWD
command -v ccache >/dev/null &&
  settings+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# The release build's viewer bundle is embedded as it is, not bundled again.
[ -f build/viewer/qorin-3d-viewer.min.js ] &&
  settings+=(-DQV_PREBUILT_VIEWER="$PWD/build/viewer/qorin-3d-viewer.min.js")
# The compiler is chosen once: naming it again on a configured directory
# would make CMake throw the whole build away.
[ -f "$build/CMakeCache.txt" ] || settings+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
cmake -S . -B "$build" "${settings[@]}" >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"
