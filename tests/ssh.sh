#!/bin/bash
# lot-plans on several machines, the others reached over real ssh: an sshd of its own on
# a free port of 127.0.0.1, with a throwaway host key and user key, serves a "remote
# machine" whose PATH and home are its own, and a second host name points at a port
# where nothing listens (a host dead from the start). GNU parallel runs the README's
# recipes, typed as printed (only the dimensions and the host list are the test's):
#   (a) shared directory: the machines work in the same directory;
#   (b) no shared directory: each image is sent, converted there into NAME.lot, sent
#       back, and put in place here without replacing a name;
# each ends with the runner itself converting here whatever the hosts left, so that
# its status is the runner's own. One batch holds names with a space, a quote, a '$'
# and a line feed, and an image whose red plane was there before (it fails as it would
# locally, its plane kept); it runs in both forms with the host alive, with the other
# host dead from the start, and with every host dead. Then the remote host dies in the
# middle of a batch (its sshd and sessions killed), and while a result comes back: the
# same single run completes the batch and loses nothing. Every plane, report and status
# is checked, the directories are compared with the same batch run on one machine, and
# a dead host costs a few lines of errors, not one per file.
# Usage: ssh.sh SEPARER_PLANS REUNIR_PLANS LOT_PLANS [EMULATOR ARGS...]
# Status 77 (skipped) when openssh-server, openssh-client, rsync or GNU parallel is
# missing, or sshd cannot run here; under CI (CI set in the environment) that fails.
set -uo pipefail

# shellcheck source=motifs.sh
. "$(dirname "$(realpath "$0")")/motifs.sh"
sshd=/usr/sbin/sshd
[[ -x $sshd ]] || manque "sshd is not installed (Debian: apt-get install openssh-server)"
for outil in ssh ssh-keygen rsync timeout; do
  command -v "$outil" > /dev/null || manque "$outil is not installed (Debian: openssh-client, rsync)"
done
parallel --version 2>/dev/null | grep -q "GNU parallel" ||
  manque "GNU parallel is not installed (Debian: apt-get install parallel)"
# sshd's privilege-separation directory, which it insists on even when not root.
if [[ ! -d /run/sshd ]] && ! mkdir -m 755 /run/sshd 2> /dev/null; then
  manque "/run/sshd is missing and cannot be made (sshd needs it; run as root)"
fi

separer=$(realpath "$1")
reunir=$(realpath "$2")
lot=$(realpath "$3")
shift 3
emulateur=("$@")
separer_direct=(limite "${emulateur[@]}" "$separer")

tmp=$(mktemp -d)
pid_sshd=""
finir() {
  [[ -n $pid_sshd ]] && tuer_hote
  rm -rf "$tmp"
}
trap finir EXIT
cd "$tmp" || exit 1

