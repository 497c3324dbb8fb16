#!/usr/bin/env bash
# How the model page answers while it settles after its first picture: the
# longest main-thread tasks beside @google/model-viewer's page, and shell
# toggles answered meanwhile:
#   bench/settle-bench.sh     (QV_BINARY=path/to/qorin-vistel, QV_BASELINE=another build to set beside it,
#                              BENCH_RUNS=3, BENCH_MODELS=board.glb,
#                              BENCH_WINDOW_S=20)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
[ -d viewer/node_modules ] || (cd viewer && npm ci --no-audit --no-fund --loglevel=error)
[ -d bench/node_modules ] || (cd bench && npm ci --no-audit --no-fund --loglevel=error)
exec node bench/settle-bench.mjs
