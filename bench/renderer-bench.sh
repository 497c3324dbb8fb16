#!/usr/bin/env bash
# A cold `snapshot OUT samples/board.glb` (whole process) drawn on gl (ANGLE
# on the system's OpenGL through EGL) beside SwiftShader, pinned to two
# cores as CI and users have them, and how far apart the two pictures are:
#   bench/renderer-bench.sh     (QV_BINARY=..., BENCH_RUNS=5, BENCH_CPUS=0,1)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
[ -d web/node_modules/pngjs ] || (cd web && npm ci --no-audit --no-fund --loglevel=error)
node bench/renderer-bench.mjs
