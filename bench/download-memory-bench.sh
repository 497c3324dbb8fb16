#!/usr/bin/env bash
# What a download costs in memory, qorin-vistel beside curl on the same bytes:
#   bench/download-memory-bench.sh    (BENCH_MB=256 the model's size in MB,
#                                      QV_BINARY=path to measure another build)
# A local origin (python's http.server) serves a file of BENCH_MB megabytes;
# `view URL` downloads it and is ended once it is ready, `curl -o` fetches
# the same URL. Peak resident memory of each (GNU time), two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${QV_BINARY:-}" ] || [ -x build/qorin-vistel ] || scripts/build.sh
exec taskset -c 0,1 python3 bench/download-memory-bench.py
