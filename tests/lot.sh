#!/bin/bash
# lot-plans on one machine: a batch of awkward names run, broken and run again; reports
# cut short, runners killed at any moment, two batches at once, files planted by another
# user, a huge report, the way back. Whatever happens, a file that was there before a
# job is never removed or changed, and running the same command again ends right.
# Usage: lot.sh LOT_PLANS SEPARER_PLANS REUNIR_PLANS [EMULATOR ARGS...]
set -uo pipefail
lot=$(realpath "$1")
separer=$(realpath "$2")
reunir=$(realpath "$3")
shift 3
emulateur=("$@")

dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
# The runner calls the commands by name, as installed.
mkdir "$dossier/bin"
for commande in separer-plans:$separer reunir-plans:$reunir lot-plans:$lot; do
  printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "${emulateur[@]}" "${commande#*:}")" > "$dossier/bin/${commande%%:*}"
  chmod +x "$dossier/bin/${commande%%:*}"
done
export PATH=$dossier/bin:$PATH
export LC_ALL=C

echecs=0
echouer() { printf 'FAIL: %s\n' "$*"; echecs=1; }
# Every run of the runner is bounded in time.
lot_plans() { timeout 120 "${emulateur[@]}" "$lot" "$@"; }
# attendre STATUS 'WHAT' COMMAND...: runs the command, which must end with STATUS.
attendre() {
  local attendu=$1 quoi=$2 statut=0
  shift 2
  "$@" 2> "$dossier/erreurs" || statut=$?
  ((statut == attendu)) || { echouer "$quoi: status $statut, not $attendu: $(cat "$dossier/erreurs")"; return 1; }
}
# An image of N pixels, each the three bytes R, G and B: each plane is N times one byte.
image() { yes RGB | tr -d '\n' | head -c $((3 * $1)) > "$2.pic"; }
# plans_justes NAME N: the three planes of an image made by `image`.
plans_justes() {
  local nom=$1 n=$2 plan
  for plan in r:R v:G b:B; do
    [[ -f $nom.${plan%:*} && $(stat -c %s -- "$nom.${plan%:*}") == "$n" &&
       -z $(tr -d "${plan#*:}" < "$nom.${plan%:*}" | head -c 1) ]] ||
      echouer "$nom.${plan%:*} is not $n bytes of ${plan#*:}"
  done
}
# The report of a complete run of the command on BASE with N pixels.
rapport_complet() {
  local base=$1 n=$2 i
  printf 'Le nom generique des fichiers est : %s\nEntree : %s.pic\nSortie : %s.r , %s.v , %s.b\n' \
    "$base" "$base" "$base" "$base" "$base"
  printf 'Nombre de pixels a convertir %d \n' "$n"
  for ((i = 0; i < n; i++)); do echo $i; done
  echo "Fin de la conversion"
}
# Whatever a job leaves, the depot must not stay after a complete one.
sans_depot() { [[ ! -e $1.lot ]] || echouer "$1.lot is left after a complete run"; }
# empreinte FILE...: content and inode of each, to tell a file changed or replaced.
empreinte() { local f; for f in "$@"; do printf '%s %s\n' "$(stat -c %i -- "$f")" "$(sha1sum < "$f")"; done; }
# Everything under the current directory: names, kinds, inodes, owners, modes, link
# targets, and the content of each regular file.
instantane() {
  find . -printf '%p %y %i %s %u %m %l\n' | sort
  find . -type f -exec sha1sum {} + | sort
}

