#!/usr/bin/env bash
# A large drawing on the SVG page beside a plain parse and insert of the same file:
#   bench/svg-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_RUNS=3, BENCH_ELEMENTS=490000)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
[ -d viewer/node_modules ] || (cd viewer && npm ci --no-audit --no-fund --loglevel=error)
exec node bench/svg-bench.mjs
