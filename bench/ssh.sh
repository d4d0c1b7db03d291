#!/bin/bash
# Batches over ssh: images per second for 1,000 images of 256 x 256 converted by
# lot-plans through GNU parallel, every job run over ssh on this machine, against the
# same batch run locally with the same job count. Each remote call packs many images
# (-X) and the one ssh connection is kept open (ControlMaster), so the cost of ssh is
# paid once per job, not once per image. Figures, medians of paired runs:
#   local               find ... | parallel -0 -X -j JOBS lot-plans 256 256 {.}
#   shared directory    the same with -S HOST --workdir . (every job over ssh)
#   no shared directory lot-plans -p, then -S HOST --workdir ... --transferfile
#                       --return --cleanup lot-plans -k, then the local run that puts
#                       the results in place (each image and depot goes through rsync)
# The second machine is an sshd of the bench's own on a free port of 127.0.0.1, with
# throwaway keys, run as root (it needs its privilege-separation directory /run/sshd).
#
# Usage: bench/ssh.sh SEPARER_PLANS LOT_PLANS [JOBS] [RUNS]
#   JOBS  jobs at once, on either side (default: 8; over one ssh connection sshd serves
#         10 sessions at once, MaxSessions, beyond which each command connects anew)
#   RUNS  paired runs per figure (default: 3)
# Work files (about 1 GB) go to a fresh directory under ${TMPDIR:-/tmp}. Needs
# openssh-server, openssh-client, rsync, GNU parallel, coreutils, findutils and awk.
set -euo pipefail

separer=$(realpath "$1")
lot=$(realpath "$2")
taches=${3:-8}
paires=${4:-3}
sshd=/usr/sbin/sshd
travail=$(mktemp -d "${TMPDIR:-/tmp}/separer-plans-ssh.XXXXXX")
pid_sshd=""
finir() {
  if [[ -S $travail/cm ]]; then ssh -F "$travail/ssh_config" -O exit distant 2> /dev/null; fi
  if [[ -n $pid_sshd ]]; then kill "$pid_sshd"; fi
  rm -rf "$travail"
}
trap finir EXIT
cd "$travail"
TIMEFORMAT=%R

# The commands, by name, on both sides.
mkdir bin maison
ln -s "$separer" bin/separer-plans
ln -s "$lot" bin/lot-plans
export PATH=$travail/bin:$PATH
export HOME=$travail/maison

# The second machine: its sessions get their own PATH and home, where they start (no
# startup file of the real account is read).
mkdir -p /run/sshd
ssh-keygen -q -t ed25519 -N '' -f cle-hote
ssh-keygen -q -t ed25519 -N '' -f cle
cp cle.pub autorisees
for _ in {1..30}; do
  port=$((20000 + RANDOM % 40000))
  cat > sshd_config <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $travail/cle-hote
AuthorizedKeysFile $travail/autorisees
PidFile $travail/sshd.pid
UsePAM no
StrictModes no
SetEnv PATH=$travail/bin:/usr/bin:/bin HOME=$travail/maison
ForceCommand cd "\$HOME" && eval "\$SSH_ORIGINAL_COMMAND"
EOF
  "$sshd" -D -e -f sshd_config 2> sshd.log &
  pid_sshd=$!
  for _ in {1..200}; do
    grep -q "Server listening" sshd.log && break 2
    kill -0 "$pid_sshd" 2> /dev/null || break
    sleep 0.05
  done
  pid_sshd=""
done
[[ -n $pid_sshd ]] || { cat sshd.log; exit 1; }
cat > ssh_config <<EOF
Host distant
  HostName 127.0.0.1
  Port $port
  IdentityFile $travail/cle
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking accept-new
  UserKnownHostsFile $travail/known_hosts
  ControlMaster auto
  ControlPath $travail/cm
  ControlPersist 600
  LogLevel ERROR
EOF
export PARALLEL_SSH="ssh -F $travail/ssh_config"
ssh -F ssh_config distant true

# 1,000 images of random bytes.
mkdir lot
head -c $((1000 * 3 * 256 * 256)) /dev/urandom |
  split -b $((3 * 256 * 256)) -d -a 4 --additional-suffix=.pic - lot/image-
cd lot

vider() { find . -mindepth 1 ! -name '*.pic' -delete; }
images() { find . -type f -name '*.pic' -print0; }
local_() { images | parallel -0 -X -j "$taches" lot-plans 256 256 {.}; }
partage() { images | parallel -0 -X -j "$taches" -S distant --workdir . lot-plans 256 256 {.}; }
# Each image sent adds its rsync commands to the job's own command line: -N bounds it
# (125 images to a job exceed the 128 KiB a single argument may hold).
envoi() {
  images | parallel -0 -X lot-plans -p 256 256 {.} |
    RSYNC_OLD_ARGS=1 parallel -0 -X -N 25 -j "$taches" -S distant --workdir ... \
      --rsync-opts "-rlDzR --delay-updates" \
      --transferfile {}.pic --return {}.lot --cleanup lot-plans -k 256 256 {}
}
# All came back: nothing is left to convert.
revenues() { [[ -z $(images | parallel -0 -X lot-plans -n 256 256 {.} | tr -d '\0') ]]; }
# duree COMMAND: seconds taken.
duree() { { time "$1" > /dev/null 2> "$travail/erreurs"; } 2>&1 || { cat "$travail/erreurs"; exit 1; }; }
# chrono COMMAND...: seconds taken by the commands, run in turn on an empty batch, after
# checking that the batch is then complete.
chrono() {
  local total=0 secondes commande
  vider
  for commande; do
    if [[ $commande == revenues ]]; then
      revenues || { echo "not every image came back:"; cat "$travail/erreurs"; exit 1; }
      continue
    fi
    secondes=$(duree "$commande")
    total=$(awk -v a="$total" -v b="$secondes" 'BEGIN { print a + b }')
  done
  (($(find . -name '*.log' | wc -l) == 1000)) || { echo "$*: the batch is not complete"; exit 1; }
  echo "$total"
}
mediane() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "1000 images of 256 x 256, $taches jobs, $paires paired runs"
: > "$travail/mesures"
# Each run takes the three forms in another order, so that none always comes first.
formes=("local_" "partage" "envoi revenues local_")
for ((i = 0; i < paires; i++)); do
  mesures=()
  for ((j = 0; j < 3; j++)); do
    k=$(((i + j) % 3))
    # shellcheck disable=SC2086
    mesures[k]=$(chrono ${formes[k]})
  done
  echo "${mesures[*]}" >> "$travail/mesures"
  echo "run $((i + 1)): local ${mesures[0]} s, shared directory ${mesures[1]} s, no shared directory ${mesures[2]} s"
done
colonne() { awk -v c="$1" '{ print $c }' "$travail/mesures" | mediane; }
rapport() { awk -v c="$1" '{ print $1 / $c }' "$travail/mesures" | mediane; }
printf 'local               %7.1f images/s\n' "$(awk -v t="$(colonne 1)" 'BEGIN { print 1000 / t }')"
printf 'shared directory    %7.1f images/s  (%.2fx local, median of the paired ratios)\n' \
  "$(awk -v t="$(colonne 2)" 'BEGIN { print 1000 / t }')" "$(rapport 2)"
printf 'no shared directory %7.1f images/s  (%.2fx local, median of the paired ratios)\n' \
  "$(awk -v t="$(colonne 3)" 'BEGIN { print 1000 / t }')" "$(rapport 3)"