# A batch of awkward names, run, then run again after a change to the set of images.
batch() {
  mkdir "$dossier/lot" && cd "$dossier/lot" || return
  mkdir "sous dossier"
  local bonnes=("a b" "-tiret" "sous dossier/guil\"lemet" $'apo\'s\nligne' 'dol$lar' "x.pic")
  local nom
  for nom in "${bonnes[@]}"; do image 16 "$nom"; done
  image 10 court
  image 16 occupee
  printf 'mine, keep me' > occupee.v
  attendre 1 "first run" lot_plans 4 4 "${bonnes[@]}" court occupee
  for nom in "${bonnes[@]}"; do
    plans_justes "$nom" 16
    cmp -s -- "$nom.log" <(rapport_complet "${nom##*/}" 16) || echouer "$nom.log is not the complete report"
    sans_depot "$nom"
  done
  grep -q "^lot-plans: echec de court : Le fichier court.pic ne contient que 10 pixels sur 16 $" "$dossier/erreurs" ||
    echouer "the failed image is not named with its report's last line: $(cat "$dossier/erreurs")"
  grep -q "^lot-plans: echec de occupee : Le fichier occupee.v existe deja $" "$dossier/erreurs" ||
    echouer "the taken plane is not named"
  [[ $(cat occupee.v) == "mine, keep me" && ! -e occupee.r && ! -e occupee.b && ! -e occupee.lot ]] ||
    echouer "an image with a taken plane was converted, or its plane changed"
  [[ ! -e court.r && $(tail -n 1 court.log) == "Le fichier court.pic ne contient que 10 pixels sur 16 " ]] ||
    echouer "the short image's planes were put in place, or its report is not beside it"
  [[ $(stat -c %a court.lot) == 700 ]] || echouer "a depot is open to others: $(stat -c %a court.lot)"
  local avant
  avant=$(empreinte "${bonnes[@]/%/.log}" "${bonnes[@]/%/.r}")

  # Fixed, plus a new image and one gone: only what is not complete is done.
  image 16 court
  image 16 nouvelle
  rm -- "a b".*
  LC_ALL=C.UTF-8 attendre 1 "second run, under another locale" lot_plans 4 4 nouvelle "${bonnes[@]:1}" court occupee "a b"
  plans_justes court 16
  plans_justes nouvelle 16
  sans_depot court
  for nom in "${bonnes[@]:1}"; do
    grep -qxF -- "$(empreinte "$nom.log")" <<< "$avant" && grep -qxF -- "$(empreinte "$nom.r")" <<< "$avant" ||
      echouer "$nom, complete, was run again"
  done
  grep -q "^lot-plans: echec de a b : Impossible d'ouvrir a b.pic en lecture $" "$dossier/erreurs" ||
    echouer "an image that is gone is not reported: $(cat "$dossier/erreurs")"
  [[ $(cat occupee.v) == "mine, keep me" ]] || echouer "occupee.v changed"
  attendre 0 "-n" lot_plans -n 4 4 court occupee neuve > /dev/null
  [[ $(lot_plans -n 4 4 court occupee neuve | tr '\0' '|') == "occupee|neuve|" ]] ||
    echouer "-n does not list exactly the images to convert"
  cd "$dossier" || return
}

# A report cut by a file-size limit, at the refusal or in the conversion: what was there
# is kept, and the run again, without the limit, completes the image. (The limit is set
# in a subshell, whose failure is counted here.)
rapports_coupes() {
  mkdir "$dossier/coupe" && cd "$dossier/coupe" || return
  local n
  n=$(printf 'n%.0s' $(seq 154))
  head -c 12 /dev/urandom > "$n.pic"
  echo mine > "$n.r"
  : > "$n.v"
  (ulimit -f 1; attendre 1 "refusal with a limit" lot_plans 2 2 "$n") || echecs=1
  [[ $(cat "$n.r") == mine && -f $n.v && ! -s $n.v && ! -e $n.b ]] || echouer "a file there before the job changed"
  rm -- "$n.r" "$n.v"
  image 4000 coupee
  (ulimit -f 8; attendre 1 "conversion cut by a limit" lot_plans 80 50 coupee) || echecs=1
  [[ ! -e coupee.r && -d coupee.lot ]] || echouer "a cut conversion put its planes in place"
  attendre 0 "the cut conversion redone" lot_plans 80 50 coupee
  plans_justes coupee 4000
  sans_depot coupee
  cd "$dossier" || return
}

