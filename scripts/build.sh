#!/usr/bin/env bash
# Configures and builds the program (and, with target arguments, more).
# QV_FONT_ORIGIN names the web-font host of the pages (empty: system fonts).
# ccache, when installed, keeps compiled objects for the next build.
set -euo pipefail
cd "$(dirname "$0")/.."
settings=(-DCMAKE_BUILD_TYPE=Release -DQV_FONT_ORIGIN="${QV_FONT_ORIGIN-}")
export CCACHE_BASEDIR=$PWD
command -v ccache >/dev/null &&
  settings+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build "${settings[@]}" >/dev/null
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(qorin-vistel)
# Whatever is asked for, the protocol's TypeScript modules (viewer/src/generated,
# web/src/generated) are written too, for the type checks and editors.
targets+=(protocol_constants)
cmake --build build -j"$(nproc)" --target "${targets[@]}"
