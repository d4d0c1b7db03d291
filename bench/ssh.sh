#!/bin/bash
# Batches over ssh: images per second of the README's recipes, typed as printed, their
# one host an sshd of the bench's own on 127.0.0.1, against the same batch converted
# here by the runner alone with the same number of jobs, in one series of paired runs
# (bench/paires.sh) on IMAGES images of SIDE x SIDE, their results removed before each:
#   local                find ... -print0 | lot-plans -j JOBS -a - SIDE SIDE
#   sans-partage         the recipe for machines sharing no directory: the host check,
#                        lot-plans -p, parallel running envoi.sh, each job one session
#                        carrying its images there in a tar stream, lot-plans -j 1 -k
#                        there and the results back in the same stream; the last run
#   partage              the recipe for machines sharing the directory: the host
#                        check, parallel over this machine and the host, lot-plans
#                        -j 1 in each job, the last run
#   chez-eux             the recipe for hosts that hold their own images (parallel
#                        --nonall, nothing sent), here the host converting the batch
#                        in place
#   une-machine          find ... -print0 | lot-plans -a - SIDE SIDE: every processor
#   connexions           sans-partage without connection sharing: each session a login
# JOBS is what the recipes' host check gives the host: its processors, at most 10. For
# comparison, the recipe this one replaced, par-fichier (parallel sending each image
# with --transferfile and bringing its depot back with --return and --cleanup), and
# three variants of it:
#   sans-nettoyage       without --cleanup
#   sans-connexion       without connection sharing
#   inverse              one job at a time per host, lot-plans -k converting with all
#                        the host's processors
# and, not recipes, par-tache: jobs of 30 images that each send theirs in one rsync
# and bring the depots back in one; plancher, the floor: one session carrying every
# image there and every depot back. Then where the time goes: the cost of one ssh
# session and of one rsync over the shared connection, each recipe on a batch already
# complete (what it costs whatever the batch), and the ssh sessions it opens per
# image. The default series of 3 pairs on 300 images takes about 3 minutes.
#
# Usage: bench/ssh.sh BUILD_DIR [RUNS] [IMAGES] [SIDE] [FORMS] [PER_JOB] [REFERENCE]
#   RUNS pairs (default 3), IMAGES (default 300) of SIDE x SIDE (default 64), FORMS the
#   forms timed against the local run (default "sans-partage partage chez-eux
#   une-machine plancher par-fichier"; also connexions sans-nettoyage sans-connexion
#   inverse par-tache), PER_JOB the images of a job of the no-shared-directory recipe (its -N,
#   default the printed 30), REFERENCE the form every other is paired against (default
#   the local run; plancher for the floor). Work files go to a fresh directory under
#   ${TMPDIR:-/dev/shm}, a tmpfs on Linux, the host's scratch directory (its TMPDIR)
#   too. Runs as root (sshd needs its privilege-separation directory /run/sshd). Needs
#   openssh-server, openssh-client, rsync, GNU parallel, GNU tar, coreutils, findutils
#   and awk.
set -euo pipefail

construction=$(realpath "$1")
paires=${2:-3}
images=${3:-300}
cote=${4:-64}
formes=${5:-sans-partage partage chez-eux une-machine plancher par-fichier}
par_job=${6:-30}
reference=${7:-}
ici=$(dirname "$(realpath "$0")")
sshd=/usr/sbin/sshd
travail=$(mktemp -d "${TMPDIR:-/dev/shm}/separer-plans-ssh.XXXXXX")
pid_sshd=""
finir() {
  # The shared connections end with their server.
  if [[ -n $pid_sshd ]]; then kill "$pid_sshd"; fi
  rm -rf "$travail"
}
trap finir EXIT
cd "$travail"

# The commands, by name, on both sides. ssh reads the bench's client configuration (the
# host name "distant", its port and key), as a user's ~/.ssh/config would be read, and
# counts its runs: one per session.
mkdir -p bin maison h/.ssh tmp-distant
ln -s "$construction/separer-plans" bin/separer-plans
ln -s "$construction/lot-plans" bin/lot-plans
printf '#!/bin/sh\nprintf . >> %q\nexec %q -F %q "$@"\n' "$travail/sessions" "$(command -v ssh)" \
  "$travail/ssh_config" > bin/ssh