# The runner killed at random moments of its jobs, then run again: the images end whole,
# each plane made once, and nothing is left of the depots.
tues() {
  mkdir "$dossier/tues" && cd "$dossier/tues" || return
  local i pid
  for i in 1 2 3; do image 1000000 "t$i"; done
  # The runner itself is killed (no timeout in between: the kill bounds it).
  for delai in 0 0.003 0.006 0.01 0.02 0.03 0.05 0.08; do
    ("${emulateur[@]}" "$lot" 1000 1000 t1 t2 t3 2>/dev/null) &
    pid=$!
    sleep "$delai"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  attendre 0 "run again after kills" lot_plans 1000 1000 t1 t2 t3
  for i in 1 2 3; do
    plans_justes "t$i" 1000000
    sans_depot "t$i"
    [[ $(tail -n 1 "t$i.log") == "Fin de la conversion" && $(stat -c %s "t$i.log") == 6889032 ]] ||
      echouer "t$i.log is not whole"
  done

  # No conversion goes on behind a killed runner: one that waits on its input is killed
  # with it.
  # A name of this run's own, since other runs of these tests may be going on.
  local f=fifo$$
  mkfifo "$f.pic"
  timeout 30 sleep 20 > "$f.pic" &
  local ecrivain=$!
  ("${emulateur[@]}" "$lot" 2 2 "$f" 2>/dev/null) &
  pid=$!
  for ((i = 0; i < 100; i++)); do pgrep -f "separer-plans $f 2 2$" > /dev/null && break; sleep 0.1; done
  ((i < 100)) || echouer "the conversion waiting on its input did not start"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  for ((i = 0; i < 100; i++)); do pgrep -f "separer-plans $f 2 2$" > /dev/null || break; sleep 0.1; done
  ((i == 100)) && echouer "a conversion outlived its runner"
  kill "$ecrivain" 2>/dev/null
  wait "$ecrivain" 2>/dev/null

  # Stopped between the steps that put a complete conversion in place: kept with -k,
  # then some of it put in place by hand, as a runner killed there leaves it.
  image 16 p1
  image 16 p2
  attendre 0 "-k" lot_plans -k 4 4 p1 p2
  [[ -d p1.lot && ! -e p1.r && ! -e p1.log ]] || echouer "-k put results in place"
  # The mark stays with the kept depot: others may not even read it.
  [[ $(stat -c %a p1.lot/lot-plans.verrou) == 600 ]] || echouer "a mark is open to others: $(stat -c %a p1.lot/lot-plans.verrou)"
  ln p1.lot/p1.r p1.r
  for f in p2.r p2.v p2.b; do ln "p2.lot/$f" "$f"; done
  ln p2.lot/rapport.complet p2.log
  rm p2.lot/p2.r p2.lot/p2.v p2.lot/p2.b p2.lot/p2.pic p2.lot/rapport.complet
  attendre 0 "placing resumed" lot_plans 4 4 p1 p2
  plans_justes p1 16
  plans_justes p2 16
  sans_depot p1
  sans_depot p2

  # A depot that came back cut short from another machine: the mark of a complete
  # conversion without all of its results, or with one cut, beside the failed report of
  # a try made here, and a copier's leftover directory. Converted again, never put in
  # place as it is.
  image 16 q1
  image 16 q2
  image 2 q3
  attendre 1 "a failed try" lot_plans 4 4 q3
  image 16 q3
  attendre 0 "-k" lot_plans -k 4 4 q1 q2
  rm q1.lot/q1.v
  head -c 3 q2.lot/q2.b > q2.b.court && mv q2.b.court q2.lot/q2.b
  cp q2.lot/rapport.complet q3.lot/rapport.complet
  for f in q3.r q3.v q3.b; do printf 'RGBR' > "q3.lot/$f"; done
  mkdir -p "q1.lot/.~tmp~/sous" && : > "q1.lot/.~tmp~/sous/q1.r"
  [[ $(lot_plans -n 4 4 q1 q2 q3 | tr '\0' '|') == "q1|q2|q3|" ]] || echouer "-n passes over a depot cut short"
  attendre 0 "depots cut short" lot_plans 4 4 q1 q2 q3
  for f in q1 q2 q3; do plans_justes "$f" 16; sans_depot "$f"; done

  # A depot that others may write into is not the runner's alone, be they its group or
  # anyone: refused, even empty.
  local mode
  for mode in 770 707; do
    image 4 "ouvert$mode"
    mkdir -m "$mode" "ouvert$mode.lot"
    chmod "$mode" "ouvert$mode.lot"
    attendre 2 "a depot open to others ($mode)" lot_plans 2 2 "ouvert$mode"
    grep -qx "lot-plans: echec de ouvert$mode : ouvert$mode.lot est ouvert en ecriture a d'autres" "$dossier/erreurs" ||
      echouer "a depot open to others ($mode) is not named: $(cat "$dossier/erreurs")"
    [[ -z $(ls -A "ouvert$mode.lot") && ! -e ouvert$mode.r && ! -e ouvert$mode.log ]] ||
      echouer "a depot open to others ($mode) was used"
  done
  cd "$dossier" || return
}

