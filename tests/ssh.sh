#!/bin/bash
# lot-plans on several machines, the others reached over real ssh: an sshd of its own on
# a free port of 127.0.0.1, with a throwaway host key and user key, serves a "remote
# machine" whose PATH, home and scratch directory are its own, under two host names (two
# hosts, each with its connection), and a third name points at a port where nothing
# listens (a host dead from the start). The README's recipes, typed as printed (only the
# dimensions, the host list and the images per job are the test's), run from files:
#   (a) shared directory: parallel runs lot-plans on the machines, in the same directory;
#   (b) no shared directory: envoi.sh sends each job's images in one tar stream, converts
#       them there into their depots and brings the results back in the same session,
#       into the depots made here;
# each ends with the runner itself converting here whatever the hosts left, so that
# its status is the runner's own. One batch holds names with a space, a quote, a '$', a
# line feed and wildcards, and an image whose red plane was there before (it fails as it
# would locally, its plane kept); it runs in both forms with the host alive, with two
# hosts, with the dead host beside it, with every host dead, and on a terminal, where
# parallel's progress bar is drawn. Then the remote host dies in the middle of a batch
# (its sshd and sessions killed), and while a result comes back into a depot that holds
# the planes of a failed try: the same single run completes the batch and loses
# nothing. Last, a hostile remote sends back links, a FIFO, names with '..' or absolute,
# files beside the images and in place of the depot's own: nothing of it is taken. Every
# plane, report and status is checked, the directories are compared with the same batch
# run on one machine, and a dead host costs a few lines of errors, not one per file.
# Usage: ssh.sh SEPARER_PLANS REUNIR_PLANS LOT_PLANS [EMULATOR ARGS...]
# Status 77 (skipped) when openssh-server, openssh-client, GNU tar, script (util-linux)
# or GNU parallel is missing, or sshd cannot run here; under CI (CI set in the
# environment) that fails.
set -uo pipefail

# shellcheck source=motifs.sh
. "$(dirname "$(realpath "$0")")/motifs.sh"
readme=$(dirname "$(realpath "$0")")/../README.md
sshd=/usr/sbin/sshd
[[ -x $sshd ]] || manque "sshd is not installed (Debian: apt-get install openssh-server)"
for outil in ssh ssh-keygen timeout script; do
  command -v "$outil" > /dev/null || manque "$outil is not installed (Debian: openssh-client, util-linux)"
done
tar --version 2> /dev/null | grep -q "GNU tar" || manque "GNU tar is not installed (Debian: apt-get install tar)"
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
# The home, which holds the sockets of the recipes' shared connections: a short path of
# its own, since a socket's path holds at most 107 bytes, whatever TMPDIR is.
accueil=$(mktemp -d /tmp/lp.XXXXXX)
pid_sshd=""
finir() {
  [[ -n $pid_sshd ]] && tuer_hote
  rm -rf "$tmp" "$accueil"
}
trap finir EXIT
cd "$tmp" || exit 1