# Every program run has a time limit: a hang fails the test, not the suite. Under an
# emulator every conversion is tens of times slower, and the limits with it.
((${#emulateur[@]})) && lent=10 || lent=1
limite() { timeout -k 5 $((60 * lent)) "$@"; }

# The commands, called by name by the recipes. The remote machine has its own copies; its
# separer-plans blocks (report held in a pipe, planes half made) while $tmp/bloquer
# exists, on every image or on the one it names, to be killed there. Each conversion is
# journaled: its directory, then its base name, each followed by a NUL byte. Here, the
# runner given its names on standard input (the recipes' last command) first writes to
# $tmp/restes what it is about to convert (-n): what the hosts left.
emballer() {  # emballer DIRECTORY JOURNAL BLOCKING
  local dossier=$1 journal=$2 bloquant=$3 nom programme lancer
  mkdir -p "$dossier"
  for nom in separer-plans reunir-plans lot-plans; do
    case $nom in
      separer-plans) programme=$separer ;;
      reunir-plans) programme=$reunir ;;
      lot-plans) programme=$lot ;;
    esac
    lancer=$(printf '%q ' "${emulateur[@]}" "$programme")
    {
      echo '#!/bin/bash'
      # The record in one write (env's printf writes it at exit): bash's own printf
      # writes at each line feed, and records of conversions at once would mix.
      [[ $nom == lot-plans ]] || printf 'env printf "%%s\\0%%s\\0" "$PWD" "$1" >> %q\n' "$journal"
      if [[ $nom == lot-plans && $bloquant == non ]]; then
        printf 'if [[ $1 == -a && $2 == - ]]; then\n'
        printf '  cat > %q || exit 2\n' "$tmp/liste"
        printf '  %s-n -a %q "${@:3}" > %q 2> /dev/null\n' "$lancer" "$tmp/liste" "$tmp/restes"
        printf '  exec %s-a %q "${@:3}"\nfi\n' "$lancer" "$tmp/liste"
      fi
      if [[ $nom == separer-plans && $bloquant == oui ]]; then
        printf 'if [[ -e %q && ( ! -s %q || $(< %q) == "$1" ) ]]; then\n' \
          "$tmp/bloquer" "$tmp/bloquer" "$tmp/bloquer"
        printf '  : > %q\n' "$tmp/bloque"
        printf '  %s"$@" | { sleep %d; cat; }\n' "$lancer" $((50 * lent))
        printf '  exit "${PIPESTATUS[0]}"\nfi\n'
      fi
      printf 'exec %s"$@"\n' "$lancer"
    } > "$dossier/$nom"
    chmod +x "$dossier/$nom"
  done
}
emballer "$tmp/bin-local" "$tmp/local.journal" non
emballer "$tmp/bin-distant" "$tmp/distant.journal" oui
# The remote's rsync, when it sends results back while $tmp/lent exists, sends slowly.
printf '#!/bin/bash\nif [[ -e %q && " $* " == *" --sender "* ]]; then\n  exec %q --bwlimit=16 "$@"\nfi\nexec %q "$@"\n' \
  "$tmp/lent" "$(command -v rsync)" "$(command -v rsync)" > "$tmp/bin-distant/rsync"
chmod +x "$tmp/bin-distant/rsync"
# ssh, as the recipes and rsync call it, reads the test's client configuration (host
# names, port, keys): a user's would be in ~/.ssh/config, which ssh finds through the
# account, not through HOME.
printf '#!/bin/sh\nexec %q -F %q "$@"\n' "$(command -v ssh)" "$tmp/ssh_config" > "$tmp/bin-local/ssh"
chmod +x "$tmp/bin-local/ssh"
export PATH=$tmp/bin-local:$PATH
# parallel keeps files in the home, and ssh the sockets of the recipes' shared
# connections: this one, not the user's.
mkdir -p "$tmp/accueil/.ssh"
export HOME=$tmp/accueil