# Two batches on the same images at once: never two jobs on one image, and in the end
# every image whole; the batch that found an image taken says so (status 2).
# deux_lots WHAT PIXELS DIM1 DIM2 NAME...: the two batches, then a third alone.
deux_lots() {
  local quoi=$1 pixels=$2 dim1=$3 dim2=$4 nom s1=0 s2=0 p1 p2
  shift 4
  lot_plans "$dim1" "$dim2" "$@" 2> un & p1=$!
  lot_plans "$dim1" "$dim2" "$@" 2> deux & p2=$!
  wait $p1 || s1=$?
  wait $p2 || s2=$?
  [[ $s1 =~ ^[02]$ && $s2 =~ ^[02]$ ]] || echouer "$quoi: statuses $s1 and $s2: $(cat un deux)"
  grep -v -e 'traite par un autre lot' un deux && echouer "$quoi: unexpected messages"
  attendre 0 "$quoi: after two batches" lot_plans "$dim1" "$dim2" "$@"
  for nom in "$@"; do plans_justes "$nom" "$pixels"; sans_depot "$nom"; done
}
ensemble() {
  mkdir "$dossier/ensemble" && cd "$dossier/ensemble" || return
  local i tour noms=()
  for i in 1 2 3 4; do image 40000 "e$i"; noms+=("e$i"); done
  deux_lots "two batches" 40000 200 200 "${noms[@]}"
  # Small images, raced round after round: one batch opens a depot while the other is
  # making it or removing it.
  for tour in {1..10}; do
    noms=()
    for i in {1..16}; do image 4 "t$i"; noms+=("t$i"); done
    deux_lots "round $tour" 4 1 4 "${noms[@]}"
    rm -- t*.*
  done
  # The lock held by another process: refused, nothing done.
  image 4 verrouillee
  mkdir -m 700 verrouillee.lot
  : > verrouillee.lot/lot-plans.verrou
  # Held until `pris` is removed.
  timeout 30 flock verrouillee.lot/lot-plans.verrou sh -c ': > pris; while [ -e pris ]; do sleep 0.1; done' &
  local tient=$!
  for ((i = 0; i < 100; i++)); do [[ -e pris ]] && break; sleep 0.1; done
  attendre 2 "a held lock" lot_plans 2 2 verrouillee
  grep -q "verrouillee est traite par un autre lot" "$dossier/erreurs" || echouer "a held lock is not named"
  [[ ! -e verrouillee.r && ! -e verrouillee.log ]] || echouer "an image whose lock is held was converted"
  rm pris
  wait "$tient"
  cd "$dossier" || return
}

