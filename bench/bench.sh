#!/usr/bin/env bash
# Benchmarks the preview server against two peers on this machine:
#   bench/bench.sh          (BENCH_SECONDS=5 per wrk run, BENCH_STARTS=20 start-ups)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v wrk >/dev/null || { apt-get update -qq && apt-get install -y -qq wrk >/dev/null; }
[ -x build/qorin-vistel ] || scripts/build.sh
(cd bench && npm ci --no-audit --no-fund --loglevel=error)
python3 bench/bench.py
