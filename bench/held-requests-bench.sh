#!/usr/bin/env bash
# What held requests cost a plain one, qorin-vistel beside nginx, both pinned
# to two cores (taskset -c 0,1, this script and its clients included):
#   bench/held-requests-bench.sh    (BENCH_HELD=150 polls held for news,
#                                    BENCH_ABANDONED=100 polls whose client left at once,
#                                    BENCH_REVEALS=60 clients asking for reveals, the
#                                    editor's stand-in taking BENCH_REVEAL_S=0.3 s,
#                                    BENCH_REQUESTS=100 timed requests,
#                                    BENCH_CORES=0,1, QV_BINARY=another build)
# nginx serves the same /api/state bytes and gets the same connections.
# It is Debian's: the one on PATH, or else its package unpacked into
# bench/.tools (as idle-connections-bench.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${QV_BINARY:-}" ] || [ -x build/qorin-vistel ] || scripts/build.sh
. bench/find-nginx.sh
NGINX=$nginx exec taskset -c "${BENCH_CORES:-0,1}" python3 bench/held-requests-bench.py