# Files of the user's own in the way of a job: never taken for the runner's, never
# replaced, and nothing put in place by halves.
en_travers() {
  mkdir "$dossier/travers" && cd "$dossier/travers" || return
  # A directory of the name of a depot: the user's, unless it is empty.
  image 4 z
  mkdir z.lot
  echo precieux > z.lot/rapport
  echo garde > z.lot/z.r
  attendre 2 "a directory named as a depot" lot_plans 2 2 z
  [[ $(cat z.lot/rapport z.lot/z.r) == $'precieux\ngarde' && ! -e z.r && ! -e z.log ]] ||
    echouer "a directory named as a depot was used"
  image 4 vide
  mkdir vide.lot
  attendre 0 "an empty directory named as a depot" lot_plans 2 2 vide
  plans_justes vide 4
  sans_depot vide
  # Other names of a depot the runner did not make, each in a directory of its own:
  # left as they are, and refused for what they are.
  local ligne cas message avant
  local depots=(
    "fichier|x.lot n'est pas un dossier"
    "lien|x.lot n'est pas un dossier"
    "un-fichier|x.lot n'a pas ete fait par lot-plans"
    "un-dossier|x.lot n'a pas ete fait par lot-plans"
    "marque-fifo|x.lot/lot-plans.verrou n'est pas un fichier de l'utilisateur"
    "marque-autre|x.lot/lot-plans.verrou n'est pas un fichier de l'utilisateur"
  )
  for ligne in "${depots[@]}"; do
    cas=${ligne%%|*} message=${ligne#*|}
    if [[ $cas == marque-autre ]] && ((EUID != 0)); then
      echo "a mark of another user: not checked (needs root to give it away)"
      continue
    fi
    mkdir "$cas" && cd "$cas" || return
    image 4 x
    case $cas in
      fichier) echo mine > x.lot ;;
      # The target within the snapshot: a mark written through the link is seen.
      lien) mkdir -m 700 cible; ln -s cible x.lot ;;
      un-fichier) mkdir -m 700 x.lot; echo mine > x.lot/notes ;;
      un-dossier) mkdir -m 700 x.lot x.lot/vide ;;
      # Opened without blocking, but never locked nor taken for a mark.
      marque-fifo) mkdir -m 700 x.lot; mkfifo x.lot/lot-plans.verrou ;;
      marque-autre) mkdir -m 700 x.lot; : > x.lot/lot-plans.verrou; chown 65534 x.lot/lot-plans.verrou ;;
    esac
    avant=$(instantane)
    attendre 2 "a depot not the runner's: $cas" timeout 20 "${emulateur[@]}" "$lot" 2 2 x
    grep -qxF "lot-plans: echec de x : $message" "$dossier/erreurs" ||
      echouer "a depot not the runner's: $cas: not said: $message: $(cat "$dossier/erreurs")"
    [[ $(instantane) == "$avant" ]] || echouer "a depot not the runner's: $cas: files changed"
    cd .. || return
  done
  # A dangling link in place of a result name takes it as a file would, and stays.
  image 4 l
  ln -s nulle-part l.r
  attendre 1 "a dangling link on a result name" lot_plans 2 2 l
  grep -qx "lot-plans: echec de l : Le fichier l.r existe deja " "$dossier/erreurs" ||
    echouer "a dangling link on a result name is not named: $(cat "$dossier/erreurs")"
  [[ -L l.r && $(readlink l.r) == nulle-part && ! -e nulle-part && ! -e l.v && ! -e l.log && ! -e l.lot ]] ||
    echouer "a dangling link on a result name was followed or replaced"
  # Converted elsewhere (-k), then a result name or the report taken here: nothing of
  # it is put in place.
  image 4 k1
  image 4 k2
  attendre 0 "-k" lot_plans -k 2 2 k1 k2
  echo "mine, keep me" > k1.v
  echo "my notes" > k2.log
  [[ -z $(lot_plans -n 2 2 k1 k2 | tr -d '\0') ]] || echouer "-n lists depots already converted"
  attendre 2 "results put in place over taken names" lot_plans 2 2 k1 k2
  grep -q "^lot-plans: echec de k1 : Le fichier k1.v existe deja $" "$dossier/erreurs" &&
    grep -q "^lot-plans: echec de k2 : k2.log existe deja et ne vient pas de ce lot$" "$dossier/erreurs" ||
    echouer "taken names at placing: $(cat "$dossier/erreurs")"
  [[ $(cat k1.v) == "mine, keep me" && $(cat k2.log) == "my notes" ]] || echouer "a taken name was replaced"
  [[ ! -e k1.r && ! -e k1.b && ! -e k1.log && ! -e k2.r ]] || echouer "results were put in place by halves"
  # A report that goes on after the closing line is not complete, and is not the runner's.
  image 4 apres
  { rapport_complet apres 4; echo suite; } > apres.log
  attendre 2 "a report going on after its closing line" lot_plans 2 2 apres
  [[ ! -e apres.r && $(tail -n 1 apres.log) == suite ]] || echouer "a report going on after its end was taken as complete"
  [[ -z $(lot_plans -n 2 2 apres | tr -d '\0') ]] || echouer "-n lists an image whose report is not the runner's"
  # No image: refused as the command would, and nothing is made.
  attendre 1 "no image" lot_plans 2 2 absente
  grep -q "^lot-plans: echec de absente : Impossible d'ouvrir absente.pic en lecture $" "$dossier/erreurs" ||
    echouer "a missing image is not named: $(cat "$dossier/erreurs")"
  [[ ! -e absente.lot && ! -e absente.log ]] || echouer "a missing image left a depot or a report"
  # The worst status wins: a refusal before a failure.
  attendre 2 "a refusal, then a failure" lot_plans 2 2 z absente
  cd "$dossier" || return
}

