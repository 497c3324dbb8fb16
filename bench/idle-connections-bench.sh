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
nginx=$(command -v nginx || true)
if [ -z "$nginx" ]; then
  tools=$PWD/bench/.tools
  nginx=$tools/nginx/usr/sbin/nginx
  if [ ! -x "$nginx" ]; then
    mkdir -p "$tools/nginx"
    (cd "$tools" && { apt-get download nginx >/dev/null 2>&1 || { apt-get update -qq && apt-get download nginx >/dev/null; }; } &&
      dpkg -x nginx_*.deb nginx && rm -f nginx_*.deb)
  fi
fi
NGINX=$nginx exec python3 bench/idle-connections-bench.py
