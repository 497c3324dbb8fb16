#!/usr/bin/env bash
# What an idle, settled page costs: the whole browser's CPU over a quiet
# window, qorin-vistel's model page beside @google/model-viewer's and a blank page:
#   bench/idle-bench.sh [MODEL.glb]     (QV_BINARY=path/to/qorin-vistel, QV_BASELINE=older build,
#                                        BENCH_RUNS=3, BENCH_SETTLE_S=10, BENCH_WINDOW_S=15)
# Without a model, samples/board.glb.
set -euo pipefail
model=$(realpath -e "${1:-$(dirname "$0")/../samples/board.glb}")
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
[ -d viewer/node_modules ] || (cd viewer && npm ci --no-audit --no-fund --loglevel=error)
[ -d bench/node_modules ] || (cd bench && npm ci --no-audit --no-fund --loglevel=error)
exec node bench/idle-bench.mjs "$model"
