#!/usr/bin/env bash
# A snapshot of an open page beside f3d rendering the same model to a PNG:
#   bench/snapshot-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_RUNS=5)
# Installs Debian's f3d and xvfb when they are missing: they are the peer
# here and nothing else needs them.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
[ -d viewer/node_modules ] || (cd viewer && npm ci --no-audit --no-fund --loglevel=error)
if ! command -v f3d >/dev/null || ! command -v xvfb-run >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends f3d xvfb xauth >/dev/null
fi
node bench/snapshot-bench.mjs
