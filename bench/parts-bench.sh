#!/usr/bin/env bash
# The parts panel on the 400-part sample beside a plain list of the same names:
#   bench/parts-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_RUNS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
[ -d viewer/node_modules ] || (cd viewer && npm ci --no-audit --no-fund --loglevel=error)
exec node bench/parts-bench.mjs