# A directory others can write to: what another user planted there is never trusted,
# and never drives a removal (status 2, nothing removed).
plantes() {
  if ((EUID != 0)) || ! command -v setpriv > /dev/null; then
    echo "planted files: not checked (needs root and setpriv to act as another user)"
    return
  fi
  mkdir -m 1777 "$dossier/partage" && cd "$dossier/partage" || return
  autre() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  local cas
  for cas in depot depot-lien rapport rapport-complet rapport-fifo rapport-lien copie; do
    mkdir "$cas" && chmod 1777 "$cas" && cd "$cas" || return
    image 4 i
    case $cas in
      depot) autre mkdir i.lot ;;
      # The target within the snapshot: a mark written through the link is seen.
      depot-lien) mkdir cible; ln -s cible i.lot ;;
      rapport) rapport_complet i 4 | sed '$d' | autre tee i.log > /dev/null ;;
      rapport-complet) rapport_complet i 4 | autre tee i.log > /dev/null ;;
      rapport-fifo) mkfifo i.log ;;
      rapport-lien) rapport_complet i 4 > ../vrai-$cas; ln -s ../vrai-$cas i.log ;;
      # An exact copy of what a failed run leaves, made by the other user.
      copie) autre mkdir -m 700 i.lot; autre touch i.lot/lot-plans.verrou i.lot/rapport i.lot/i.r
             autre ln i.lot/rapport i.log; : > i.r ;;
    esac
    local avant
    avant=$(instantane)
    attendre 2 "planted: $cas" lot_plans 2 2 i
    [[ $(instantane) == "$avant" ]] || echouer "planted: $cas: files changed"
    cd .. || return
  done
  cd "$dossier" || return
}

# Deciding reads only the end of a report: a complete image with a report of 30 GB
# (sparse) is passed over at once, and a failed one is redone as fast.
grands() {
  mkdir "$dossier/grand" && cd "$dossier/grand" || return
  image 4 g
  truncate -s 30G g.log 2>/dev/null || { echo "huge report: not checked (no sparse files)"; cd ..; return; }
  echo "Fin de la conversion" >> g.log
  attendre 0 "a 30 GB complete report" timeout 5 "${emulateur[@]}" "$lot" 2 2 g
  [[ ! -e g.r && ! -e g.lot ]] || echouer "a complete image was redone"
  cd "$dossier" || return
}

# The way back, and the warning for an input larger than the dimensions convert.
retour() {
  mkdir "$dossier/retour" && cd "$dossier/retour" || return
  local n
  for n in "r 1" $'r\n2'; do
    printf 'RRRR' > "$n.r"; printf 'GGGG' > "$n.v"; printf 'BBBB' > "$n.b"
  done
  attendre 0 "-r" lot_plans -r 2 2 "r 1" $'r\n2'
  for n in "r 1" $'r\n2'; do
    [[ $(cat -- "$n.pic") == RGBRGBRGBRGB ]] || echouer "-r: $n.pic is wrong"
    [[ $(tail -n 1 -- "$n.log") == "Fin de la conversion" ]] || echouer "-r: $n.log is not complete"
    sans_depot "$n"
  done
  printf 'RGBRGBRGB' > grosse.pic
  attendre 0 "an image larger than its dimensions" lot_plans 1 2 grosse
  grep -qF "lot-plans: avertissement : grosse.pic contient 9 octets, plus que les 6 que 1 x 2 font convertir" \
    "$dossier/erreurs" || echouer "no warning for an image larger than its dimensions: $(cat "$dossier/erreurs")"
  cd "$dossier" || return
}

