# A one-node Slurm cluster of the test's own, sourced by the Slurm tests: munged,
# slurmctld and slurmd on 127.0.0.1, on free ports, with their configuration, key, munge
# socket, state, spool and logs in a fresh directory on tmpfs (on disk, slurmd took half a
# minute to start a step), where the tests also put their images. Nothing of a system
# Slurm or munge is read or disturbed: the clients find this cluster by SLURM_CONF, and
# all of them this munged by the socket that slurm.conf names. The daemons log to their
# standard error, kept in journaux/.
#
# Whatever ends the test (its end, a failure, a signal, even SIGKILL from ctest's time
# limit), every process the cluster started is stopped and the directory removed: the
# daemons, each slurmstepd and each job process carry a mark in their environment
# (SEPARER_PLANS_GRAPPE, given to the daemons and to every client call), by which they
# are found, and a watchdog outside the test's process tree sweeps them if the test dies
# without its trap.
#
# Usage: . grappe.sh; grappe_outils; grappe_demarrer
#   then $grappe is the directory, SLURM_CONF is exported, and:
#   client CMD...            a Slurm query, retried until it succeeds
#   essayer CHECK CMD...     a Slurm action, retried until it succeeds or CHECK holds
#   soumettre ARGS...        sbatch ARGS, retried without double submission; sets $job
#   attendre_que S WHAT CMD  until CMD succeeds; fails the test after S seconds
#   etats JOB                "TASK STATE EXITCODE RESTARTS" for each task of a job
#   job_fini JOB             every task of JOB ended for good


grappe_outils() {
  local outil
  for outil in munged munge slurmctld slurmd; do
    command -v "$outil" > /dev/null ||
      manque "$outil is not installed (Debian: apt-get install slurmctld slurmd slurm-client munge)"
  done
  for outil in sbatch srun squeue scontrol scancel sinfo; do
    command -v "$outil" > /dev/null || manque "$outil is not installed (Debian: apt-get install slurm-client)"
  done
  for outil in setsid timeout; do
    command -v "$outil" > /dev/null || manque "$outil is not installed (Debian: util-linux, coreutils)"
  done
  # slurmd starts the jobs as their users, and so must run as root.
  (($(id -u) == 0)) || manque "not root: slurmd must run as root"
  [[ $(stat -f -c %T /dev/shm 2> /dev/null) == tmpfs ]] ||
    manque "/dev/shm is not a tmpfs (the cluster's state and spool go there; on disk, steps start in tens of seconds)"
}

grappe=""
declare -A grappe_pids=()

# The waits are for conditions, never for a fixed time. Their limits are generous (on a
# loaded machine a client call alone has taken seconds), but each ends as soon as its
# condition holds.
attente_max=300

