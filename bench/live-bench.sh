#!/usr/bin/env bash
# Live reload and snapshot figures on an open page:
#   bench/live-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_RUNS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
[ -d viewer/node_modules ] || (cd viewer && npm ci --no-audit --no-fund --loglevel=error)
node bench/live-bench.mjs
