#!/usr/bin/env bash
# `qorin-vistel info` beside `gltf-transform inspect` on the same model, in
# the same run: mean wall time of each over several runs, and the ratio.
#   bench/info-bench.sh [MODEL.glb] [RUNS]
# Without a model, the largest .glb among the samples. Needs a built program
# (QV_BINARY, default build/qorin-vistel) and web/node_modules (npm ci in web/).
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${QV_BINARY:-build/qorin-vistel}
model=${1:-$(ls -S samples/*.glb | head -1)}
runs=${2:-10}
model=$(realpath "$model")

# Mean milliseconds of `$@` over $runs runs, output discarded; one warm-up first.
mean_ms() {
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}

echo "model: $model ($(stat -c %s "$model") bytes), $runs runs each"
startup=$(mean_ms "$binary" health)
ours=$(mean_ms "$binary" info "$model")
ours_json=$(mean_ms "$binary" info "$model" --json)
theirs=$(cd web && mean_ms npx --no-install gltf-transform inspect "$model")
printf '%-40s %10.1f ms\n' "qorin-vistel health (start-up alone)" "$(echo "$startup / 1000" | bc -l)" \
  "qorin-vistel info" "$(echo "$ours / 1000" | bc -l)" \
  "qorin-vistel info --json" "$(echo "$ours_json / 1000" | bc -l)" \
  "npx @gltf-transform/cli inspect" "$(echo "$theirs / 1000" | bc -l)"
printf 'info is %.0f times faster (goal: 10)\n' "$(echo "$theirs / $ours" | bc -l)"
