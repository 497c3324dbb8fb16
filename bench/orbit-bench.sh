#!/usr/bin/env bash
# Frame time while orbiting, qorin-vistel's page beside @google/model-viewer,
# on the board and a made-up 400,000-triangle engine, pinned to two cores:
#   bench/orbit-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_RUNS=3, BENCH_CORES=2,3)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
(cd bench && npm ci --no-audit --no-fund --loglevel=error)
[ -f /tmp/engine.glb ] || node bench/make-engine-model.mjs /tmp/engine.glb
exec taskset -c "${BENCH_CORES:-2,3}" node bench/orbit-bench.mjs
