#!/bin/sh
# A new file's first picture from a warm renderer (the kept renderer's
# `snapshot OUT FILE`), for ten KiCad STEP parts and the sample board, beside
# f3d's whole process on the same files; then the MCP server's memory and the
# browsers' over eleven new files. Pinned to two cores (BENCH_CPUS). With
# QV_BASE_BINARY set to another build, its figures are printed beside this
# build's in the same run.
#   bench/warm-files-bench.sh     (after scripts/build.sh qorin-vistel)
set -eu
cd "$(dirname "$0")/.."
exec taskset -c "${BENCH_CPUS:-0,1}" python3 bench/warm-files-bench.py
