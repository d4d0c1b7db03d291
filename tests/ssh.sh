#!/bin/bash
# lot-plans on two machines, the second one reached over real ssh: an sshd of its own on
# a free port of 127.0.0.1, with a throwaway host key and user key, serves a "remote
# machine" whose PATH and home are its own. GNU parallel runs the README's recipes:
#   (a) shared directory: both machines work in the same directory;
#   (b) no shared directory: each image is sent, converted there into NAME.lot, sent
#       back, and the local run puts the results in place without replacing a name.
# One batch holds names with a space, a quote, a '$' and a line feed, and an image whose
# red plane was there before (it fails as it would locally, its plane kept). Then the
# remote host dies in the middle of a batch (its sshd and sessions killed): the same
# command again, host back (a) or locally (b), completes the batch and loses nothing.
# Every plane, report and status is checked, and the directories are compared with the
# same batch run on one machine.
# Usage: ssh.sh SEPARER_PLANS REUNIR_PLANS LOT_PLANS [EMULATOR ARGS...]
# Status 77 (skipped) when openssh-server, openssh-client, rsync or GNU parallel is
# missing, or sshd cannot run here; under CI (CI set in the environment) that fails.
set -uo pipefail

manque() {
  if [[ -n ${CI:-} ]]; then
    echo "FAIL: $1 (CI is set: this test must run)"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}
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
# journaled: its directory, then its base name, each followed by a NUL byte.
emballer() {  # emballer DIRECTORY JOURNAL BLOCKING
  local dossier=$1 journal=$2 bloquant=$3 nom programme
  mkdir -p "$dossier"
  for nom in separer-plans reunir-plans lot-plans; do
    case $nom in
      separer-plans) programme=$separer ;;
      reunir-plans) programme=$reunir ;;
      lot-plans) programme=$lot ;;
    esac
    {
      echo '#!/bin/bash'
      [[ $nom == lot-plans ]] || printf 'printf "%%s\\0%%s\\0" "$PWD" "$1" >> %q\n' "$journal"
      if [[ $nom == separer-plans && $bloquant == oui ]]; then
        printf 'if [[ -e %q && ( ! -s %q || $(< %q) == "$1" ) ]]; then\n' \
          "$tmp/bloquer" "$tmp/bloquer" "$tmp/bloquer"
        printf '  : > %q\n' "$tmp/bloque"
        printf '  %s"$@" | { sleep %d; cat; }\n' "$(printf '%q ' "${emulateur[@]}" "$programme")" $((50 * lent))
        printf '  exit "${PIPESTATUS[0]}"\nfi\n'
      fi
      printf 'exec %s"$@"\n' "$(printf '%q ' "${emulateur[@]}" "$programme")"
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
export PATH=$tmp/bin-local:$PATH
# parallel keeps files in the home: this one, not the user's.
mkdir "$tmp/accueil"
export HOME=$tmp/accueil

# The remote machine. SetEnv gives its sessions their PATH and HOME, and ForceCommand
# starts them in that home: no startup file of the real account is read (none can
# change PATH, or cost a quarter of a second per command), and parallel's per-job work
# directories (--workdir ...) land in this temporary directory.
ssh-keygen -q -t ed25519 -N '' -C hote -f "$tmp/cle-hote" || exit 1
ssh-keygen -q -t ed25519 -N '' -C client -f "$tmp/cle" || exit 1
cp "$tmp/cle.pub" "$tmp/autorisees"
mkdir "$tmp/maison"
demarrer_hote() {  # on a free port: tries random ones until sshd listens
  for _ in {1..30}; do
    port=$((20000 + RANDOM % 40000))
    cat > "$tmp/sshd_config" <<EOF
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
EOF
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
  # One connection, kept open: a new one costs about half a second.
  cat > "$tmp/ssh_config" <<EOF
Host distant
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $tmp/cle
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking accept-new
  UserKnownHostsFile $tmp/known_hosts
  GlobalKnownHostsFile /dev/null
  ControlMaster auto
  ControlPath $tmp/cm-%C
  ControlPersist 120
  ConnectTimeout 10
  LogLevel ERROR
EOF
  # The connection is opened now: the first jobs would otherwise race to open it.
  limite ssh -F "$tmp/ssh_config" distant true || { echo "FAIL: ssh does not connect"; exit 1; }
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
# parallel (and the rsync it runs) reach the host through this client configuration.
export PARALLEL_SSH="ssh -F $tmp/ssh_config"
distant=$(limite ssh -F "$tmp/ssh_config" distant 'command -v lot-plans; pwd')
if [[ $distant != "$tmp/bin-distant/lot-plans"$'\n'"$tmp/maison" ]]; then
  echo "FAIL: the remote session does not see its own PATH and home: $distant"
  exit 1
fi

echecs=0
echouer() { echo "FAIL: $*"; echecs=1; }

# Images of PIXELS pixels repeating a two-pixel motif of six letters: the red plane
# repeats letters 1 and 4, the green 2 and 5, the blue 3 and 6.
repeter() {  # repeter TEXT LENGTH: TEXT repeated, cut to LENGTH bytes
  local texte=$1
  while ((${#texte} < $2)); do texte+=$texte; done
  printf '%s' "${texte:0:$2}"
}
image() { repeter "$2" $((3 * $3)) > "$1.pic"; }
# Each image's report as a direct run of separer-plans in a directory of its own makes it.
rapport_attendu() {  # rapport_attendu BASE DIM1 DIM2 > REPORT
  local direct
  direct=$(mktemp -d "$tmp/direct.XXXXXX")
  repeter x $((3 * $2 * $3)) > "$direct/$1.pic"
  (cd "$direct" && limite "${emulateur[@]}" "$separer" "$1" "$2" "$3")
  rm -rf "$direct"
}
# verifier_image NAME MOTIF DIM1 DIM2: the three planes and the report, in place.
verifier_image() {
  local nom=$1 motif=$2 pixels=$(($3 * $4)) i canal
  for i in 0 1 2; do
    canal=${motif:i:1}${motif:i+3:1}
    cmp -s -- "$nom.${canaux[i]}" <(repeter "$canal" "$pixels") ||
      echouer "$(printf %q "$nom.${canaux[i]}") does not hold $pixels bytes repeating $canal"
  done
  cmp -s -- "$nom.log" <(rapport_attendu "${nom##*/}" "$3" "$4") ||
    echouer "$(printf %q "$nom.log") is not the report of a direct run"
}
canaux=(r v b)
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

# A fingerprint of a directory: every entry but the depots (NAME.lot), with its type
# and what it holds. Two fingerprints are equal when the trees hold the same files.
empreinte() {
  (cd "$1" && LC_ALL=C find . -mindepth 1 -name '*.lot' -prune -o -print0 | LC_ALL=C sort -z |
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

# The recipes (host: distant). They are the README's, with a time limit on each program.
une_machine() {  # DIM1 DIM2
  limite find . -type f -name '*.pic' -print0 | limite parallel -0 -X lot-plans "$1" "$2" {.}
}
partage() {  # DIM1 DIM2 [PARALLEL OPTIONS]
  limite find . -type f -name '*.pic' -print0 |
    limite parallel -0 -X "${@:3}" -S distant,: --workdir . lot-plans "$1" "$2" {.}
}
# rsync 3.2.4 and later protect the remote names that parallel already quotes for the
# remote shell; RSYNC_OLD_ARGS=1 lets that shell read them, so names with a space, a
# quote, a '$' or a line feed come back. --delay-updates puts a depot's files in place
# only once all have come: a return cut short leaves none of them. -N bounds the job's
# command line, which holds the rsync commands of each of its images.
sans_partage() {  # DIM1 DIM2 [PARALLEL OPTIONS]
  limite find . -type f -name '*.pic' -print0 | limite parallel -0 -X lot-plans -p "$1" "$2" {.} |
    RSYNC_OLD_ARGS=1 limite parallel -0 -X -N 25 "${@:3}" -S distant --workdir ... \
      --rsync-opts "-rlDzR --delay-updates" --transferfile {}.pic --return {}.lot --cleanup \
      lot-plans -k "$1" "$2" {}
}

# --- One batch of awkward names, in both forms -------------------------------------
declare -A motifs=(
  ["a b"]=ABCDEF ["it's"]=GHIJKL ['dol$lar']=MNOPQR [$'line\nfeed']=STUVWX
  ["sous dossier/x 'y\$"]=abcdef ["-tiret"]=ghijkl [c]=mnopqr)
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
}

preparer reference
(cd reference && une_machine 4 4 2> ../reference.err)
statut=$?
((statut == 1)) || echouer "one machine: status $statut, not 1 (c fails)"
grep -q "c.r existe deja" reference.err || echouer "one machine: c's failure is not named: $(cat reference.err)"
verifier_lot reference "one machine"

# (a) Shared directory.
preparer partage
: > distant.journal
(cd partage && partage 4 4 2> ../partage.err)
statut=$?
((statut == 1)) || echouer "shared directory: status $statut, not 1 (c fails): $(cat partage.err)"
grep -q "c.r existe deja" partage.err || echouer "shared directory: c's failure is not named: $(cat partage.err)"
[[ -s distant.journal ]] || echouer "shared directory: the remote host converted nothing"
verifier_lot partage "shared directory"
pareil partage reference "shared directory"
[[ -z $(depots partage) ]] || echouer "shared directory: depots left: $(depots partage)"

# (b) No shared directory: the remote works in directories of its own, removed after.
preparer seul
: > distant.journal
(cd seul && sans_partage 4 4 2> ../seul-distant.err)
statut=$?
# c fails before it is sent: its red plane is taken by other bytes.
((statut == 1)) || echouer "no shared directory: the remote part ended with $statut, not 1: $(cat seul-distant.err)"
grep -q "c.r existe deja et differe de la conversion" seul-distant.err ||
  echouer "no shared directory: c's failure is not named before it is sent: $(cat seul-distant.err)"
[[ -s distant.journal ]] || echouer "no shared directory: the remote host converted nothing"
[[ -z $(find maison -mindepth 1 -path maison/.parallel -prune -o -print) &&
   -z $(find maison/.parallel/tmp -mindepth 1 2> /dev/null) ]] ||
  echouer "no shared directory: the remote kept work files: $(find maison -mindepth 1)"
: > local.journal
(cd seul && une_machine 4 4 2> ../seul.err)
statut=$?
((statut == 1)) || echouer "no shared directory: putting in place ended with $statut, not 1 (c fails)"
grep -q "c.r existe deja" seul.err || echouer "no shared directory: c's failure is not named: $(cat seul.err)"
[[ ! -s local.journal ]] || echouer "no shared directory: images came back, yet were converted again locally"
verifier_lot seul "no shared directory"
pareil seul reference "no shared directory"

# --- The remote host dies in the middle of a batch ---------------------------------
# Twelve images of 128 x 128: a report of 16384 lines fills the pipe where the remote's
# separer-plans blocks, so it dies in the middle of a conversion.
lettres=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz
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
# Kills the host once a remote conversion is blocked, and, given a directory, once an
# image has come back into it; the batch ($1, a pid) then ends.
mourir_pendant() {
  jusqua test -e bloque || echouer "$2: no remote conversion started"
  if [[ -n ${3:-} ]]; then jusqua revenue "$3" || echouer "$2: no image came back"; fi
  tuer_hote
  wait "$1"
}
# After the death, each image is either whole in place or has nothing in place.
entiers_ou_absents() {  # DIRECTORY WHAT
  local k nom
  for k in "${!noms_mort[@]}"; do
    nom=$1/${noms_mort[k]}
    if [[ -e $nom.log ]]; then
      verifier_image "$nom" "$(motif_mort "$k")" 128 128
    elif [[ -e $nom.r || -e $nom.v || -e $nom.b ]]; then
      echouer "$2: $nom has planes in place and no report"
    fi
  done
}
verifier_mort() {  # DIRECTORY WHAT
  local k
  for k in "${!noms_mort[@]}"; do verifier_image "$1/${noms_mort[k]}" "$(motif_mort "$k")" 128 128; done
  [[ -z $(depots "$1") ]] || echouer "$2: depots left: $(depots "$1")"
}
# inodes DIRECTORY: the reports in place, with their inode numbers.
inodes() { (cd "$1" && LC_ALL=C find . -name '*.log' -printf '%i %p\n' | LC_ALL=C sort); }

# (a) Shared directory: every remote conversion blocks, the host dies; then, the host
# back, the same command completes the batch, and leaves alone the images already done.
preparer_mort mort-partage
: > bloquer
rm -f bloque
(cd mort-partage && partage 128 128 -j 2 2> ../mort-partage.err) &
mourir_pendant $! "shared directory"
statut=$?
((statut != 0)) || echouer "shared directory: the batch whose host died ended with 0"
entiers_ou_absents mort-partage "shared directory, host dead"
faites=$(inodes mort-partage)
rm -f bloquer
demarrer_hote
(cd mort-partage && partage 128 128 -j 2 2> ../mort-partage.err)
statut=$?
((statut == 0)) || echouer "shared directory: the run after the host died ended with $statut: $(cat mort-partage.err)"
verifier_mort mort-partage "shared directory, run again"
[[ $(comm -23 <(printf '%s\n' "$faites") <(inodes mort-partage)) == "" ]] ||
  echouer "shared directory: images complete before the host died were redone"

# (b) No shared directory: one image blocks the remote, the host dies when the other
# images of the batch may have come back; then the local command alone completes the
# batch, converting only what did not come back.
preparer_mort mort-seul
printf '%s' "mort 12" > bloquer
rm -f bloque
(cd mort-seul && sans_partage 128 128 -j 2 2> ../mort-seul.err) &
mourir_pendant $! "no shared directory" mort-seul
statut=$?
((statut != 0)) || echouer "no shared directory: the batch whose host died ended with 0"
# What came back is what lot-plans -n no longer lists.
a_convertir=$(cd mort-seul && limite lot-plans -n 128 128 "${noms_mort[@]}" | tr '\0' '\n' | LC_ALL=C sort)
rm -f bloquer
: > local.journal
(cd mort-seul && une_machine 128 128 2> ../mort-seul.err)
statut=$?
((statut == 0)) || echouer "no shared directory: the local run after the host died ended with $statut: $(cat mort-seul.err)"
verifier_mort mort-seul "no shared directory, run again locally"
converties=$(tr '\0' '\n' < local.journal | sed -n '2~2p' | LC_ALL=C sort)
[[ -n $a_convertir && $converties == "$a_convertir" ]] ||
  echouer "no shared directory: converted locally: $converties; expected what did not come back: $a_convertir"
echo "host death, no shared directory: $((12 - $(wc -l <<< "$a_convertir"))) of 12 images had come back"

# (b) The host dies while results come back into the depot of a failed local try (the
# image was short, then mended). rsync sends a depot's files in name order, so those of
# zz come after the depot's own files: the local run must not take the planes of the
# failed try for the remote's.
mkdir retour
head -c $((3 * 128 * 128 - 5)) /dev/urandom > retour/zz.pic
(cd retour && une_machine 128 128 2> /dev/null)
statut=$?
((statut == 1)) || echouer "a short image: status $statut, not 1"
head -c $((3 * 128 * 128)) /dev/urandom > retour/zz.pic
: > lent
: > marque
demarrer_hote
(cd retour && sans_partage 128 128 2> ../retour.err) &
pid_lot=$!
retour_commence() { [[ -n $(find retour/zz.lot -newer marque -name '*zz.b*' -print -quit) ]]; }
jusqua retour_commence || echouer "the results of zz never began to come back"
tuer_hote
wait "$pid_lot"
rm -f lent
[[ $(cd retour && limite lot-plans -n 128 128 zz | tr -d '\0') == zz ]] ||
  echouer "the return of zz was not cut short, or what came of it counts as complete"
(cd retour && une_machine 128 128 2> ../retour.err)
statut=$?
((statut == 0)) || echouer "after a return cut short: status $statut: $(cat retour.err)"
verifier_direct retour/zz 128 128
[[ -z $(depots retour) ]] || echouer "after a return cut short: depots left: $(depots retour)"

exit $echecs
