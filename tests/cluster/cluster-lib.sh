# Shared by the cluster tests: skipping, the README's recipes, free ports and a one-node Slurm
# cluster of its own (munged, slurmctld, slurmd) with every folder under the test's work folder.
# Sourced by slurm.sh and parallel.sh; needs WORK (an empty folder of the test's own), README and
# RUNNER (the runner aflitters-sim to put on PATH).

skip_status=77

# Cannot run here: skipped with the reason, except in CI, where every package is installed and
# the test runs as root, so the same cause is a fault.
cannot_run() {
  if [ -n "${CI:-}" ]; then
    echo "FAILED (in CI the test must run): $*" >&2
    exit 1
  fi
  echo "SKIPPED: $*" >&2
  exit "$skip_status"
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin:/sbin command -v "$tool" \
      >/dev/null 2>&1 || cannot_run "$tool is not installed (scripts/install-deps installs it)"
  done
}

# The text of the README's code block that follows the first line matching the pattern.
readme_block() {
  awk -v pattern="$1" '
    found == 0 && $0 ~ pattern { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }
  ' "$README"
}

# Replaces every occurrence of a fixed string, and fails when there is none: a README that no
# longer says what the test shrinks must fail here rather than run the unshrunk recipe.
shrink() {
  local text=$1 from=$2 to=$3
  case $text in
    *"$from"*) printf '%s\n' "${text//"$from"/"$to"}" ;;
    *) fail "the README's recipe no longer contains '$from':"$'\n'"$text" ;;
  esac
}

# One free TCP port on the loopback, found by binding port 0; another test may take it before
# the daemon binds it, in which case the daemon fails to start and says so in its log.
free_port() {
  /usr/bin/python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The whole sweep in one process: the shard's command without --shard and --output.
one_process() {
  printf '%s\n' "$1" | sed -e 's/ --shard [^ ]*//' -e 's/ --output [^ ]*//'
}

# Compares the joined parts with the sweep run in one process, byte for byte.
compare_with_one_process() {
  local joined=$1 command=$2 rows
  (cd "$WORK" && eval "$(one_process "$command")") >"$WORK/one-process.csv" \
    || fail "the sweep in one process failed: $(one_process "$command")"
  rows=$(wc -l <"$WORK/one-process.csv")
  [ "$rows" -ge 3 ] || fail "the sweep in one process printed $rows lines"
  cmp "$joined" "$WORK/one-process.csv" \
    || fail "the joined parts differ from the sweep in one process:"$'\n'"$(diff "$joined" "$WORK/one-process.csv" | head -20)"
  echo "joined parts identical to the sweep in one process ($rows lines)"
}

# Waits up to $2 seconds for the command in $1 to succeed.
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; ++i)); do
    eval "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

pids_to_stop=()
stop_daemons() {
  local pid i
  for pid in "${pids_to_stop[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids_to_stop[@]}"; do
    for ((i = 0; i < 100; ++i)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  done
  pids_to_stop=()
}

# Reads a daemon's pid from its pid file and records it for stop_daemons.
record_pid() {
  local file=$1 what=$2
  wait_for "[ -s '$file' ]" 20 || fail "$what wrote no pid file $file"
  pids_to_stop+=("$(cat "$file")")
}

show_logs() {
  local log
  for log in "$WORK"/log/*; do
    [ -f "$log" ] || continue
    echo "--- $log (last lines)" >&2
    tail -n 25 "$log" >&2
  done
}

# Starts munged, slurmctld and slurmd for a one-node cluster; sets SLURM_CONF for the clients.
start_slurm_cluster() {
  [ "$(id -u)" -eq 0 ] || cannot_run "starting munged and slurmd needs root"
  need_tools munged mungekey slurmctld slurmd sbatch squeue scontrol
  PATH=$PATH:/usr/sbin:/sbin

  mkdir -p "$WORK"/{etc,log,spool/ctld,spool/d,run}
  chmod 700 "$WORK"/etc "$WORK"/run
  # The socket's path must fit a socket address (108 bytes): a deep build tree gets a short one.
  local run=$WORK/run
  if [ ${#run} -gt 80 ]; then
    run=$(mktemp -d /tmp/aflitters-munge.XXXXXX)
    rm_later+=("$run")
  fi
  socket=$run/munge.socket

  mungekey --create --keyfile="$WORK/etc/munge.key" --force >/dev/null \
    || cannot_run "mungekey could not make a key"
  munged --force --key-file="$WORK/etc/munge.key" --socket="$socket" \
    --pid-file="$run/munged.pid" --log-file="$WORK/log/munged.log" \
    --seed-file="$WORK/spool/munged.seed" 2>>"$WORK/log/munged.log" \
    || { show_logs; cannot_run "munged does not start here"; }
  record_pid "$run/munged.pid" munged

  local host ctld_port d_port node
  host=$(hostname -s)
  ctld_port=$(free_port)
  d_port=$(free_port)
  # The machine's own processors and memory, as slurmd finds them.
  node=$(slurmd -C | head -n 1 | sed 's/^NodeName=[^ ]*/NodeName=flitters/')
  export SLURM_CONF=$WORK/etc/slurm.conf
  # No cgroups in a container: processes are tracked by their parents, and tasks are bound to
  # their CPUs by affinity, so a task's runner sees exactly the CPUs it was given.
  cat >"$SLURM_CONF" <<EOF
ClusterName=flitters
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
StateSaveLocation=$WORK/spool/ctld
SlurmdSpoolDir=$WORK/spool/d
SlurmctldPidFile=$WORK/run/slurmctld.pid
SlurmdPidFile=$WORK/run/slurmd.pid
SlurmctldLogFile=$WORK/log/slurmctld.log
SlurmdLogFile=$WORK/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
SchedulerType=sched/backfill
MaxJobCount=100
$node NodeAddr=127.0.0.1 NodeHostname=$host State=UNKNOWN
PartitionName=flitters Nodes=flitters Default=YES MaxTime=10 State=UP
EOF
  slurmctld -i -f "$SLURM_CONF" 2>>"$WORK/log/slurmctld.log" \
    || { show_logs; cannot_run "slurmctld does not start here"; }
  record_pid "$WORK/run/slurmctld.pid" slurmctld
  slurmd -N flitters -f "$SLURM_CONF" 2>>"$WORK/log/slurmd.log" \
    || { show_logs; cannot_run "slurmd does not start here"; }
  record_pid "$WORK/run/slurmd.pid" slurmd

  if ! wait_for "sinfo -h -n flitters -o %T | grep -qx idle" 60; then
    show_logs
    cannot_run "the node did not come up idle: $(sinfo -h -N -o '%N %T %E' 2>&1)"
  fi
  echo "one-node Slurm cluster up: slurmctld on port $ctld_port, slurmd on port $d_port"
}

rm_later=()
cleanup() {
  local status=$?
  stop_daemons
  [ ${#rm_later[@]} -eq 0 ] || rm -rf "${rm_later[@]}"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
