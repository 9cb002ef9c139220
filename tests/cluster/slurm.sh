#!/usr/bin/env bash
# The README's Slurm job array, run for real on a one-node cluster this test starts: the
# script as the README gives it, with fewer shards, fewer runs and fewer CPUs per task, then
# the README's commands join the parts, which must equal the same sweep in one process.
# Usage: slurm.sh README RUNNER WORK
set -euo pipefail
README=$1
RUNNER=$2
WORK=$3
source "$(dirname "$0")/cluster-lib.sh"
# As on a cluster's nodes, the runner is on PATH.
PATH=$(dirname "$RUNNER"):$PATH

rm -rf "$WORK"
mkdir -p "$WORK"
start_slurm_cluster

script=$(readme_block '^A Slurm job array')
[ -n "$script" ] || fail "no Slurm job array script in $README"
script=$(shrink "$script" '--array=0-9' '--array=0-2')
script=$(shrink "$script" '--cpus-per-task=16' '--cpus-per-task=2')
script=$(shrink "$script" '--runs 20' '--runs 2')
script=$(shrink "$script" '--food-gain 0:50:5' '--food-gain 0:50:25')
printf '%s\n' "$script" >"$WORK/sweep.sbatch"

# The parts land in a fresh folder, where the joining step reads them.
mkdir "$WORK/parts"
job=$(cd "$WORK/parts" && sbatch --parsable \
  --output="$WORK/log/job-%A-%a.out" "$WORK/sweep.sbatch") || fail "sbatch refused the script"
job=${job%%;*}
echo "submitted job array $job"
# A bound on the wait: the shrunk sweep takes seconds; a job that pends for ever fails here.
if ! wait_for "[ -z \"\$(squeue -h -j $job -o %i 2>/dev/null)\" ]" 300; then
  squeue -j "$job" -o '%i %T %r' >&2 || true
  show_logs
  fail "the job array $job did not finish within 300 s"
fi
for i in 0 1 2; do
  if [ ! -s "$WORK/parts/part-$i.csv" ]; then
    cat "$WORK"/log/job-* >&2 2>/dev/null || true
    show_logs
    fail "task $i left no part-$i.csv"
  fi
done

# With task/affinity a task runs on exactly its CPUs, which the runner's default --jobs
# follows (it counts the CPUs of its affinity mask, as nproc does).
cpus=$(cd "$WORK" && sbatch --parsable --cpus-per-task=2 --output="$WORK/log/nproc.out" \
  --wrap nproc) || fail "sbatch refused the nproc job"
cpus=${cpus%%;*}
wait_for "[ -z \"\$(squeue -h -j $cpus -o %i 2>/dev/null)\" ]" 120 \
  || fail "the nproc job $cpus did not finish within 120 s"
[ "$(cat "$WORK/log/nproc.out")" = 2 ] \
  || fail "a task of 2 CPUs sees $(cat "$WORK/log/nproc.out") CPUs"

join=$(readme_block '^Joining the parts' | head -n 1)
(cd "$WORK/parts" && eval "$join") || fail "the README's join failed: $join"
command=$(printf '%s\n' "$script" | grep -v '^#' | sed -e ':a' -e '/\\$/N; s/\\\n//; ta')
compare_with_one_process "$WORK/parts/sweep.csv" "$command"