# Every program run has a time limit: a hang fails the test, not the suite. Under an
# emulator every conversion is tens of times slower, and the limits with it. timeout
# signals its whole process group: a recipe's parallel, jobs and sessions with it.
((${#emulateur[@]})) && lent=10 || lent=1
limite() { timeout -k 5 $((60 * lent)) "$@"; }

# The commands, called by name by the recipes; separer-plans fails at once, the first
# time only, on the image $tmp/rater names. The remote machine has its own copies; its
# separer-plans blocks (report held in a pipe, planes half made) while $tmp/bloquer
# exists, on every image or on the one it names, to be killed there; its lot-plans says
# which host name ran it, its tar cuts the stream it makes while $tmp/couper exists, and
# sends $tmp/hostile.tar instead while that exists. Each conversion is journaled: its directory, then its
# base name, each followed by a NUL byte. Here, separer-plans fails after converting
# while $tmp/echouer exists, and the runner given its names on standard input (the
# recipes' last command) first writes to $tmp/restes what it is about to convert (-n):
# what the hosts left.
emballer() {  # emballer DIRECTORY JOURNAL SIDE
  local dossier=$1 journal=$2 cote=$3 nom programme lancer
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
      if [[ $nom == lot-plans && $cote == ici ]]; then
        printf 'if [[ $1 == -a && $2 == - ]]; then\n'
        printf '  cat > %q || exit 2\n' "$tmp/liste"
        printf '  %s-n -a %q "${@:3}" > %q 2> /dev/null\n' "$lancer" "$tmp/liste" "$tmp/restes"
        printf '  exec %s-a %q "${@:3}"\nfi\n' "$lancer" "$tmp/liste"
      fi
      [[ $nom != lot-plans || $cote != distant ]] || printf 'env echo "$LOT_HOTE" >> %q\n' "$tmp/hotes.journal"
      if [[ $nom == separer-plans && $cote == ici ]]; then
        printf 'if [[ -e %q ]]; then %s"$@"; exit 1; fi\n' "$tmp/echouer" "$lancer"
      fi
      [[ $nom != separer-plans ]] ||
        printf 'if [[ -e %q && $(< %q) == "$1" ]]; then rm %q; exit 1; fi\n' "$tmp/rater" "$tmp/rater" "$tmp/rater"
      if [[ $nom == separer-plans && $cote == distant ]]; then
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
emballer "$tmp/bin-local" "$tmp/local.journal" ici
emballer "$tmp/bin-distant" "$tmp/distant.journal" distant
# The remote's tar, when it makes an archive: only its first file, whole (its header and
# its size, in octal at byte 124, rounded up to 512-byte blocks), then the archive's end
# and nothing more, blocked, to be killed there, that file's size and name said in
# $tmp/premier; or the hostile archive in its place.
tar_reel=$(command -v tar)
cat > "$tmp/bin-distant/tar" <<EOF
#!/bin/bash
if [[ \$1 == -c && -e $(printf %q "$tmp/hostile.tar") ]]; then
  exec cat $(printf %q "$tmp/hostile.tar")
elif [[ \$1 == -c && -e $(printf %q "$tmp/couper") ]]; then
  $(printf %q "$tar_reel") "\$@" > $(printf %q "$tmp/archive") || exit
  taille=\$((8#\$(head -c 135 $(printf %q "$tmp/archive") | tail -c 11)))
  head -c \$((512 + (taille + 511) / 512 * 512)) $(printf %q "$tmp/archive")
  head -c 20480 /dev/zero
  { echo "\$taille"; head -c 100 $(printf %q "$tmp/archive") | tr -d '\\0'; } > $(printf %q "$tmp/premier")
  : > $(printf %q "$tmp/coupe")
  exec sleep $((120 * lent))
fi
exec $(printf %q "$tar_reel") "\$@"
EOF
chmod +x "$tmp/bin-distant/tar"
# ssh, as the recipes call it, reads the test's client configuration (host names, port,
# keys): a user's would be in ~/.ssh/config, which ssh finds through the account, not
# through HOME.
printf '#!/bin/sh\nexec %q -F %q "$@"\n' "$(command -v ssh)" "$tmp/ssh_config" > "$tmp/bin-local/ssh"
chmod +x "$tmp/bin-local/ssh"
export PATH=$tmp/bin-local:$PATH
# parallel keeps files in the home: this one, not the user's.
mkdir -p "$accueil/.ssh"
export HOME=$accueil

# The remote machine, on 127.0.0.1 and 127.0.0.2: two hosts, each with its own shared
# connection (a connection's socket is named after the address). SetEnv gives its sessions their PATH, HOME and TMPDIR, and
# ForceCommand starts them in that home: no startup file of the real account is read
# (none can change PATH, or cost a quarter of a second per command), and what the jobs
# unpack lands in this temporary directory. Its MaxSessions is the default (10), as on
# most servers; each client host name says who it is (LOT_HOTE). "mort" is a port where
# nothing listens.
ssh-keygen -q -t ed25519 -N '' -C hote -f "$tmp/cle-hote" || exit 1
ssh-keygen -q -t ed25519 -N '' -C client -f "$tmp/cle" || exit 1
cp "$tmp/cle.pub" "$tmp/autorisees"
mkdir "$tmp/maison" "$tmp/tmp-distant"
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
ListenAddress 127.0.0.2
HostKey $tmp/cle-hote
AuthorizedKeysFile $tmp/autorisees
PidFile $tmp/sshd.pid
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
AcceptEnv LOT_HOTE
SetEnv PATH=$tmp/bin-distant:/usr/bin:/bin HOME=$tmp/maison TMPDIR=$tmp/tmp-distant
ForceCommand cd "\$HOME" && eval "\$SSH_ORIGINAL_COMMAND"
EOC
    # Emptied here, not by the child's redirection, which may run only after the first
    # look: a restart would then see the line of the sshd before it.
    : > "$tmp/sshd.log"
    "$sshd" -D -e -f "$tmp/sshd_config" 2>> "$tmp/sshd.log" &
    pid_sshd=$!
    # Listening within a minute, on a loaded machine.
    for _ in {1..1200}; do
      (($(grep -c "Server listening on 127\.0\.0\.[12] port $port\." "$tmp/sshd.log") == 2)) && break 2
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
Host distant distant2 mort
  User $(id -un)
  IdentityFile $tmp/cle
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking accept-new
  UserKnownHostsFile $tmp/known_hosts
  GlobalKnownHostsFile /dev/null
  LogLevel ERROR
Host distant
  HostName 127.0.0.1
  Port $port
  SetEnv LOT_HOTE=distant
Host distant2
  HostName 127.0.0.2
  Port $port
  SetEnv LOT_HOTE=distant2
Host mort
  HostName 127.0.0.1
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
distant=$(limite ssh distant 'command -v lot-plans; pwd; echo "$TMPDIR"')
if [[ $distant != "$tmp/bin-distant/lot-plans"$'\n'"$tmp/maison"$'\n'"$tmp/tmp-distant" ]]; then
  echo "FAIL: the remote session does not see its own PATH, home and scratch directory: $distant"
  exit 1
fi
ecoute "$port_mort" && { echo "FAIL: no port without a listener found"; exit 1; }

echecs=0
echouer() { echo "FAIL: $*"; echecs=1; }

# --- The recipes, as the README prints them -----------------------------------------
exemples=$(dirname "$(realpath "$0")")/../examples/ssh
# recette FORM DIM1 DIM2 HOSTS PER_JOB: writes $tmp/FORM.sh, run in the batch's
# directory, and for the form without a shared directory its job, envoi.sh, which the
# batch's directory holds; HOSTS (comma-separated) are those the user names.
cp "$exemples/debut.sh" debut.txt
cp "$exemples/partage.sh" partage.txt
cp "$exemples/sans-partage.sh" sans_partage.txt
cp "$exemples/envoi.sh" envoi.txt
# Each is the README's own text: its lines there, indented as a code block.
for texte in debut partage sans_partage envoi; do
  [[ $(< "$readme") == *"$(sed 's/^./    &/' "$texte.txt")"* ]] ||
    echouer "the recipe in $texte.txt is not the README's"
done
imprimee() {  # FILE DIM1 DIM2 HOSTS PER_JOB
  sed -e "s/640 480/$2 $3/g" -e "s/host1 host2/${4//,/ }/" -e "s/-N [0-9]* /-N $5 /" "$1"
}
recette() {  # FORM DIM1 DIM2 HOSTS PER_JOB
  { imprimee "$tmp/debut.txt" "${@:2}"; imprimee "$tmp/$1.txt" "${@:2}"; } > "$tmp/$1.sh"
  [[ $1 == partage ]] || imprimee "$tmp/envoi.txt" "${@:2}" > envoi.sh
}
une_machine() (  # DIM1 DIM2
  limite find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 |
    limite lot-plans -a - "$1" "$2"
)
# FORM DIM1 DIM2 HOSTS [PER_JOB]: one run of the recipe, in the current directory.
lancer() {
  recette "$1" "$2" "$3" "$4" "${5:-1}"
  limite bash "$tmp/$1.sh"
}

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

# A fingerprint of a directory: every entry but the depots (NAME.lot), the recipes' log
# of their ssh part and their job, with its type and what it holds (a file's links,
# owner and mode too). Two fingerprints are equal when the trees hold the same files.
empreinte() {
  (cd "$1" && LC_ALL=C find . -mindepth 1 -name '*.lot' -prune -o ! -path ./lot-plans-ssh.err ! -path ./envoi.sh -print0 |
    LC_ALL=C sort -z |
    while IFS= read -rd '' f; do
      if [[ -L $f ]]; then printf 'lien %s %s\n' "${f@Q}" "$(readlink -- "$f")"
      elif [[ -d $f ]]; then printf 'dossier %s\n' "${f@Q}"
      else printf 'fichier %s %s %s\n' "${f@Q}" "$(stat -c '%h %u %a' -- "$f")" "$(cksum < "$f")"; fi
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
# The remote kept nothing of its jobs: its scratch directory is empty, and its home holds
# at most parallel's own empty one.
propre() {
  [[ -z $(find maison -mindepth 1 -path maison/.parallel -prune -o -print) &&
     -z $(find maison/.parallel/tmp tmp-distant -mindepth 1 2> /dev/null) ]] ||
    echouer "$1: the remote kept work files: $(find maison tmp-distant -mindepth 1)"
}

# --- One batch of awkward names, in both forms -------------------------------------
# Padded with plain names to two jobs' worth (-N 10), so that with the shared directory
# both this machine and the host get a job.
declare -A motifs=(
  ["a b"]=ABCDEF ["it's"]=GHIJKL ['dol$lar']=MNOPQR [$'line\nfeed']=STUVWX
  ["sous dossier/x 'y\$"]=abcdef ["-tiret"]=ghijkl [c]=mnopqr ['*[?]\']=uvwxyz)
lettres=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz
for k in {1..12}; do motifs["plein $k"]=${lettres:k:6}; done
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

# --- The same batch in both forms: the host alive, two hosts, the other dead from the
# start, or every host dead. Each run is one run of the recipe, which converges and ends
# with the runner's status. Row: FORM HOSTS, whether the hosts convert a share (each
# host that answers, with one image a job and as many jobs at once as both hosts take),
# what the last command finds left (nothing: c, which fails anyway, is not listed; all:
# every image). No job fails: c's failure is the runner's status 1. Errors on the
# terminal: c's failure and the runner's summaries, the host check's one line for a dead
# host, never one per file.
while read -r forme hotes part laisse; do
  quoi="$forme over $hotes"
  d=lot-$forme-${hotes//,/-}
  preparer "$d"
  : > distant.journal
  : > local.journal
  : > hotes.journal
  rm -f restes
  (cd "$d" && lancer "$forme" 4 4 "$hotes" 2> "../$d.err")
  statut=$?
  ((statut == 1)) || echouer "$quoi: status $statut, not the runner's 1 (c fails): $(cat "$d.err")"
  grep -q "c.r existe deja" "$d.err" || echouer "$quoi: c's failure is not named: $(cat "$d.err")"
  ! grep -q "This job failed" "$d.err" || echouer "$quoi: a job failed (c's failure is the runner's): $(cat "$d.err")"
  verifier_lot "$d" "$quoi"
  pareil "$d" reference "$quoi"
  if [[ $part == oui ]]; then
    attendus=$(tr , '\n' <<< "$hotes" | grep -v mort | sort)
    [[ $(sort -u hotes.journal) == "$attendus" ]] ||
      echouer "$quoi: the hosts that converted: $(sort -u hotes.journal | paste -sd ' '); expected: $attendus: $(cat "$d.err")"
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
  peu_de_lignes "$d.err" 6 "$quoi"
  [[ $hotes != *mort* ]] || grep -q "port $port_mort" "$d.err" ||
    echouer "$quoi: the dead host is not named: $(cat "$d.err")"
done << EOF
partage distant oui rien
sans_partage distant oui rien
partage distant,distant2 oui rien
sans_partage distant,distant2 oui rien
partage distant,mort oui rien
sans_partage distant,mort oui rien
partage mort non rien
sans_partage mort non tout
EOF

# --- A conversion that fails in a job is left to the last command ----------------
# It fails once, wherever it runs: the round goes on (parallel says no job failed), the
# jobs' log does not name the results that did not come back, and the last command
# converts it.
for forme in partage sans_partage; do
  d=rate-$forme
  preparer "$d"
  printf 'plein 3' > rater
  rm -f restes
  (cd "$d" && lancer "$forme" 4 4 distant 2> "../$d.err")
  statut=$?
  [[ ! -e rater ]] || echouer "$forme, a conversion that fails: it never ran"
  ((statut == 1)) || echouer "$forme, a failed conversion: status $statut, not 1: $(cat "$d.err")"
  verifier_lot "$d" "$forme, a failed conversion"
  ! grep -q "This job failed" "$d.err" || echouer "$forme, a failed conversion stopped the round: $(cat "$d.err")"
  ! grep -q "Not found in archive" "$d/lot-plans-ssh.err" ||
    echouer "$forme, a failed conversion: the jobs' log names what did not come back: $(cat "$d/lot-plans-ssh.err")"
  [[ $(restes) == "plein 3" ]] || echouer "$forme, a failed conversion: left $(restes), not plein 3"
done

# --- On a terminal, parallel draws its progress bar --------------------------------
for forme in partage sans_partage; do
  d=terminal-$forme
  preparer "$d"
  (cd "$d" && recette "$forme" 4 4 distant 1 &&
    limite script -qefc "bash $(printf %q "$tmp/$forme.sh")" /dev/null > ../$d.sortie)
  statut=$?
  ((statut == 1)) || echouer "$forme on a terminal: status $statut, not 1: $(cat "$d.sortie")"
  grep -q '100%' "$d.sortie" || echouer "$forme on a terminal: no progress bar: $(cat -v "$d.sortie")"
  verifier_lot "$d" "$forme on a terminal"
done

# --- The remote host dies in the middle of a batch ---------------------------------
# Twelve images of 128 x 128 (jobs of three without a shared directory): a report of
# 16384 lines fills the pipe where the remote's separer-plans blocks, so it dies in the
# middle of a conversion.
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
# apres_mort STATUS ERRORS LOG WHAT: the run whose host died ends with the runner's
# status 0; its jobs cut short stop the round, as parallel says, in three lines for each
# (one job here); the check that follows names the dead host in one line; the jobs' own
# log holds a few lines for each job cut short, not one per file.
apres_mort() {
  (($1 == 0)) || echouer "$4: the run whose host died ended with $1, not the runner's 0: $(cat "$2")"
  grep -q "This job failed" "$2" || echouer "$4: the failed job is not said: $(cat "$2")"
  peu_de_lignes "$2" 12 "$4"
  peu_de_lignes "$3" 12 "$4, the jobs' log"
}

# (a) Shared directory: every remote conversion blocks, the host dies; the last command
# converts here what the host left, and leaves alone the images already done.
preparer_mort mort-partage
: > bloquer
rm -f bloque
(cd mort-partage && lancer partage 128 128 distant 10 2> ../mort-partage.err) &
pid_lot=$!
jusqua test -e bloque || echouer "shared directory: no remote conversion started"
faites=$(inodes mort-partage)
tuer_hote
wait "$pid_lot"
apres_mort $? mort-partage.err mort-partage/lot-plans-ssh.err "shared directory, host dead"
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
(cd mort-seul && lancer sans_partage 128 128 distant 3 2> ../mort-seul.err) &
pid_lot=$!
jusqua test -e bloque || echouer "no shared directory: no remote conversion started"
jusqua revenue mort-seul || echouer "no shared directory: no image came back"
tuer_hote
wait "$pid_lot"
apres_mort $? mort-seul.err mort-seul/lot-plans-ssh.err "no shared directory, host dead"
verifier_mort mort-seul "no shared directory, host dead"
[[ -n $(restes) && $(converties local.journal) == "$(restes)" ]] ||
  echouer "no shared directory: converted here: $(converties local.journal); expected what did not come back: $(restes)"
echo "host death, no shared directory: $((12 - $(restes | wc -l))) of 12 images had come back"
rm -f bloquer

# (b) The host dies while the results of zz come back into its depot, which holds the
# planes of an earlier try whose report never came (made here with -k, the report then
# removed), before the image was replaced: the first file of the depot comes back whole,
# then nothing. The last command must take neither the earlier planes nor the remote's
# part of them for a conversion, which it would if the report came first.
mkdir retour
head -c $((3 * 128 * 128)) /dev/urandom > retour/zz.pic
(cd retour && limite lot-plans -k 128 128 zz 2> /dev/null) || echouer "an earlier try: lot-plans -k fails"
rm -f retour/zz.lot/rapport.complet
vieux=$(for f in retour/zz.lot/zz.[rvb]; do cksum < "$f"; done)
[[ $(wc -l <<< "$vieux") == 3 ]] || echouer "the earlier try left no planes in its depot: $(ls -A retour/zz.lot)"
head -c $((3 * 128 * 128)) /dev/urandom > retour/zz.pic
: > couper
rm -f coupe premier restes
demarrer_hote
(cd retour && lancer sans_partage 128 128 distant 2> ../retour.err) &
pid_lot=$!
premier_revenu() {
  local taille nom
  { read -r taille && read -r nom; } < premier
  [[ $(stat -c %s "retour/$nom" 2> /dev/null) == "$taille" ]] && ! grep -qxF "$(cksum < "retour/$nom")" <<< "$vieux"
}
jusqua test -e coupe || echouer "the results of zz were never sent"
jusqua premier_revenu || echouer "the first file of zz's depot did not come back: $(cat premier)"
tuer_hote
wait "$pid_lot"
apres_mort $? retour.err retour/lot-plans-ssh.err "a return cut short"
rm -f couper
[[ $(restes) == zz ]] ||
  echouer "the return of zz was not cut short, or what came of it counts as complete: left $(restes)"
verifier_direct retour/zz 128 128
[[ -z $(depots retour) ]] || echouer "after a return cut short: depots left: $(depots retour)"

# --- A hostile remote ---------------------------------------------------------------
# It converts, then sends back in place of the results, for images a to f beside the
# user's file "garde" (of a plane's size): a's red plane a link to ../garde, with the
# rest of a complete depot; b's red plane a hard link to ./garde, with the rest; a FIFO
# for c's; a directory for d's; for e, whose failed try here left its depot and its
# report, a link as the depot's lock and a report of its own as the failed one; f's
# conversion whole, but another user's and setuid; and files named ../evil,
# ./a.lot/../evil, an absolute name, ./garde and ./evil. Nothing of it may reach the
# user's files or leave a name outside the depots, nor be taken with its owner or its
# mode; the last command converts every image here but f, as on one machine.
hostiles=(a b c d e f)
preparer_hostile() {
  local k
  mkdir "$1"
  for k in "${!hostiles[@]}"; do image "$1/${hostiles[k]}" "${lettres:k:6}" 16; done
  printf 'mine, keep me!!!' > "$1/garde"
  : > echouer
  (cd "$1" && limite lot-plans 4 4 e 2> /dev/null)
  rm -f echouer
  [[ -e $1/e.lot/rapport && -e $1/e.log ]] || echouer "e's failed try left no report in its depot"
}
preparer_hostile reference-hostile
(cd reference-hostile && une_machine 4 4 2> /dev/null) || echouer "the hostile batch on one machine fails"
mkdir -p envoye/a.lot envoye/b.lot envoye/c.lot envoye/d.lot/d.r envoye/e.lot envoye/f.lot
(
  cd envoye || exit 1
  printf 'HACKED, HACKED!!' > garde
  ln garde b.lot/b.r
  ln -s ../garde a.lot/a.r
  for f in a.lot/a.v a.lot/a.b b.lot/b.v b.lot/b.b; do printf '0123456789abcdef' > "$f"; done
  rapport_attendu a 4 4 > a.lot/rapport.complet
  rapport_attendu b 4 4 > b.lot/rapport.complet
  mkfifo c.lot/c.r
  : > d.lot/d.r/dedans
  ln -s /dev/null e.lot/lot-plans.verrou
  echo failed > e.lot/rapport
  cp ../reference-hostile/f.pic f.lot/
  (cd f.lot && limite "${emulateur[@]}" "$separer" f 4 4 > rapport.complet)
  chmod 4666 f.lot/f.[rvb] f.lot/rapport.complet
  chown 4242 f.lot/f.[rvb] f.lot/rapport.complet 2> /dev/null
  for f in evil evil-dehors evil-point absolu; do echo evil > "$f"; done
  limite tar -c -P -f ../hostile.tar --transform 's,^\./evil-dehors$,../evil,;s,^\./evil-point$,./a.lot/../evil,' \
    --transform "s,^\./absolu\$,$tmp/hostile/absolu," ./garde ./b.lot/b.r ./a.lot/a.r ./a.lot/a.v \
    ./a.lot/a.b ./a.lot/rapport.complet ./b.lot/b.v ./b.lot/b.b ./b.lot/rapport.complet ./c.lot/c.r \
    ./d.lot/d.r ./e.lot/lot-plans.verrou ./e.lot/rapport ./f.lot/f.r ./f.lot/f.v ./f.lot/f.b \
    ./f.lot/rapport.complet ./evil-dehors ./evil-point ./evil ./absolu
) || echouer "the hostile archive cannot be made"
mkdir hostile
preparer_hostile hostile/lot
rm -f restes
demarrer_hote
(cd hostile/lot && lancer sans_partage 4 4 distant 2> ../../hostile.err)
statut=$?
rm -f hostile.tar
((statut == 0)) || echouer "a hostile remote: status $statut, not 0: $(cat hostile.err)"
[[ $(restes) == "$(printf '%s\n' "${hostiles[@]:0:5}")" ]] ||
  echouer "a hostile remote: the last command found left $(restes), not every image but f"
pareil hostile/lot reference-hostile "a hostile remote"
[[ -z $(find "$tmp" -name 'evil*' ! -path "$tmp/envoye/*") && ! -e "$tmp/hostile/absolu" ]] ||
  echouer "a hostile remote: files escaped the depots: $(find "$tmp" -name 'evil*' -o -name absolu)"
[[ -z $(depots hostile/lot) ]] || echouer "a hostile remote: depots left: $(depots hostile/lot)"

exit $echecs