# The one-machine recipe with GNU parallel, resumed under another collation after the
# set of images changed: exactly the images not complete are done.
recette() {
  if ! parallel --version 2>/dev/null | grep -q "GNU parallel"; then
    echo "GNU parallel recipe: not checked (GNU parallel is not installed)"
    return
  fi
  mkdir "$dossier/recette" && cd "$dossier/recette" || return
  local nom
  for nom in aa B "a b"; do image 16 "$nom"; done
  image 3 ab
  mkdir x.pic
  lancer() {
    find . -type f -name '*.pic' -print0 |
      LC_COLLATE=$1 timeout 120 parallel -0 -X lot-plans 4 4 {.} 2> "$dossier/erreurs"
  }
  lancer en_US.UTF-8
  (($? == 1)) || echouer "recipe: the first run did not fail for the short image"
  local avant
  avant=$(empreinte aa.log "a b.log")
  image 16 ab
  image 16 ac
  rm -- B.*
  lancer C || echouer "recipe resumed: $(cat "$dossier/erreurs")"
  for nom in aa ab ac "a b"; do plans_justes "$nom" 16; sans_depot "$nom"; done
  [[ $(empreinte aa.log "a b.log") == "$avant" ]] || echouer "recipe: a complete image was redone"
  [[ ! -e B.r && ! -e x.pic.lot && ! -e x.log ]] || echouer "recipe: a removed image or a directory was converted"
  cd "$dossier" || return
}

# -p, for machines that share no directory: the depots of the images still to convert
# are made before anything is sent, so that a copy cut short on its way back lands in
# a depot of the runner's, and only the images so prepared are listed.
prepares() {
  mkdir "$dossier/prepares" && cd "$dossier/prepares" || return
  local nom liste statut=0
  for nom in neuve faite etrangere revenue; do image 4 "$nom"; done
  attendre 0 "complete before -p" lot_plans 2 2 faite
  attendre 0 "converted in its depot before -p" lot_plans -k 2 2 revenue
  mkdir etrangere.lot && echo mine > etrangere.lot/x
  liste=$(lot_plans -p 2 2 neuve faite etrangere revenue absente 2> "$dossier/erreurs" | tr '\0' '\n') || statut=$?
  ((statut == 2)) || echouer "-p: status $statut, not 2: $(cat "$dossier/erreurs")"
  [[ $liste == neuve ]] || echouer "-p listed: $liste"
  [[ $(ls -A neuve.lot) == lot-plans.verrou ]] || echouer "-p: the depot of neuve holds: $(ls -A neuve.lot)"
  [[ ! -e faite.lot && ! -e absente.lot && $(cat etrangere.lot/x) == mine ]] || echouer "-p made or changed a depot it should not"
  grep -qx "lot-plans: echec de etrangere : etrangere.lot n'a pas ete fait par lot-plans" "$dossier/erreurs" &&
    grep -qx "lot-plans: echec de absente : Impossible d'ouvrir absente.pic en lecture " "$dossier/erreurs" ||
    echouer "-p: refusals not named: $(cat "$dossier/erreurs")"
  # A copy cut short, as rsync --delay-updates leaves one: its staging directory holding
  # part of a plane, and a temporary file.
  mkdir neuve.lot/.~tmp~ && printf RR > neuve.lot/.~tmp~/neuve.r && : > neuve.lot/.neuve.v.Ab12Cd
  attendre 0 "a copy cut short into its depot, converted here" lot_plans 2 2 neuve
  plans_justes neuve 4
  sans_depot neuve
  # Without -p, the same copy makes a directory that is not the runner's: kept, refused.
  image 4 seule
  mkdir -m 700 seule.lot seule.lot/.~tmp~ && printf RR > seule.lot/.~tmp~/seule.r
  attendre 2 "a copy cut short into no depot" lot_plans 2 2 seule
  [[ $(cat seule.lot/.~tmp~/seule.r) == RR && ! -e seule.r ]] || echouer "a directory not the runner's was used"
  cd "$dossier" || return
}

# The command line: usage errors and help.
ligne() {
  local arguments
  for arguments in "" "2" "2 3" "-x 2 3 a" "-k -n 2 3 a" "-kp 2 3 a" "-n -p 2 3 a"; do
    # shellcheck disable=SC2086
    attendre 2 "usage '$arguments'" lot_plans $arguments
    grep -q '^lot-plans: usage : lot-plans' "$dossier/erreurs" || echouer "usage '$arguments': no usage line"
  done
  lot_plans --help | grep -q '^usage : lot-plans \[-r\] \[-k | -n | -p\] DIM1 DIM2 NAME...$' || echouer "--help"
}

batch
rapports_coupes
tues
en_travers
ensemble
plantes
grands
retour
recette
prepares
ligne
exit $echecs
