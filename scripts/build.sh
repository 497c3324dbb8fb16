#!/usr/bin/env bash
# Configures and builds the program (and, with a target argument, more).
# QV_FONT_ORIGIN names the web-font host of the pages (empty: system fonts).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQV_FONT_ORIGIN="${QV_FONT_ORIGIN-}" >/dev/null
cmake --build build -j"$(nproc)" --target "${1:-qorin-vistel}"
