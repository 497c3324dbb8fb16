#!/usr/bin/env bash
# Runs every fuzz target (fuzz/) for a while and prints, per target, how
# many inputs it ran, executions per second and the coverage it reached.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 60 s, all)
# A broken promise or a sanitizer report stops with status 1; the input that
# caused it is left in build-sanitize/artifacts/. New inputs found go to
# build-sanitize/corpus/<target>, seeded from fuzz/corpus/<target>; the
# committed seeds are never written. The targets are built in the sanitizer
# build that the C++ tests use too (scripts/sanitize-build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${QV_SANITIZE_BUILD:-build-sanitize}
all=(toggle_query proxy_fill page_fill title_label tab_list request_target reveal_reply skill_source glb_facts
     part_list view_change vrml_text gltf_pack)
[ $# -gt 0 ] && targets=("$@") || targets=("${all[@]}")

QV_SANITIZE_BUILD=$build scripts/sanitize-build.sh qv_fuzz >/dev/null

mkdir -p "$build/artifacts"

# Runs one target into its log; fails when it broke a promise or a sanitizer spoke.
fuzz_one() {
  local name=$1 work="$build/corpus/$1"
  mkdir -p "$work"
  cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  # -close_fd_mask stays off: a broken promise explains itself on stderr.
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$work" >"$build/artifacts/$name.log" 2>&1
}

report() {
  local name=$1 status=$2 log="$build/artifacts/$1.log"
  local runs rate cov ft
  # A target that died early has no figures; its row says so with dashes.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  printf '%-16s %10s %10s %8s %8s  %s\n' "$name" "${runs:--}" "${rate:--}" "${cov:--}" "${ft:--}" "$status"
  [ "$status" = ok ] || grep -m3 -E 'broken promise|ERROR: |runtime error' "$log" | sed 's/^/    /' || true
}

# Each target runs on one core, so two run side by side; the table keeps
# the order of the targets.
failed=0
pids=()
finish() {
  local name=${targets[$1]}
  if wait "${pids[$1]}"; then
    report "$name" ok
  else
    report "$name" "FAILED (see $build/artifacts/$name.log)"
    failed=1
  fi
}
printf '%-16s %10s %10s %8s %8s  %s\n' target runs exec/s cov ft verdict
for i in "${!targets[@]}"; do
  [ "$i" -lt 2 ] || finish $((i - 2))
  fuzz_one "${targets[i]}" &
  pids[i]=$!
done
for ((i = ${#targets[@]} > 2 ? ${#targets[@]} - 2 : 0; i < ${#targets[@]}; i++)); do finish "$i"; done
exit $failed
