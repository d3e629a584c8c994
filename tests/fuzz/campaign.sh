#!/usr/bin/env bash
# A fuzzing campaign: every harness of BUILD/fuzz side by side on all cores
# for SECONDS, new inputs into a scratch folder under BUILD (never into the
# repository), then one line per harness. Exits 1 when any harness found a
# fault; its input is kept in the scratch folder's findings/.
#   campaign.sh SECONDS BUILD CORPUS
set -euo pipefail
seconds=$1 build=$2 corpus=$3
mapfile -t harnesses < "$build/fuzz/harnesses.txt"
programs=()
[ -f "$build/fuzz/programs.txt" ] && mapfile -t programs < "$build/fuzz/programs.txt"
cores=$(nproc 2>/dev/null || echo 2)
n=${#harnesses[@]}
# Every harness one process at least; cores left over go to the harnesses
# in their order, the parsers first.
procs=()
for i in "${!harnesses[@]}"; do
  p=$(( cores / n + (i < cores % n ? 1 : 0) ))
  [ "$p" -ge 1 ] || p=1
  procs+=("$p")
done
scratch="$build/fuzz-campaign/$(date +%Y%m%d-%H%M%S)"
echo "fuzzing $n harnesses for $seconds s on $cores cores; scratch: $scratch"

pids=()
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  mkdir -p "$scratch/$h/new" "$scratch/$h/findings"
  # With fewer cores than harnesses, the whole programs (slow, and with no
  # count of executions to reach) yield to the parsers.
  niceness=0
  for p in "${programs[@]}"; do [ "$p" = "$h" ] && niceness=5; done
  for w in $(seq 1 "${procs[$i]}"); do
    nice -n "$niceness" "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$scratch/$h/findings/" "$scratch/$h/new" "$corpus/$h" \
      >"$scratch/$h/log.$w" 2>&1 &
    pids+=($!)
  done
done
for p in "${pids[@]}"; do wait "$p" || true; done

status=0
rates=()
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  execs=0
  for log in "$scratch/$h"/log.*; do
    n=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
    execs=$(( execs + ${n:-0} ))
  done
  new=$(find "$scratch/$h/new" -type f | wc -l)
  found=$(find "$scratch/$h/findings" -type f | wc -l)
  echo "$h: $execs executions, $new new inputs, $found findings"
  rates+=("  $h: ${procs[$i]} process(es), $(( execs / (procs[$i] * seconds) )) executions/s each")
  [ "$found" -eq 0 ] || status=1
done
echo "rates:"
printf '%s\n' "${rates[@]}"
[ "$status" -eq 0 ] || echo "findings are in $scratch/*/findings; logs beside them" >&2
exit "$status"
