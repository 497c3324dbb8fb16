#!/usr/bin/env bash
# Time to the first drawn model, qorin-vistel's page beside @google/model-viewer:
#   bench/page-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_RUNS=3)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
[ -d viewer/node_modules ] || (cd viewer && npm ci --no-audit --no-fund --loglevel=error)
(cd bench && npm ci --no-audit --no-fund --loglevel=error)
node bench/page-bench.mjs
