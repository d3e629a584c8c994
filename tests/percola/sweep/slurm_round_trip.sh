#!/usr/bin/env bash
# A sweep sent to a real Slurm as a job array, merged by a job that depends
# on it, and compared with the same sweep run on this machine.
#   slurm_round_trip.sh PERCOLA
set -uo pipefail
PERCOLA=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/one_node_cluster.sh"

WORK=$(mktemp -d /tmp/percola-slurm-XXXXXX)
cleanup() {
  cluster_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/out/shards/slurm-*.out "$WORK"/out/merge-*.out; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

mkdir -p "$WORK/sweeps" "$WORK/elsewhere"
cat >"$WORK/sweeps/case.toml" <<'CASE'
thetaInitial = 0.12
CASE
cat >"$WORK/sweeps/soil.toml" <<'SWEEP'
times = [600, 3600]
base = "case.toml"
[vary.condSat]
range = { from = 1e-6, to = 1e-5, count = 4, scale = "log" }
[vary.pondDepth]
values = [10, 25, 40]
SWEEP

cd "$WORK/sweeps"
"$PERCOLA" sweep soil.toml --out "$WORK/local" --quiet || fail "the local sweep failed"
"$PERCOLA" sweep soil.toml --out "$WORK/out" --slurm 3 --cpus-per-task 2 >"$WORK/submit.sh" ||
  fail "percola sweep --slurm failed"
grep -q 'sbatch --parsable' "$WORK/submit.sh" || fail "no sbatch command printed: $(cat "$WORK/submit.sh")"

cluster_start "$WORK/cluster" || fail "the one-node cluster did not start"

# The printed commands, as a user pastes them, from another folder.
cd "$WORK/elsewhere"
bash -eu "$WORK/submit.sh" >"$WORK/submitted.txt" 2>&1 || fail "submitting failed: $(cat "$WORK/submitted.txt")"
merge_job=$(sed -n 's/^Submitted batch job \([0-9]*\).*/\1/p' "$WORK/submitted.txt" | tail -n 1)
[ -n "$merge_job" ] || fail "the merge job was not submitted: $(cat "$WORK/submitted.txt")"

# Wait for the array and the merge to leave the queue.
end=$((SECONDS + 300))
while [ -n "$(squeue -h -o %i 2>/dev/null)" ]; do
  [ $SECONDS -lt $end ] || fail "the jobs did not finish in 300 s: $(squeue)"
  sleep 0.5
done

for k in 0 1 2; do
  [ -f "$WORK/out/shards/$k-of-3.csv" ] || fail "shard $k of 3 was not written"
done
[ -f "$WORK/out/sweep.csv" ] || fail "the merge job wrote no sweep.csv"
cmp "$WORK/local/sweep.csv" "$WORK/out/sweep.csv" || fail "the cluster's sweep.csv differs from the local one"
[ -s "$WORK/out/sweep.png" ] || fail "the merge job drew no sweep.png"
# Each task asked for its two CPUs and ran its shard with them.
grep -q '^#SBATCH --cpus-per-task=2$' "$WORK/out/sweep.sbatch" || fail "the script asks for other CPUs"
echo "PASS: 3 array tasks and the merge job gave the local sweep.csv ($(wc -l <"$WORK/out/sweep.csv") lines)"
