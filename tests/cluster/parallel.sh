#!/usr/bin/env bash
# The README's GNU parallel command, run for real with the local host in place of the host
# list (-S :) and fewer runs, then joined with the README's commands and compared with the
# same sweep in one process.
# Usage: parallel.sh README RUNNER WORK
set -euo pipefail
README=$1
RUNNER=$2
WORK=$3
source "$(dirname "$0")/cluster-lib.sh"
PATH=$(dirname "$RUNNER"):$PATH
need_tools parallel

rm -rf "$WORK"
mkdir -p "$WORK/parts"

command=$(readme_block '^GNU parallel over several hosts' | sed -e ':a' -e '/\\$/N; s/\\\n//; ta')
[ -n "$command" ] || fail "no GNU parallel command in $README"
command=$(shrink "$command" '-S 1/host1,1/host2,1/host3' '-S :')
command=$(shrink "$command" '--runs 20' '--runs 2')
command=$(shrink "$command" '--food-gain 0:50:5' '--food-gain 0:50:25')
echo "$command"
# Parallel's own files (its citation notice, its temporary files) stay in the test's folder.
export HOME=$WORK PARALLEL_HOME=$WORK/.parallel TMPDIR=$WORK
(cd "$WORK/parts" && eval "$command" </dev/null) || fail "parallel failed"
for i in 0 1 2 3 4 5; do
  [ -s "$WORK/parts/part-$i.csv" ] || fail "shard $i left no part-$i.csv"
done

join=$(readme_block '^Joining the parts' | head -n 1)
(cd "$WORK/parts" && eval "$join") || fail "the README's join failed: $join"
# The runner's own command, as parallel runs it for each shard.
runner=$(printf '%s\n' "$command" | sed -e 's/^parallel .* aflitters-sim /aflitters-sim /' -e 's/ ::: .*$//')
compare_with_one_process "$WORK/parts/sweep.csv" "$runner"
