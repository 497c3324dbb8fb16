#!/usr/bin/env bash
# A sheet of four views (`snapshot OUT FILE --sheet`) beside the same four
# views as pictures of their own: one command drawing all four
# (`--view iso,top,front,right`), four commands one after the other, and a
# single view for scale. Whole commands, cold, pinned to two cores; beside
# each, the time from the page's first poll to its last picture
# (QORIN_VISTEL_TIMING): the model's load and the drawing, without the
# browser's start.
#   bench/sheet-bench.sh   (QV_BINARY=..., BENCH_RUNS=5, BENCH_CPUS=0,1, BENCH_MODEL=samples/board.glb)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${QV_BINARY:-build/qorin-vistel}
[ -x "$binary" ] || scripts/build.sh
runs=${BENCH_RUNS:-5}
cpus=${BENCH_CPUS:-0,1}
model=${BENCH_MODEL:-samples/board.glb}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# One command: its wall time, then (from its timing notes) first poll to last picture.
one() {
  local start end timing
  start=$(now_ms)
  timing=$(QORIN_VISTEL_TIMING=1 taskset -c "$cpus" "$binary" snapshot "$@" 2>&1 >/dev/null)
  end=$(now_ms)
  echo "$((end - start)) $(awk '/page-polling/ { p = $3 } /picture/ { l = $3 } END { print l - p }' <<<"$timing")"
}

# A case run `runs` times: median wall time and median drawing time, then the bytes written.
measure() {
  local name=$1 walls=() draws=()
  shift
  for _ in $(seq "$runs"); do
    rm -f "$out"/*.png
    local wall=0 draw=0
    while IFS= read -r command; do
      read -r w d < <(eval "one $command")
      wall=$((wall + w))
      draw=$((draw + d))
    done < <(printf '%s\n' "$@")
    walls+=("$wall")
    draws+=("$draw")
  done
  printf '%-34s %8s ms %8s ms %9s bytes\n' "$name" "$(printf '%s\n' "${walls[@]}" | median)" \
    "$(printf '%s\n' "${draws[@]}" | median)" "$(cat "$out"/*.png | wc -c)"
}

echo "$model, 1280x800 pictures, $runs runs each (median), taskset -c $cpus"
printf '%-34s %11s %11s %15s\n' "" "command" "drawing" "PNG"
measure "sheet of four views" "$out/s.png $model --sheet"
measure "four views, one command" "$out/v.png $model --view iso,top,front,right"
measure "four views, four commands" "$out/iso.png $model --view iso" "$out/top.png $model --view top" \
  "$out/front.png $model --view front" "$out/right.png $model --view right"
measure "one view (iso)" "$out/one.png $model"
