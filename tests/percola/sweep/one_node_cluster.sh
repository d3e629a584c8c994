# A one-node Slurm cluster on this machine, for the tests: munged on a private
# socket and key, a controller and one node daemon on free ports, every file in
# one private folder. Sourced by a test script:
#   cluster_start DIR     starts it (returns non-zero with a message on failure)
#   cluster_stop          stops its daemons by their process ids
# After cluster_start, SLURM_CONF names its configuration, so sbatch, squeue
# and sacct talk to it and to nothing else.

CLUSTER_PIDS=()

cluster_fail() {
  echo "one-node cluster: $*" >&2
  local log
  for log in "$CLUSTER_DIR"/log/*.log; do
    [ -s "$log" ] || continue
    echo "--- $log (last lines)" >&2
    tail -n 15 "$log" >&2
  done
  return 1
}

# A TCP port nobody listens on, from a random start.
cluster_free_port() {
  local port tries=0
  while [ $tries -lt 200 ]; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    if ! ss -Htan 2>/dev/null | awk '{print $4}' | grep -q ":$port\$"; then
      echo "$port"
      return 0
    fi
    tries=$((tries + 1))
  done
  return 1
}

cluster_wait_for() {  # cluster_wait_for SECONDS COMMAND...
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

cluster_start() {  # cluster_start DIR
  CLUSTER_DIR=$1
  local tool
  for tool in munged mungekey slurmctld slurmd sbatch squeue sinfo scontrol ss; do
    command -v "$tool" >/dev/null || { echo "one-node cluster: '$tool' is not installed (slurm-wlm, munge; ./run installs them)" >&2; return 1; }
  done
  if [ "$(id -u)" -ne 0 ]; then
    echo "one-node cluster: the Slurm daemons must run as root (this is uid $(id -u))" >&2
    return 1
  fi
  mkdir -p "$CLUSTER_DIR"/{etc,munge,state,spool,log,run}
  chmod 700 "$CLUSTER_DIR"/munge
  local node ctl_port node_port cpus
  node=$(hostname -s)
  cpus=$(nproc)
  ctl_port=$(cluster_free_port) || { echo "one-node cluster: no free port" >&2; return 1; }
  node_port=$(cluster_free_port) || { echo "one-node cluster: no free port" >&2; return 1; }
  while [ "$node_port" = "$ctl_port" ]; do node_port=$(cluster_free_port); done

  mungekey --create --keyfile="$CLUSTER_DIR/munge/munge.key" --force >/dev/null 2>&1 ||
    { cluster_fail "mungekey could not make a key"; return 1; }
  chmod 600 "$CLUSTER_DIR/munge/munge.key"
  local socket="$CLUSTER_DIR/munge/munge.socket"
  munged --foreground --force --socket="$socket" --key-file="$CLUSTER_DIR/munge/munge.key" \
    --pid-file="$CLUSTER_DIR/run/munged.pid" --seed-file="$CLUSTER_DIR/munge/munged.seed" \
    --log-file="$CLUSTER_DIR/log/munged.log" >"$CLUSTER_DIR/log/munged.out" 2>&1 &
  CLUSTER_PIDS+=($!)
  cluster_wait_for 10 test -S "$socket" || { cluster_fail "munged did not start"; return 1; }

  cat >"$CLUSTER_DIR/etc/slurm.conf" <<CONF
ClusterName=pcporttest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctl_port
SlurmdPort=$node_port
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MaxArraySize=1001
StateSaveLocation=$CLUSTER_DIR/state
SlurmdSpoolDir=$CLUSTER_DIR/spool
SlurmctldPidFile=$CLUSTER_DIR/run/slurmctld.pid
SlurmdPidFile=$CLUSTER_DIR/run/slurmd.pid
SlurmctldLogFile=$CLUSTER_DIR/log/slurmctld.log
SlurmdLogFile=$CLUSTER_DIR/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$CLUSTER_DIR/etc/slurm.conf"

  slurmctld -D -i -f "$SLURM_CONF" >"$CLUSTER_DIR/log/slurmctld.out" 2>&1 &
  CLUSTER_PIDS+=($!)
  cluster_wait_for 20 scontrol ping || { cluster_fail "slurmctld did not answer"; return 1; }
  slurmd -D -N "$node" -f "$SLURM_CONF" >"$CLUSTER_DIR/log/slurmd.out" 2>&1 &
  CLUSTER_PIDS+=($!)
  cluster_wait_for 30 cluster_node_idle "$node" || { cluster_fail "the node did not come up"; return 1; }
  return 0
}

cluster_node_idle() {
  local state
  state=$(sinfo -h -n "$1" -o %T 2>/dev/null) || return 1
  [ "$state" = idle ] || [ "$state" = mixed ]
}

cluster_stop() {
  local i pid
  # Node daemon first, then controller, then munged: newest first.
  for ((i = ${#CLUSTER_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${CLUSTER_PIDS[$i]}
    kill -TERM "$pid" 2>/dev/null || continue
    local end=$((SECONDS + 10))
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  CLUSTER_PIDS=()
}
