#!/usr/bin/env bash
# STEP, VRML, IGES and BREP conversion, and pictures of STEP parts beside
# f3d's whole process rendering the same file, in one run, pinned to two
# cores as users have them:
#   bench/convert-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_CPUS=0,1)
# Parts: ten of KiCad's library (kicad-packages3d), and a board of 300 of
# them (build/make_board_step); IGES and BREP from
# occt-misc's data when it is installed. Installs Debian's f3d and xvfb when
# they are missing: they are the peer here and nothing else needs them.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x "${QV_BINARY:-build/qorin-vistel}" ] || scripts/build.sh
# The 300-part board is written from the same parts by a tool of the tests.
[ -x build/make_board_step ] || cmake --build build --target make_board_step >/dev/null
if ! command -v f3d >/dev/null || ! command -v xvfb-run >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends f3d xvfb xauth >/dev/null
fi
exec taskset -c "${BENCH_CPUS:-0,1}" python3 bench/convert-bench.py