chmod +x bin/ssh
export PATH=$travail/bin:$PATH
# A short home: the socket path of a shared connection is limited to 107 bytes.
export HOME=$travail/h

# The host: its sessions get their own PATH, home, where they start (no startup file of
# the real account is read), and scratch directory. MaxSessions is the default, 10.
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
PasswordAuthentication no
KbdInteractiveAuthentication no
SetEnv PATH=$travail/bin:/usr/bin:/bin HOME=$travail/maison TMPDIR=$travail/tmp-distant
ForceCommand cd "\$HOME" && eval "\$SSH_ORIGINAL_COMMAND"
EOF
  : > sshd.log
  "$sshd" -D -e -f sshd_config 2>> sshd.log &
  pid_sshd=$!
  for _ in {1..1200}; do
    grep -qF "Server listening on 127.0.0.1 port $port." sshd.log && break 2
    kill -0 "$pid_sshd" 2> /dev/null || break
    sleep 0.05
  done
  kill "$pid_sshd" 2> /dev/null || true
  pid_sshd=""
done
[[ -n $pid_sshd ]] || { cat sshd.log; exit 1; }
cat > ssh_config <<EOF
Host distant
  HostName 127.0.0.1
  Port $port
  IdentityFile $travail/cle
  IdentitiesOnly yes
  StrictHostKeyChecking accept-new
  UserKnownHostsFile $travail/known_hosts
  GlobalKnownHostsFile /dev/null
  LogLevel ERROR
EOF
ssh -o BatchMode=yes distant true

# The recipes as the README prints them (examples/ssh, which the tests hold to the
# README), for SIDE x SIDE on host "distant"; the
# no-shared-directory one with PER_JOB images a job.
exemples=$ici/../examples/ssh
recette() {  # recette FILE: the recipe on standard input, its dimensions and host set
  sed -e "s/640 480/$cote $cote/g" -e "s/host1 host2/distant/" -e "s/host1,host2/distant/" \
    -e "s/-N 30 /-N $par_job /" > "$1"
}
cp "$exemples/debut.sh" debut.sh
cat debut.sh "$exemples/sans-partage.sh" | recette sans-partage.sh
recette envoi.sh < "$exemples/envoi.sh"
cat debut.sh "$exemples/partage.sh" | recette partage.sh
# Here the host holds the batch in this very directory, at the same path.
{ cat debut.sh; cat <<'EOF'; } | sed "s|/data/images|$travail/lot|" | recette chez-eux.sh
parallel --nonall --tag -S "$(vivants host1 host2)" 'cd /data/images &&
  find . -name "*.lot" -prune -o -type f -name "*.pic" -print0 | lot-plans -a - 640 480'
EOF
recette une-machine.sh <<'EOF'
find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | lot-plans -a - 640 480
EOF
# The recipe without a shared directory, each session a login of its own (no connection
# sharing): for large images, where one connection's cipher is the limit.
sed 's/-o ControlMaster=auto -o ControlPath=${HOME}\/.ssh\/lp-%C -o ControlPersist=60 //' \
  sans-partage.sh > connexions.sh
! grep -q Control connexions.sh
# The recipe that sent each image with its own rsync, as printed before, and its
# variants: without --cleanup; without connection sharing; one job at a time per host,
# its lot-plans using all the host's processors.
recette par-fichier.sh <<'EOF'
export PARALLEL_SSH='ssh -o ControlMaster=auto -o ControlPath=${HOME}/.ssh/lp-%C -o ControlPersist=60 -o BatchMode=yes -o ConnectTimeout=10 -o ServerAliveInterval=10'
hotes=$(parallel --nonall --timeout 30 -S host1,host2 \
  'n=$(nproc); [ "$n" -le 10 ] || n=10; echo "$n/$PARALLEL_SSHLOGIN"' | paste -sd, -)