# The remote machine. SetEnv gives its sessions their PATH and HOME, and ForceCommand
# starts them in that home: no startup file of the real account is read (none can
# change PATH, or cost a quarter of a second per command), and parallel's per-job work
# directories (--workdir ...) land in this temporary directory. Its MaxSessions is the
# default (10), as on most servers. "mort" is a port where nothing listens.
ssh-keygen -q -t ed25519 -N '' -C hote -f "$tmp/cle-hote" || exit 1
ssh-keygen -q -t ed25519 -N '' -C client -f "$tmp/cle" || exit 1
cp "$tmp/cle.pub" "$tmp/autorisees"
mkdir "$tmp/maison"
ecoute() { (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null; }
for _ in {1..30}; do
  port_mort=$((20000 + RANDOM % 40000))
  ecoute "$port_mort" || break
done
demarrer_hote() {  # on a free port: tries random ones until sshd listens
  for _ in {1..30}; do
    port=$((20000 + RANDOM % 40000))
    ((port != port_mort)) || continue
    cat > "$tmp/sshd_config" <<EOC
Port $port
ListenAddress 127.0.0.1
HostKey $tmp/cle-hote
AuthorizedKeysFile $tmp/autorisees
PidFile $tmp/sshd.pid
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
SetEnv PATH=$tmp/bin-distant:/usr/bin:/bin HOME=$tmp/maison
ForceCommand cd "\$HOME" && eval "\$SSH_ORIGINAL_COMMAND"
EOC
    # Emptied here, not by the child's redirection, which may run only after the first
    # look: a restart would then see the line of the sshd before it.
    : > "$tmp/sshd.log"
    "$sshd" -D -e -f "$tmp/sshd_config" 2>> "$tmp/sshd.log" &
    pid_sshd=$!
    # Listening within a minute, on a loaded machine.
    for _ in {1..1200}; do
      grep -qF "Server listening on 127.0.0.1 port $port." "$tmp/sshd.log" && break 2
      kill -0 "$pid_sshd" 2> /dev/null || break
      sleep 0.05
    done
    kill "$pid_sshd" 2> /dev/null
    wait "$pid_sshd" 2> /dev/null
    pid_sshd=""
  done
  if [[ -z $pid_sshd ]]; then
    echo "FAIL: sshd does not start:"
    cat "$tmp/sshd.log"
    exit 1
  fi
  # No connection sharing here: the recipes bring their own.
  cat > "$tmp/ssh_config" <<EOC
Host distant mort
  HostName 127.0.0.1
  User $(id -un)
  IdentityFile $tmp/cle
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking accept-new
  UserKnownHostsFile $tmp/known_hosts
  GlobalKnownHostsFile /dev/null
  LogLevel ERROR
Host distant
  Port $port
Host mort
  Port $port_mort
EOC
  limite ssh distant true || { echo "FAIL: ssh does not connect"; exit 1; }
}
# The host dies: its sshd and every process under it (the sessions and the jobs they
# run), frozen first so that none escapes, then killed at once.
tuer_hote() {
  local -A arbre=([$pid_sshd]=1)
  local avant=0 stat ligne champs
  while ((${#arbre[@]} != avant)); do
    avant=${#arbre[@]}
    kill -STOP "${!arbre[@]}" 2> /dev/null
    # The parent is the second field after the command name, which ends with ")".
    for stat in /proc/[0-9]*/stat; do
      read -r ligne 2> /dev/null < "$stat" || continue
      read -ra champs <<< "${ligne##*) }"
      [[ -n ${arbre[${champs[1]}]:-} ]] && arbre[${stat//[^0-9]/}]=1
    done
  done
  kill -KILL "${!arbre[@]}" 2> /dev/null
  wait "$pid_sshd" 2> /dev/null
  pid_sshd=""
}
demarrer_hote
distant=$(limite ssh distant 'command -v lot-plans; pwd')
if [[ $distant != "$tmp/bin-distant/lot-plans"$'\n'"$tmp/maison" ]]; then
  echo "FAIL: the remote session does not see its own PATH and home: $distant"
  exit 1
fi
ecoute "$port_mort" && { echo "FAIL: no port without a listener found"; exit 1; }

echecs=0
echouer() { echo "FAIL: $*"; echecs=1; }

# The recipes, as the README prints them, with a time limit on each program; HOSTS is
# the host list the user writes there. Each runs in a subshell without pipefail, as in
# a user's shell: a pipeline's status is its last command's.
export PARALLEL_SSH='ssh -o ControlMaster=auto -o ControlPath=${HOME}/.ssh/lp-%C -o ControlPersist=60 -o BatchMode=yes -o ConnectTimeout=10 -o ServerAliveInterval=10'
vivants() {  # HOSTS: those that answer now, each with its job count
  limite parallel --nonall --timeout 30 -S "$1" \
    'n=$(nproc); [ "$n" -le 10 ] || n=10; echo "$n/$PARALLEL_SSHLOGIN"' | paste -sd, -
}
une_machine() (  # DIM1 DIM2
  set +o pipefail
  limite find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 |
    limite lot-plans -a - "$1" "$2"
)
partage() (  # DIM1 DIM2 HOSTS
  set +o pipefail
  hotes=$(vivants "$3")
  limite find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 |
    limite lot-plans -n -a - "$1" "$2" |
    limite parallel -0 -S ":,$hotes" -N 10 --workdir . lot-plans -j 1 "$1" "$2" {} \
      2> lot-plans-ssh.err ||
    echo "lot-plans: parallel ended with status $? (its errors: lot-plans-ssh.err); what is left is converted here" >&2
  une_machine "$1" "$2"
)
sans_partage() (  # DIM1 DIM2 HOSTS
  set +o pipefail
  hotes=$(vivants "$3")
  limite find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 |
    limite lot-plans -p -a - "$1" "$2" |
    RSYNC_OLD_ARGS=1 limite parallel -0 -S "$hotes" -N 10 --workdir ... \
      --rsync-opts '-rlDR --delay-updates' --transferfile {}.pic --return {}.lot --cleanup \
      lot-plans -j 1 -k "$1" "$2" {} 2> lot-plans-ssh.err ||
    echo "lot-plans: parallel ended with status $? (its errors: lot-plans-ssh.err); what is left is converted here" >&2
  une_machine "$1" "$2"
)

# verifier_direct NAME DIM1 DIM2: the planes and the report are those of a direct run.
verifier_direct() {
  local direct base=${1##*/} suffixe
  direct=$(mktemp -d "$tmp/direct.XXXXXX")
  cp -- "$1.pic" "$direct/$base.pic"
  (cd "$direct" && limite "${emulateur[@]}" "$separer" "$base" "$2" "$3" > "$base.log")
  for suffixe in r v b log; do
    cmp -s -- "$1.$suffixe" "$direct/$base.$suffixe" ||
      echouer "$(printf %q "$1.$suffixe") is not what a direct run makes"
  done
  rm -rf "$direct"
}

# A fingerprint of a directory: every entry but the depots (NAME.lot) and the recipes'
# log of their ssh part, with its type and what it holds. Two fingerprints are equal
# when the trees hold the same files.
empreinte() {
  (cd "$1" && LC_ALL=C find . -mindepth 1 -name '*.lot' -prune -o ! -path ./lot-plans-ssh.err -print0 |
    LC_ALL=C sort -z |
    while IFS= read -rd '' f; do
      if [[ -L $f ]]; then printf 'lien %s %s\n' "${f@Q}" "$(readlink -- "$f")"
      elif [[ -d $f ]]; then printf 'dossier %s\n' "${f@Q}"
      else printf 'fichier %s %s\n' "${f@Q}" "$(cksum < "$f")"; fi
    done)
}
depots() { (cd "$1" && LC_ALL=C find . -name '*.lot' -print0 | LC_ALL=C sort -z | tr '\0' '\n'); }
pareil() {  # pareil DIRECTORY REFERENCE WHAT
  local difference
  difference=$(diff <(empreinte "$2") <(empreinte "$1")) ||
    echouer "$3 leaves other files than the same batch on one machine:"$'\n'"$difference"
}
# Base names, one per line with their line feeds shown as \n, sorted: of the journal's
# conversions (every second field), of the last command's list of what the hosts left.
lignes() { tr '\n\0' '\034\n' | sed 's/\x1c/\\n/g' | LC_ALL=C sort; }
converties() { sed -zn '2~2p' "$1" | lignes; }
restes() { sed -z 's|.*/||' "$tmp/restes" | lignes; }
# peu_de_lignes ERRORS MAX WHAT: a run's standard error holds at most MAX lines.
peu_de_lignes() {
  (($(wc -l < "$1") <= $2)) || echouer "$3: $(wc -l < "$1") lines of errors, more than $2:"$'\n'"$(head -n 20 "$1")"
}
# The remote kept nothing of its jobs: parallel's work directories are gone.
propre() {
  [[ -z $(find maison -mindepth 1 -path maison/.parallel -prune -o -print) &&
     -z $(find maison/.parallel/tmp -mindepth 1 2> /dev/null) ]] ||
    echouer "$1: the remote kept work files: $(find maison -mindepth 1)"
}

# --- One batch of awkward names, in both forms -------------------------------------
# Padded with plain names to two jobs' worth (-N 10), so that with the shared directory
# both this machine and the host get a job.
declare -A motifs=(
  ["a b"]=ABCDEF ["it's"]=GHIJKL ['dol$lar']=MNOPQR [$'line\nfeed']=STUVWX
  ["sous dossier/x 'y\$"]=abcdef ["-tiret"]=ghijkl [c]=mnopqr)
lettres=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz
for k in {1..13}; do motifs["plein $k"]=${lettres:k:6}; done
preparer() {  # a directory holding the batch; c.r is there before
  local nom
  mkdir -p "$1/sous dossier"
  for nom in "${!motifs[@]}"; do image "$1/$nom" "${motifs[$nom]}" 16; done
  printf 'mine, keep me' > "$1/c.r"
}
verifier_lot() {  # verifier_lot DIRECTORY WHAT
  local nom
  for nom in "${!motifs[@]}"; do
    [[ $nom == c ]] || verifier_image "$1/$nom" "${motifs[$nom]}" 4 4
  done
  [[ $(cat "$1/c.r") == "mine, keep me" ]] || echouer "$2: c.r, there before, was changed"
  [[ ! -e $1/c.v && ! -e $1/c.b && ! -e $1/c.log ]] || echouer "$2: c failed, yet some results are in place"
  [[ -z $(depots "$1") ]] || echouer "$2: depots left: $(depots "$1")"
}
tous_sauf_c=$(for nom in "${!motifs[@]}"; do [[ $nom == c ]] || printf '%s\0' "${nom##*/}"; done | lignes)

preparer reference
(cd reference && une_machine 4 4 2> ../reference.err)
statut=$?
((statut == 1)) || echouer "one machine: status $statut, not 1 (c fails)"
grep -q "c.r existe deja" reference.err || echouer "one machine: c's failure is not named: $(cat reference.err)"
verifier_lot reference "one machine"

# --- The same batch in both forms: the host alive, the other dead from the start, or
# every host dead. Each run is one run of the recipe, which converges and ends with the
# runner's status. Row: FORM HOSTS, whether the host converts a share, what the last
# command finds left (nothing: c, which fails anyway, is not listed; all: every image).
# Errors: c's failure and the runner's summary (twice with the -p step), the host
# check's one line for a dead host, one when parallel ends with a failure; never one per
# file.
while read -r forme hotes part laisse; do
  quoi="$forme over $hotes"
  d=lot-$forme-${hotes//,/-}
  preparer "$d"
  : > distant.journal
  : > local.journal
  rm -f restes
  (cd "$d" && "$forme" 4 4 "$hotes" 2> "../$d.err")
  statut=$?
  ((statut == 1)) || echouer "$quoi: status $statut, not the runner's 1 (c fails): $(cat "$d.err")"
  grep -q "c.r existe deja" "$d.err" || echouer "$quoi: c's failure is not named: $(cat "$d.err")"
  verifier_lot "$d" "$quoi"
  pareil "$d" reference "$quoi"
  if [[ $part == oui ]]; then
    [[ -s distant.journal ]] || echouer "$quoi: the host converted nothing: $(cat "$d.err")"
  else
    [[ ! -s distant.journal ]] || echouer "$quoi: the host converted images, yet it was not to be used"
  fi
  [[ $laisse == rien ]] && attendu="" || attendu=$tous_sauf_c
  [[ $(restes) == "$attendu" ]] ||
    echouer "$quoi: the last command found left: $(restes); expected: ${attendu:-nothing}"
  # Without a shared directory, this machine converts only in the last command.
  [[ $forme == partage || $(converties local.journal) == "$attendu" ]] ||
    echouer "$quoi: converted here, against what was expected:"$'\n'"$(diff <(converties local.journal) <([[ -z $attendu ]] || printf '%s\n' "$attendu"))"
  propre "$quoi"
  peu_de_lignes "$d.err" 8 "$quoi"
  [[ $hotes != *mort* ]] || grep -q "port $port_mort" "$d.err" ||
    echouer "$quoi: the dead host is not named: $(cat "$d.err")"
done << EOF
partage distant oui rien
sans_partage distant oui rien
partage distant,mort oui rien
sans_partage distant,mort oui rien
partage mort non rien
sans_partage mort non tout
EOF

# --- The remote host dies in the middle of a batch ---------------------------------
# Twelve images of 128 x 128 (two jobs): a report of 16384 lines fills the pipe where
# the remote's separer-plans blocks, so it dies in the middle of a conversion.
noms_mort=()
for k in {1..12}; do noms_mort+=("mort $k"); done
motif_mort() { printf '%s' "${lettres:$1:6}"; }
preparer_mort() {
  local k
  mkdir "$1"
  for k in "${!noms_mort[@]}"; do image "$1/${noms_mort[k]}" "$(motif_mort "$k")" 16384; done
}
# jusqua COMMAND...: until COMMAND succeeds (at most 60 s, scaled under an emulator).
jusqua() {
  local fin=$((SECONDS + 60 * lent))
  until "$@"; do
    ((SECONDS < fin)) || return 1
    sleep 0.05
  done
}
revenue() { compgen -G "$1/*.lot/rapport.complet" > /dev/null; }
verifier_mort() {  # DIRECTORY WHAT
  local k
  for k in "${!noms_mort[@]}"; do verifier_image "$1/${noms_mort[k]}" "$(motif_mort "$k")" 128 128; done
  [[ -z $(depots "$1") ]] || echouer "$2: depots left: $(depots "$1")"
}
# inodes DIRECTORY: the reports in place, with their inode numbers.
inodes() { (cd "$1" && LC_ALL=C find . -name '*.log' -printf '%i %p\n' | LC_ALL=C sort); }
# apres_mort STATUS ERRORS WHAT [JOBS]: the run whose host died ends with the runner's
# status 0, in a few lines of errors; given JOBS, its jobs cut short are said in one
# (a return cut short is not: parallel keeps the status of the job's command).
apres_mort() {
  (($1 == 0)) || echouer "$3: the run whose host died ended with $1, not the runner's 0: $(cat "$2")"
  [[ -z ${4:-} ]] || grep -q "parallel ended with status" "$2" || echouer "$3: the failed jobs are not said: $(cat "$2")"
  peu_de_lignes "$2" 4 "$3"
}

# (a) Shared directory: every remote conversion blocks, the host dies; the last command
# converts here what the host left, and leaves alone the images already done.
preparer_mort mort-partage
: > bloquer
rm -f bloque
(cd mort-partage && partage 128 128 distant 2> ../mort-partage.err) &
pid_lot=$!
jusqua test -e bloque || echouer "shared directory: no remote conversion started"
faites=$(inodes mort-partage)
tuer_hote
wait "$pid_lot"
apres_mort $? mort-partage.err "shared directory, host dead" jobs
verifier_mort mort-partage "shared directory, host dead"
[[ $(comm -23 <(printf '%s\n' "$faites") <(inodes mort-partage)) == "" ]] ||
  echouer "shared directory: images complete before the host died were redone"
rm -f bloquer

# (b) No shared directory: one image blocks the remote, the host dies once others have
# come back; the last command converts here only what did not come back.
preparer_mort mort-seul
printf '%s' "mort 12" > bloquer
rm -f bloque restes
: > local.journal
demarrer_hote
(cd mort-seul && sans_partage 128 128 distant 2> ../mort-seul.err) &
pid_lot=$!
jusqua test -e bloque || echouer "no shared directory: no remote conversion started"
jusqua revenue mort-seul || echouer "no shared directory: no image came back"
tuer_hote
wait "$pid_lot"
apres_mort $? mort-seul.err "no shared directory, host dead" jobs
verifier_mort mort-seul "no shared directory, host dead"
[[ -n $(restes) && $(converties local.journal) == "$(restes)" ]] ||
  echouer "no shared directory: converted here: $(converties local.journal); expected what did not come back: $(restes)"
echo "host death, no shared directory: $((12 - $(restes | wc -l))) of 12 images had come back"
rm -f bloquer

# (b) The host dies while results come back into the depot of a failed local try (the
# image was short, then mended). rsync sends a depot's files in name order, so those of
# zz come after the depot's own files: the last command must not take the planes of the
# failed try for the remote's.
mkdir retour
head -c $((3 * 128 * 128 - 5)) /dev/urandom > retour/zz.pic
(cd retour && une_machine 128 128 2> /dev/null)
statut=$?
((statut == 1)) || echouer "a short image: status $statut, not 1"
head -c $((3 * 128 * 128)) /dev/urandom > retour/zz.pic
: > lent
: > marque
rm -f restes
demarrer_hote
(cd retour && sans_partage 128 128 distant 2> ../retour.err) &
pid_lot=$!
# The depot is there once the -p step has made it.
retour_commence() { [[ -n $(find retour/zz.lot -newer marque -name '*zz.b*' -print -quit 2> /dev/null) ]]; }
jusqua retour_commence || echouer "the results of zz never began to come back"
tuer_hote
wait "$pid_lot"
apres_mort $? retour.err "a return cut short"
rm -f lent
[[ $(restes) == zz ]] ||
  echouer "the return of zz was not cut short, or what came of it counts as complete: left $(restes)"
verifier_direct retour/zz 128 128
[[ -z $(depots retour) ]] || echouer "after a return cut short: depots left: $(depots retour)"

exit $echecs
