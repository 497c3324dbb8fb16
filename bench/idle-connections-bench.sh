#!/usr/bin/env bash
# What waiting connections cost a new request, qorin-vistel beside nginx:
#   bench/idle-connections-bench.sh    (BENCH_IDLE="0 64 200 1000" idle connections,
#                                       BENCH_SLOW="64 200" clients stuck in a request line,
#                                       BENCH_REQUESTS=100 timed requests per row,
#                                       QV_BINARY=path to measure another build)
# nginx is Debian's: the one on PATH, or else its package unpacked into
# bench/.tools (apt-get download; nothing is installed system-wide and no
# service starts). It runs on a free port with a throw-away configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${QV_BINARY:-}" ] || [ -x build/qorin-vistel ] || scripts/build.sh
. bench/find-nginx.sh
NGINX=$nginx exec python3 bench/idle-connections-bench.py