find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 |
  lot-plans -p -a - 640 480 |
  RSYNC_OLD_ARGS=1 parallel -0 -S "$hotes" -N 10 --workdir ... \
    --rsync-opts '-rlDR --delay-updates' --transferfile {}.pic --return {}.lot --cleanup \
    lot-plans -j 1 -k 640 480 {} 2> lot-plans-ssh.err ||
  echo "lot-plans: parallel ended with status $? (its errors: lot-plans-ssh.err); what is left is converted here" >&2
find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | lot-plans -a - 640 480
EOF
sed 's/ --cleanup//' par-fichier.sh > sans-nettoyage.sh
sed 's/-o ControlMaster=auto -o ControlPath=${HOME}\/.ssh\/lp-%C -o ControlPersist=60 //' \
  par-fichier.sh > sans-connexion.sh
sed -e 's#n=$(nproc); \[ "$n" -le 10 \] || n=10; echo "$n/#echo "1/#' -e 's/lot-plans -j 1 -k/lot-plans -k/' \
  par-fichier.sh > inverse.sh
grep -q 'echo "1/' inverse.sh && ! grep -q -- '--cleanup' sans-nettoyage.sh && ! grep -q Control sans-connexion.sh
grep -q -- "-N $par_job " sans-partage.sh && grep -q "$travail/lot" chez-eux.sh

# Not a recipe, for comparison: each job of 30 images sends them in one rsync, converts
# them over one ssh, brings their depots back in one rsync and removes its directory
# over one more; one host, named, no host check.
cat > par-tache.sh <<EOF
ssh -o ControlMaster=auto -o ControlPath=\${HOME}/.ssh/lp-%C -o ControlPersist=60 -o BatchMode=yes distant true
find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | lot-plans -p -a - $cote $cote |
  parallel -0 -j \$(ssh distant 'n=\$(nproc); [ "\$n" -le 10 ] || n=10; echo "\$n"') -N 30 bash ../tache.sh {} 2> lot-plans-ssh.err
find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | lot-plans -a - $cote $cote
EOF
cat > tache.sh <<EOF
s='ssh -o ControlMaster=auto -o ControlPath=\${HOME}/.ssh/lp-%C -o ControlPersist=60 -o BatchMode=yes'
d=.lot-plans/\$\$
printf '%s.pic\\0' "\$@" | rsync -0 -rlR --files-from=- -e "\$s" --rsync-path="mkdir -p \$d && rsync" ./ "distant:\$d/" &&
  printf '%s\\0' "\$@" | \$s distant "cd \$d && lot-plans -j 1 -k -a - $cote $cote"
printf '%s.lot\\0' "\$@" | rsync -0 -rlR --delay-updates --files-from=- -e "\$s" "distant:\$d/" ./
\$s distant "rm -rf \$d"
EOF

# The host's job count, as the host check gives it.
taches=$(ssh distant 'n=$(nproc); [ "$n" -le 10 ] || n=10; echo "$n"')

