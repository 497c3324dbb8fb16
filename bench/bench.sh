#!/usr/bin/env bash
# Benchmarks the preview server against two peers on this machine:
#   bench/bench.sh          (BENCH_SECONDS=5 per wrk run, BENCH_STARTS=20 start-ups,
#                            QV_BINARY=path to measure another build)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v wrk >/dev/null || { apt-get update -qq && apt-get install -y -qq wrk >/dev/null; }
[ -n "${QV_BINARY:-}" ] || [ -x build/qorin-vistel ] || scripts/build.sh
(cd bench && npm ci --no-audit --no-fund --loglevel=error)
python3 bench/bench.py
