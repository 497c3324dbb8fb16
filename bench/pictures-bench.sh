#!/usr/bin/env bash
# How soon an assistant sees a model, every road, beside f3d's whole process
# in the same run, pinned to two cores as users have them:
#   bench/pictures-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_RUNS=5, BENCH_CPUS=0,1)
# Installs Debian's f3d and xvfb when they are missing: they are the peer
# here and nothing else needs them.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
[ -d web/node_modules/@modelcontextprotocol ] || (cd web && npm ci --no-audit --no-fund --loglevel=error)
if ! command -v f3d >/dev/null || ! command -v xvfb-run >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends f3d xvfb xauth >/dev/null
fi
exec taskset -c "${BENCH_CPUS:-0,1}" node bench/pictures-bench.mjs