# The floor: what no way of sending a batch to a host that shares no directory can
# skip, in one session over the shared connection (opened first, as the recipes' host
# check opens it): every image there in one tar stream, converted there with the
# host's job count, the depots back in the same session, the last run here placing them.
cat > plancher.sh <<EOF
s='ssh -o ControlMaster=auto -o ControlPath=\${HOME}/.ssh/lp-%C -o ControlPersist=60 -o BatchMode=yes'
\$s distant true
find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | lot-plans -p -a - $cote $cote |
  sed -z 's/\$/.pic/' | tar -c --null -T - |
  \$s distant 'd=\$(mktemp -d) && cd "\$d" && tar -x &&
    find . -name "*.pic" -print0 | lot-plans -j $taches -k -a - $cote $cote > /dev/null 2>&1
    tar -c ./*.lot; cd / && rm -rf "\$d"' | tar -x
find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | lot-plans -a - $cote $cote
EOF

# The batch: images of random bytes.
mkdir lot
head -c $((images * 3 * cote * cote)) /dev/urandom |
  split -b $((3 * cote * cote)) -d -a 5 --additional-suffix=.pic - lot/image-
cp envoi.sh lot/
cd lot
# Before each run: the run before it, if any, left the batch complete (every report,
# no depot); then its results are removed.
cat > ../vider.sh <<EOF
set -e
if compgen -G '*.log' > /dev/null; then
  n=\$(find . -name '*.log' | wc -l)
  if ((n != $images)) || compgen -G '*.lot' > /dev/null; then
    echo "a run left \$n reports of $images, or depots:" >&2
    cat lot-plans-ssh.err >&2 2> /dev/null || true
    exit 1
  fi
fi
rm -rf ./*.lot ./*.log ./*.[rvb] lot-plans-ssh.err
EOF
trouver="find . -name '*.lot' -prune -o -type f -name '*.pic' -print0"
local_="$trouver | lot-plans -j $taches -a - $cote $cote 2> /dev/null"

echo "== $images images of $cote x $cote, $taches jobs on the host and here, $paires pairs, load $(cut -d' ' -f1-3 /proc/loadavg)"
commandes=()
for forme in $formes; do commandes+=("bash ../$forme.sh 2> /dev/null"); done
[[ -z $reference ]] && premiere=$local_ || premiere="bash ../$reference.sh 2> /dev/null"
"$ici/paires.sh" "$paires" "bash ../vider.sh" "$premiere" "${commandes[@]}" |
  awk -v n="$images" -v r="${reference:-local}" 'NR == 1 { printf "images/s  %-13s %s\n", "x " r " rate", $0; next }
    { printf "%-9.1f %-13.3f %s\n", n / $4, 1 / $1, $0 }'

# What a recipe costs whatever the batch: run on the batch complete (median of 5).
mediane() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
duree() { local debut=$EPOCHREALTIME; bash "$1" > /dev/null 2>&1; awk -v a="$debut" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }'; }
bash ../vider.sh
eval "$local_"
# One session over the shared connection, one rsync of an image over it (median of 21).
fois() { local debut=$EPOCHREALTIME; "$@" > /dev/null; awk -v a="$debut" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }'; }
s='ssh -o ControlMaster=auto -o ControlPath=${HOME}/.ssh/lp-%C -o ControlPersist=60 -o BatchMode=yes'
$s distant true
echo "a session: $(for _ in {1..21}; do fois $s distant true; done | mediane) s," \
  "an rsync: $(for _ in {1..21}; do fois rsync --protocol 30 -rlDR -e "$s" ./image-00000.pic distant:seul/; done | mediane) s"
$s distant rm -rf seul
# One session carrying 1 GiB one way: the link's rate, for the arithmetic of when to
# distribute (bytes per second over the pixels' 3 + 3 + 8.3 bytes each way and back).
debit=$(fois sh -c "head -c 1073741824 /dev/zero | $s distant 'cat > /dev/null'")
echo "one session carries $(awk -v t="$debit" 'BEGIN { printf "%.0f", 1024 / t }') MiB/s"
# The recipes timed in this series: on the batch complete, and their sessions per image.
mesurees=()
for forme in sans-partage partage par-fichier sans-nettoyage; do
  [[ " $formes " != *" $forme "* ]] || mesurees+=("$forme")
done
for forme in "${mesurees[@]}"; do
  echo "$forme, on the batch complete: $(for _ in {1..5}; do duree "../$forme.sh"; done | mediane) s"
done
{ cat ../debut.sh; echo 'vivants distant'; } > ../verification.sh
echo "of which the host check: $(for _ in {1..5}; do duree ../verification.sh; done | mediane) s"
for forme in "${mesurees[@]}"; do
  bash ../vider.sh
  : > ../sessions
  bash "../$forme.sh" > /dev/null 2>&1
  echo "$forme: $(awk -v s="$(wc -c < ../sessions)" -v n="$images" 'BEGIN { printf "%.3f", s / n }') ssh sessions per image"
done
bash ../vider.sh
