#!/usr/bin/env bash
# `snapshot OUT samples/board.glb` from a shell: the first call (cold: it
# starts the kept renderer, its browser and page), a second call drawn by
# the kept renderer, and the one-run path (QORIN_VISTEL_KEEP_RENDERER=0)
# beside them. Pinned to two cores as users have them; median of BENCH_RUNS.
#   bench/kept-renderer-bench.sh     (QV_BINARY=path/to/qorin-vistel, BENCH_RUNS=5, BENCH_CPUS=0,1)
set -euo pipefail
cd "$(dirname "$0")/.."
binary="${QV_BINARY:-build/qorin-vistel}"
[ -x "$binary" ] || scripts/build.sh
runs="${BENCH_RUNS:-5}"
cpus="${BENCH_CPUS:-0,1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
mkdir "$work/tmp"
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
socket="$work/run/qorin-vistel/renderer.sock"

ms_of() {  # runs the command, prints its wall time in ms
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

shot() { taskset -c "$cpus" "$binary" snapshot "$work/pic.png" samples/board.glb --width 640 --height 400; }

: >"$work/cold"; : >"$work/kept"; : >"$work/one-run"
for _ in $(seq "$runs"); do
  QORIN_VISTEL_KEEP_RENDERER=300 ms_of shot >>"$work/cold"
  # The second call asks for a 1 s keep time: the renderer ends after it,
  # so the next round's first call is cold again.
  QORIN_VISTEL_KEEP_RENDERER=1 ms_of shot >>"$work/kept"
  while [ -e "$socket" ]; do sleep 0.1; done
  QORIN_VISTEL_KEEP_RENDERER=0 ms_of shot >>"$work/one-run"
done
cold=$(median <"$work/cold"); kept=$(median <"$work/kept"); one=$(median <"$work/one-run")
echo "snapshot OUT samples/board.glb (640x400), taskset -c $cpus, median of $runs"
printf '  first call, renderer started (cold)   %6d ms   [%s]\n' "$cold" "$(tr '\n' ' ' <"$work/cold")"
printf '  second call, kept renderer            %6d ms   [%s]  %.1fx faster\n' "$kept" "$(tr '\n' ' ' <"$work/kept")" "$(echo "$cold / $kept" | bc -l)"
printf '  one run (QORIN_VISTEL_KEEP_RENDERER=0) %5d ms   [%s]\n' "$one" "$(tr '\n' ' ' <"$work/one-run")"