# grappe_balayer DIRECTORY: kills every process marked with the cluster of DIRECTORY
# (daemons, slurmstepd, jobs), frozen first so that none forks away, until none is left.
grappe_balayer() {
  local marque=SEPARER_PLANS_GRAPPE=$1 fichiers pids vides=0
  for _ in {1..100}; do
    mapfile -t fichiers < <(grep -lzxF -- "$marque" /proc/[0-9]*/environ 2> /dev/null)
    pids=("${fichiers[@]#/proc/}")
    pids=("${pids[@]%/environ}")
    if ((${#pids[@]} == 0)); then
      # Twice in a row: a process caught between fork and exec may have hidden once.
      ((++vides >= 2)) && return 0
    else
      vides=0
      kill -STOP "${pids[@]}" 2> /dev/null
      kill -KILL "${pids[@]}" 2> /dev/null
    fi
    sleep 0.1
  done
  echo "FAIL: processes of the cluster are still alive: ${pids[*]}"
  return 1
}

# grappe_arreter: stops the daemons, then kills whatever the cluster left running.
grappe_arreter() {
  local nom pid
  [[ -n $grappe ]] || return 0
  for nom in slurmd slurmctld munged; do
    pid=${grappe_pids[$nom]:-}
    [[ -n $pid ]] && kill -TERM "$pid" 2> /dev/null
  done
  for nom in slurmd slurmctld munged; do
    pid=${grappe_pids[$nom]:-}
    [[ -n $pid ]] || continue
    for _ in {1..100}; do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    unset "grappe_pids[$nom]"
  done
  grappe_balayer "$grappe"
}

# What the cluster says of itself, for a failure's message.
grappe_diagnostic() {
  local journal
  [[ -n $grappe && -e $grappe/slurm.conf ]] || return 0
  echo "--- cluster state"
  timeout 20 squeue -t all -o '%.14i %.10T %.20r %.8M %j' 2>&1
  timeout 20 scontrol show node localhost 2>&1 | grep -E 'State|Reason'
  for journal in "$grappe"/journaux/*.log; do
    echo "--- $(basename "$journal") (end)"
    grep -v -e 'pmix' -e 'MPI: Cannot create context' "$journal" | tail -n 25
  done
}

grappe_sortie() {
  local statut=$? pid
  trap - EXIT HUP INT TERM
  ((statut == 0 || statut == 77)) || grappe_diagnostic
  grappe_arreter || statut=1
  if [[ -n $grappe ]]; then
    pid=$(cat "$grappe/gardien.pid" 2> /dev/null)
    [[ -n $pid ]] && kill -TERM "$pid" 2> /dev/null
    rm -rf "$grappe"
  fi
  exit "$statut"
}
trap grappe_sortie EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The watchdog: in a session of its own, its parent gone at once (setsid -f), so that it
# is neither in the test's process group nor among its descendants, which ctest kills at
# its time limit. When the test process is gone (its pid and start time, not reused),
# it sweeps the cluster and removes the directory.
grappe_gardien() {
  local ligne champs
  read -r ligne < "/proc/$$/stat"
  ligne=${ligne##*) }
  read -ra champs <<< "$ligne"
  # shellcheck disable=SC2016
  setsid -f bash -c "$(declare -f grappe_balayer)"'
    echo "$$" > "$1/gardien.pid.tmp" && mv "$1/gardien.pid.tmp" "$1/gardien.pid"
    vivant() {
      local ligne champs
      read -r ligne < "/proc/$2/stat" 2> /dev/null || return 1
      ligne=${ligne##*) }
      read -ra champs <<< "$ligne"
      [[ ${champs[19]} == "$3" ]]
    }
    while vivant "$@"; do sleep 1; done
    grappe_balayer "$1" > /dev/null
    rm -rf "$1"' gardien "$grappe" "$$" "${champs[19]}" < /dev/null > /dev/null 2>&1
  attendre_que 60 "the watchdog to start" test -e "$grappe/gardien.pid"
}

# attendre_que SECONDS WHAT COMMAND...: until COMMAND succeeds, polled; after SECONDS,
# the test fails with WHAT.
attendre_que() {
  local secondes=$1 limite=$((SECONDS + $1)) quoi=$2
  shift 2
  until "$@"; do
    if ((SECONDS >= limite)); then
      echo "FAIL: waited ${secondes}s for $quoi"
      exit 1
    fi
    sleep 0.2
  done
}

# abandonner MESSAGE: the test fails, also from a command substitution's subshell, where
# exit would only end the subshell.
abandonner() {
  echo "FAIL: $1" >&2
  kill -TERM $$
  exit 1
}

# client CMD...: a Slurm client call that changes nothing, run until it succeeds (one
# squeue failed now and then under load), each try bounded in time; prints the output
# of the try that succeeded.
client() {
  local limite=$((SECONDS + attente_max)) sortie statut
  while :; do
    statut=0
    sortie=$(timeout -k 5 120 env "SEPARER_PLANS_GRAPPE=$grappe" "$@" 2> "$grappe/client.err") || statut=$?
    if ((statut == 0)); then
      [[ -z $sortie ]] || printf '%s\n' "$sortie"
      return 0
    fi
    if ((SECONDS >= limite)); then
      abandonner "$* failed for ${attente_max}s, last with status $statut: $(cat "$grappe/client.err")"
    fi
    echo "note: $1 failed with status $statut, tried again: $(head -c 300 "$grappe/client.err")" >&2
    sleep 1
  done
}

# essayer CHECK CMD...: a Slurm call that changes something, run until it succeeds or
# CHECK (a command) shows that it took effect: a try whose answer was lost may have
# worked, and the next one would then be refused.
essayer() {
  local verification=$1 limite=$((SECONDS + attente_max)) statut
  shift
  while :; do
    statut=0
    timeout -k 5 120 env "SEPARER_PLANS_GRAPPE=$grappe" "$@" 2> "$grappe/client.err" || statut=$?
    ((statut == 0)) && return 0
    eval "$verification" && return 0
    if ((SECONDS >= limite)); then
      abandonner "$* failed for ${attente_max}s, last with status $statut: $(cat "$grappe/client.err")"
    fi
    echo "note: $1 failed with status $statut, tried again: $(head -c 300 "$grappe/client.err")" >&2
    sleep 1
  done
}

# soumettre SBATCH_ARGS...: submits, sets job to the job id (of the array). Each
# submission has a name of its own, given by the environment so that the command is
# the one typed: after a failed try, a job of that name is the one submitted.
soumissions=0
soumettre() {
  local nom=lot-$$-$((++soumissions)) limite=$((SECONDS + attente_max)) sortie statut
  job=""
  while :; do
    statut=0
    sortie=$(SBATCH_JOB_NAME=$nom timeout -k 5 120 env "SEPARER_PLANS_GRAPPE=$grappe" \
      sbatch --parsable "$@" 2> "$grappe/client.err") || statut=$?
    if ((statut == 0)); then
      job=${sortie%%;*}
    else
      job=$(client squeue -h -t all -n "$nom" -o %F | sort -u)
    fi
    [[ $job =~ ^[0-9]+$ ]] && return 0
    if ((SECONDS >= limite)); then
      abandonner "sbatch $* failed for ${attente_max}s, last with status $statut: $(cat "$grappe/client.err")"
    fi
    echo "note: sbatch failed with status $statut, tried again: $(head -c 300 "$grappe/client.err")" >&2
    sleep 1
  done
}

# etats JOB: one line per task (or "-" for a job that is no array), sorted:
# TASK STATE EXITCODE RESTARTS.
etats() {
  local ligne tache etat code reprises
  client scontrol show job -o "$1" | while IFS= read -r ligne; do
    [[ $ligne =~ (^| )ArrayTaskId=([^ ]+) ]] && tache=${BASH_REMATCH[2]} || tache=-
    [[ $ligne =~ (^| )JobState=([^ ]+) ]] && etat=${BASH_REMATCH[2]} || etat='?'
    [[ $ligne =~ (^| )ExitCode=([^ ]+) ]] && code=${BASH_REMATCH[2]} || code='?'
    [[ $ligne =~ (^| )Restarts=([^ ]+) ]] && reprises=${BASH_REMATCH[2]} || reprises='?'
    printf '%s %s %s %s\n' "$tache" "$etat" "$code" "$reprises"
  done | sort -n
}
# termine STATE: a state a job does not leave (a requeued job is PENDING again).
termine() {
  case $1 in
    COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY | BOOT_FAIL | DEADLINE | PREEMPTED) return 0 ;;
  esac
  return 1
}
job_fini() {
  local tache etat
  while read -r tache etat _; do
    termine "$etat" || return 1
  done < <(etats "$1")
}
# tache_finie JOB_TASK: that task of an array ended for good.
tache_finie() {
  local etat
  etat=$(etats "$1")
  [[ -n $etat ]] && termine "$(cut -d' ' -f2 <<< "$etat")"
}
noeud_etat() { client sinfo -h -n localhost -o %T; }

# Free ports: random ones below the range the kernel hands out for outgoing connections
# (srun's and the clients'), tried again when a daemon finds its port taken.
ports_au_hasard() {
  local bas
  read -r bas _ < /proc/sys/net/ipv4/ip_local_port_range
  ((bas > 12000)) || bas=61000
  port_ctld=$((10000 + RANDOM % (bas - 10000)))
  port_d=$((10000 + RANDOM % (bas - 10000)))
  ((port_d != port_ctld)) || port_d=$((port_ctld + 1))
}

grappe_configurer() {
  # The time limit is checked every 30 s by slurmctld; KillWait and OverTimeLimit shorten
  # what comes after it. A requeued job waits cred_expire seconds before it starts again.
  # MinJobAge keeps ended jobs, so that their states can be read. ReturnToService=1 keeps
  # a node set down by hand down until it is resumed. The node has more CPUs than this
  # machine may (config_overrides): they are slots for tasks, not processors.
  cat > "$grappe/slurm.conf" <<EOF
ClusterName=essai
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$port_ctld
SlurmdPort=$port_d
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$grappe/munge/socket,cred_expire=20
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$grappe/etat
SlurmdSpoolDir=$grappe/spool
SlurmctldPidFile=$grappe/slurmctld.pid
SlurmdPidFile=$grappe/slurmd.pid
TmpFS=$grappe/tmp
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SlurmdParameters=config_overrides
MpiDefault=none
SwitchType=switch/none
MailProg=/bin/true
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
ReturnToService=1
KillWait=2
OverTimeLimit=0
MinJobAge=3600
MessageTimeout=60
BatchStartTimeout=120
NodeName=localhost NodeAddr=127.0.0.1 CPUs=32 RealMemory=1000 State=UNKNOWN
PartitionName=essai Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
}

# demon NAME COMMAND...: started in a session of its own, marked, its output logged.
demon() {
  local nom=$1
  shift
  env "SEPARER_PLANS_GRAPPE=$grappe" setsid "$@" >> "$grappe/journaux/$nom.log" 2>&1 < /dev/null &
  grappe_pids[$nom]=$!
}
vit() { kill -0 "${grappe_pids[$1]}" 2> /dev/null; }
# Conditions of the start: 0 ready, 1 not yet, 2 the daemon died or found its port taken.
# A call's short limit is for a port that another program holds, where it would hang:
# a call cut short is only tried again.
munge_pret() {
  vit munged || return 2
  munge -n -S "$grappe/munge/socket" > /dev/null 2>&1 || return 1
}
ctld_pret() {
  vit slurmctld || return 2
  port_pris slurmctld && return 2
  timeout 5 scontrol ping 2> /dev/null | grep -q 'is UP' || return 1
}
noeud_pret() {
  vit slurmd || return 2
  port_pris slurmd && return 2
  vit slurmctld || return 2
  [[ $(timeout 10 sinfo -h -n localhost -o %T 2> /dev/null) == idle ]] || return 1
}
# attendre_demarrage SECONDS COND: 0 ready, 2 died.
attendre_demarrage() {
  local limite=$((SECONDS + $1)) statut
  while :; do
    statut=0
    "$2" || statut=$?
    ((statut != 1)) && return "$statut"
    if ((SECONDS >= limite)); then
      echo "FAIL: the cluster did not start in $1 s ($2)"
      exit 1
    fi
    sleep 0.1
  done
}
port_pris() { grep -qs 'Address already in use' "$grappe/journaux/$1.log"; }
# Stops the daemons after a failed start, for another try on other ports.
arreter_slurm() {
  local nom
  for nom in slurmd slurmctld munged; do
    [[ -n ${grappe_pids[$nom]:-} ]] || continue
    kill -KILL "${grappe_pids[$nom]}" 2> /dev/null
    wait "${grappe_pids[$nom]}" 2> /dev/null
    unset "grappe_pids[$nom]"
  done
  grappe_balayer "$grappe" > /dev/null
}

grappe_demarrer() {
  # In /dev/shm itself, whatever TMPDIR or the clone's path: the munge socket and those
  # slurmd makes in its spool must fit in a socket address (108 bytes).
  grappe=$(mktemp -d /dev/shm/separer-plans-slurm.XXXXXX) || exit 1
  # munged wants every directory above its socket searchable by all.
  chmod 755 "$grappe"
  grappe_gardien
  mkdir "$grappe/munge" "$grappe/journaux" "$grappe/bin"
  head -c 1024 /dev/urandom > "$grappe/munge/cle"
  chmod 400 "$grappe/munge/cle"
  export SLURM_CONF=$grappe/slurm.conf
  for _ in {1..20}; do
    rm -rf "$grappe/etat" "$grappe/spool" "$grappe/tmp" "$grappe/munge/socket"*
    mkdir "$grappe/etat" "$grappe/spool" "$grappe/tmp"
    : > "$grappe/journaux/munged.log"
    demon munged munged -F --socket="$grappe/munge/socket" --key-file="$grappe/munge/cle" \
      --pid-file="$grappe/munge/munged.pid" --seed-file="$grappe/munge/graine" --log-file=/dev/null
    if ! attendre_demarrage "$attente_max" munge_pret; then
      echo "FAIL: munged does not start:"
      cat "$grappe/journaux/munged.log"
      exit 1
    fi
    ports_au_hasard
    grappe_configurer
    : > "$grappe/journaux/slurmctld.log"
    : > "$grappe/journaux/slurmd.log"
    demon slurmctld slurmctld -D -f "$SLURM_CONF"
    if ! attendre_demarrage "$attente_max" ctld_pret; then
      port_pris slurmctld && { arreter_slurm; continue; }
      echo "FAIL: slurmctld does not start:"
      tail -n 30 "$grappe/journaux/slurmctld.log"
      exit 1
    fi
    demon slurmd slurmd -D -N localhost -f "$SLURM_CONF"
    if ! attendre_demarrage "$attente_max" noeud_pret; then
      port_pris slurmd && { arreter_slurm; continue; }
      echo "FAIL: slurmd does not start, or the node is not idle:"
      tail -n 30 "$grappe/journaux/slurmd.log"
      exit 1
    fi
    return 0
  done
  echo "FAIL: no free ports for slurmctld and slurmd in 20 tries"
  exit 1
}
