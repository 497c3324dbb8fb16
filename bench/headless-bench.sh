#!/usr/bin/env bash
# A picture of a file with no page open (`snapshot OUT FILE`, cold) and a
# second picture in one MCP session (warm), beside f3d's whole process
# rendering the same model to a PNG:
#   bench/headless-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_RUNS=3)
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
node bench/headless-bench.mjs
