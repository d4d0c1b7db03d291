#!/bin/bash
# lot-plans on one machine. Whatever happens, a file that was there before a job is never
# removed or changed, and running the same command again ends right. Where each part of
# its manual, lot-plans(1), is tested (lot_entrelacs.sh: the moments too narrow to race,
# one row each there):
#   DESCRIPTION, run again and again, another locale    batch, recette
#   DESCRIPTION, several conversions at once            parallele
#   DESCRIPTION, complete                               complet, regles, courts
#   DESCRIPTION, only the first lines and the end read  grands
#   DESCRIPTION, the input looked at first, changed     entrees, regles
#   DESCRIPTION, the depot, placing with link(2)        complet, en_travers, tues, sequences
#   DESCRIPTION, failing before converting              regles, en_travers, complet, retour
#   DESCRIPTION, removing only inside depots            sequences, en_travers, plantes
#   DESCRIPTION, failures said as they end, quoted      dits, batch
#   DESCRIPTION, the progress on a terminal             parallele
#   DESCRIPTION, the reports' mode                      courts
#   DESCRIPTION, dimensions, --, PATH                   complet, dits
#   OPTIONS, -c                                         courts
#   OPTIONS, -r                                         retour, complet, courts
#   OPTIONS, -k                                         tues, complet, entrees, sequences, regles
#   OPTIONS, -n                                         batch, regles, entrees, en_travers, ensemble
#   OPTIONS, -p                                         prepares, regles
#   OPTIONS, -j (and the open-file and process limits)  parallele, dits, unix, ligne
#   OPTIONS, -a, -t                                     listes, recette, entrees, ligne
#   OPTIONS, --help, --version, the syntax, repeats     ligne, unix
#   OPTIONS, an image named twice, in any spelling      listes
#   CONCURRENCY, the lock, two batches                  ensemble
#   CONCURRENCY, a killed runner, a stopped group       tues
#   CONCURRENCY, shared directories                     plantes, tues, en_travers
#   SIGNALS, a stop, the counts after it                arret (a second stop: lot_entrelacs.sh)
#   SIGNALS, ignored or blocked at start                unix, arret
#   SIGNALS, SIGCHLD, SIGPIPE, closed descriptors       unix
#   SIGNALS, the conversions' signals                   unix
#   EXIT STATUS, the worst of the batch, 128+signal     en_travers, arret, and every lancer
#   DIAGNOSTICS, Impossible d'ouvrir, contient          batch, complet, entrees, regles, en_travers, retour
#   DIAGNOSTICS, a change, existe deja                  entrees, regles, complet, en_travers, sequences
#   DIAGNOSTICS, pas un fichier, pas un dossier...      regles, en_travers, plantes, tues, prepares
#   DIAGNOSTICS, traite par un autre lot                ensemble
#   DIAGNOSTICS, the command's end, coupe, vide         dits, arret
#   DIAGNOSTICS, causes, le lot s'arrete, reste dans    dits
#   DIAGNOSTICS, file : error, n'a pu etre vide...      dits (lot_entrelacs.sh)
#   DIAGNOSTICS, introuvable, ne peut etre lance        dits (prepare a se lancer: lot_entrelacs.sh)
#   DIAGNOSTICS, lists, demarrage, the command line     listes, dits, ligne
#   DIAGNOSTICS, ecriture des noms, the summary         unix, batch, dits, listes, arret
#   EXAMPLES, the recipes on one machine, the redos     recette, batch, entrees
#   EXAMPLES, ssh, Slurm                                (ssh.sh, slurm.sh)
#   FILES, the depot's files                            courts, regles, en_travers, tues
# Not in the manual, and tested in unix: the runner asleep while its conversions run, a
# child it did not start, the descriptors a conversion holds. Not tested: the quota
# cause (it needs quotas set up). The helpers below run the runner (lot_plans, lancer,
# echouee), check what it said (dit), wait (jusqua), make or check files (image,
# plans_justes, rapport_complet, complete, sans_depot, empreinte, instantane, converties)
# and report a failure (echouer); rapport_court serves courts, deux_lots ensemble, and a
# function defined within a test serves it alone.
# Usage: lot.sh LOT_PLANS SEPARER_PLANS REUNIR_PLANS [EMULATOR ARGS...]
set -uo pipefail
lot=$(realpath "$1")
separer=$(realpath "$2")
reunir=$(realpath "$3")
shift 3
emulateur=("$@")
# Under an emulator every program is tens of times slower: limits grow with it.
((${#emulateur[@]})) && lent=10 || lent=1

dossier=$(mktemp -d)
trap 'umount "$dossier/dits/plein" "$dossier/dits/reserve" 2> /dev/null; rm -rf "$dossier"' EXIT
# The runner calls the commands by name, as installed. Each conversion is journaled:
# its directory and base name, each ended by a NUL byte.
# bin-sans-journal holds the same commands unjournaled, for the runs under a file-size
# limit: the journal, grown past it, would kill its writer.
mkdir "$dossier/bin" "$dossier/bin-sans-journal"
for commande in separer-plans:$separer reunir-plans:$reunir lot-plans:$lot; do
  execution=$(printf 'exec %s "$@"' "$(printf '%q ' "${emulateur[@]}" "${commande#*:}")")
  {
    echo '#!/bin/sh'
    # Under the journal's lock: conversions at once would interleave the pieces of a name.
    [[ ${commande%%:*} == lot-plans ]] ||
      printf '{ flock 9 && printf "%%s\\0%%s\\0" "$PWD" "$1" >&9; } 9>> %q\n' "$dossier/journal"
    echo "$execution"
  } > "$dossier/bin/${commande%%:*}"
  printf '#!/bin/sh\n%s\n' "$execution" > "$dossier/bin-sans-journal/${commande%%:*}"
  chmod +x "$dossier/bin/${commande%%:*}" "$dossier/bin-sans-journal/${commande%%:*}"
done
export PATH=$dossier/bin:$PATH
export LC_ALL=C

echecs=0
echouer() { printf 'FAIL: %s\n' "$*"; echecs=1; }
# Every run of the runner is bounded in time.
lot_plans() { timeout $((120 * lent)) "${emulateur[@]}" "$lot" "$@"; }
# lancer STATUS 'WHAT' COMMAND...: runs the command, which must end with STATUS; its
# standard error is left in $dossier/erreurs.
lancer() {
  local attendu=$1 quoi=$2 statut=0
  shift 2
  "$@" 2> "$dossier/erreurs" || statut=$?
  ((statut == attendu)) || { echouer "$quoi: status $statut, not $attendu: $(cat "$dossier/erreurs")"; return 1; }
}
# dit 'WHAT' LINE: standard error holds that line, exactly.
dit() { grep -qxF -- "$2" "$dossier/erreurs" || echouer "$1: not said: $2: $(cat "$dossier/erreurs")"; }
# jusqua SECONDS COMMAND...: waits until COMMAND succeeds, or fails after SECONDS
# (scaled under an emulator).
jusqua() {
  local fin=$((SECONDS + $1 * lent))
  shift
  until "$@"; do
    ((SECONDS < fin)) || return 1
    sleep 0.05
  done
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
# The report of a complete split (with -r as its second argument, join) of BASE, N pixels.
rapport_complet() {
  local base=$1 n=$2 i
  printf 'Le nom generique des fichiers est : %s\n' "$base"
  if [[ ${3:-} == -r ]]; then
    printf 'Entree : %s.r , %s.v , %s.b\nSortie : %s.pic\n' "$base" "$base" "$base" "$base"
  else
    printf 'Entree : %s.pic\nSortie : %s.r , %s.v , %s.b\n' "$base" "$base" "$base" "$base"
  fi
  printf 'Nombre de pixels a convertir %d \n' "$n"
  for ((i = 0; i < n; i++)); do echo $i; done
  echo "Fin de la conversion"
}
# complete NAME N: planes, report and no depot, as a complete run leaves them.
complete() {
  plans_justes "$1" "$2"
  cmp -s -- "$1.log" <(rapport_complet "${1##*/}" "$2") || echouer "$1.log is not the complete report"
  sans_depot "$1"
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
# converties NAME: how many conversions of NAME, in the current directory, the journal holds.
converties() {
  local depot
  depot=$(pwd -P)/$1.lot
  [[ -e $dossier/journal ]] || { echo 0; return; }
  awk -v RS='\0' -v depot="$depot" 'NR % 2 == 1 { ici = $0 } NR % 2 == 0 && ici == depot { n++ } END { print n + 0 }' \
    "$dossier/journal"
}
# A command that fails, as a conversion that went wrong: a report line, status 1.
mkdir "$dossier/bin-echec"
printf '#!/bin/sh\necho "Erreur simulee"\nexit 1\n' > "$dossier/bin-echec/separer-plans"
chmod +x "$dossier/bin-echec/separer-plans"
echouee() { PATH=$dossier/bin-echec:$PATH lot_plans "$@"; }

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
  lancer 1 "first run" lot_plans 4 4 "${bonnes[@]}" court occupee
  for nom in "${bonnes[@]}"; do complete "$nom" 16; done
  dit "a short image" "lot-plans: echec de court : court.pic contient 30 octets au lieu des 48 de 4 x 4 pixels"
  dit "a taken plane" "lot-plans: echec de occupee : Le fichier occupee.v existe deja et differe de la conversion"
  dit "the summary" "lot-plans : 8 images, 6 completes dont 6 converties, 2 en echec, en $(grep -o '[0-9.]* s$' "$dossier/erreurs")"
  [[ $(cat occupee.v) == "mine, keep me" && ! -e occupee.r && ! -e occupee.b && ! -e occupee.lot ]] ||
    echouer "an image with a taken plane was converted, or its plane changed"
  [[ ! -e court.r && ! -e court.log && ! -e court.lot ]] || echouer "an image of the wrong size was converted"
  # New images that their inputs fail (of the wrong size, missing, a directory) leave
  # their directory as it was, converting or preparing: no depot is made for them, not
  # even for a moment.
  mkdir fautives && image 10 fautives/courte && mkdir fautives/dossier.pic
  local option avant
  for option in -j1 -p; do
    avant=$(stat -c %y fautives)
    lancer 1 "inputs that fail new images ($option)" lot_plans "$option" 4 4 fautives/courte fautives/absente fautives/dossier
    [[ $(stat -c %y fautives) == "$avant" ]] || echouer "inputs that fail new images ($option): their directory changed"
  done
  local avant
  avant=$(empreinte "${bonnes[@]/%/.log}" "${bonnes[@]/%/.r}")

  # Fixed, plus a new image and one gone: only what is not complete is done.
  image 16 court
  image 16 nouvelle
  rm -- "a b".*
  LC_ALL=C.UTF-8 lancer 1 "second run, under another locale" lot_plans 4 4 nouvelle "${bonnes[@]:1}" court occupee "a b"
  complete court 16
  complete nouvelle 16
  for nom in "${bonnes[@]:1}"; do
    grep -qxF -- "$(empreinte "$nom.log")" <<< "$avant" && grep -qxF -- "$(empreinte "$nom.r")" <<< "$avant" ||
      echouer "$nom, complete, was run again"
  done
  dit "an image gone" "lot-plans: echec de a b : Impossible d'ouvrir a b.pic en lecture "
  [[ $(cat occupee.v) == "mine, keep me" ]] || echouer "occupee.v changed"
  lancer 1 "-n" lot_plans -n 4 4 court occupee neuve > /dev/null
  image 4 neuve
  [[ $(lot_plans -n 4 4 court occupee neuve 2> /dev/null | tr '\0' '|') == "" ]] ||
    echouer "-n lists images that would fail"
  image 16 neuve
  [[ $(lot_plans -n 4 4 court occupee neuve 2> "$dossier/erreurs" | tr '\0' '|') == "neuve|" ]] ||
    echouer "-n does not list exactly the images to convert"
  dit "-n, its summary" "lot-plans : 3 images, 1 a convertir, 1 en echec, en $(grep -o '[0-9.]* s$' "$dossier/erreurs")"
  cd "$dossier" || return
}

# What complete means: the report of this direction, whose first lines name this run's
# pixel count and whose last whole line is the closing line, and every result, of the
# size the dimensions give. Anything else is converted again, or fails when a name holds
# other bytes than the conversion's; nothing of the user's is ever replaced.
complet() {
  mkdir "$dossier/complet" && cd "$dossier/complet" || return
  # Wrong dimensions fail before anything is made, too small or not numbers; the right
  # ones then convert.
  image 16 d
  local cas d1 d2 octets
  for cas in 2:2:12 abc:4:0 4:8:96; do
    IFS=: read -r d1 d2 octets <<< "$cas"
    lancer 1 "dimensions $d1 x $d2" lot_plans "$d1" "$d2" d
    dit "dimensions $d1 x $d2" "lot-plans: echec de d : d.pic contient 48 octets au lieu des $octets de $d1 x $d2 pixels"
    [[ $(ls) == d.pic ]] || echouer "dimensions $d1 x $d2: files made: $(ls)"
  done
  lancer 0 "the right dimensions" lot_plans 4 4 d
  complete d 16
  # A negative first dimension follows "--", and is handed to the command as it is,
  # which reads it as no pixel at all (its count is said as it is): an empty input
  # converts, and is then complete.
  : > neg.pic
  lancer 0 "a negative first dimension" lot_plans -- -2 2 neg
  lancer 0 "a negative first dimension, run again" lot_plans -- -2 2 neg
  [[ $(sed -n 4p neg.log) == "Nombre de pixels a convertir -4 " && ! -s neg.r && ! -e neg.lot && $(converties neg) == 1 ]] ||
    echouer "a negative first dimension: not converted once as the command reads it: $(cat neg.log)"
  # No pixel, its results there and empty, but an empty report: no report of a
  # conversion, and the user's.
  : > zero.pic; : > zero.r; : > zero.v; : > zero.b; : > zero.log
  lancer 1 "no pixel, an empty report" lot_plans 0 4 zero
  dit "no pixel, an empty report" "lot-plans: echec de zero : Le fichier zero.log existe deja et differe de la conversion"

  # The way back after a split: its report is not the split's.
  cp d.pic d.original
  rm d.pic
  lancer 0 "-r after a split" lot_plans -r 4 4 d
  cmp -s d.pic d.original || echouer "-r after a split: d.pic did not come back"
  cmp -s d.rlog <(rapport_complet d 16 -r) || echouer "-r: d.rlog is not the join's complete report"
  complete d 16
  lancer 0 "-r again" lot_plans -r 4 4 d
  [[ $(converties d) == 2 ]] || echouer "-r, complete, was converted again"

  # A plane removed after a complete run is listed, converted and put back beside the
  # others, which hold the same bytes and stay as they are.
  local avant sens
  avant=$(empreinte d.r d.b d.log)
  rm d.v
  [[ $(lot_plans -n 4 4 d 2> /dev/null | tr '\0' '|') == "d|" ]] || echouer "-n does not list an image missing a plane"
  lancer 0 "a plane removed" lot_plans 4 4 d
  complete d 16
  [[ $(empreinte d.r d.b d.log) == "$avant" ]] || echouer "a plane removed: the files in place were replaced"
  # A plane cut short holds other bytes: the image fails, the plane kept, until removed.
  head -c 5 d.v > d.coupe && mv d.coupe d.v
  lancer 1 "a plane cut" lot_plans 4 4 d
  dit "a plane cut" "lot-plans: echec de d : Le fichier d.v existe deja et differe de la conversion"
  [[ $(stat -c %s d.v) == 5 && ! -e d.lot ]] || echouer "a plane cut was changed, or a depot made"
  rm d.v
  lancer 0 "a plane cut, removed" lot_plans 4 4 d
  complete d 16

  # A report whose last line only ends with the closing words, in both directions: not
  # complete, and not the runner's to replace.
  for sens in separer reunir; do
    rm -f e.*
    if [[ $sens == separer ]]; then
      image 4 e
      { rapport_complet e 4 | head -n 8; echo "Erreur : pas Fin de la conversion"; } > e.log
      lancer 1 "a report ending 'pas Fin de la conversion' (split)" lot_plans 2 2 e
      dit "a report ending 'pas Fin de la conversion' (split)" \
        "lot-plans: echec de e : Le fichier e.log existe deja et differe de la conversion"
      [[ ! -e e.r && ! -e e.lot ]] || echouer "a report ending 'pas Fin de la conversion' (split) was taken as complete"
    else
      printf RRRR > e.r; printf GGGG > e.v; printf BBBB > e.b
      { rapport_complet e 4 -r | head -n 8; echo "Erreur : pas Fin de la conversion"; } > e.rlog
      lancer 1 "a report ending 'pas Fin de la conversion' (join)" lot_plans -r 2 2 e
      [[ ! -e e.pic && ! -e e.lot ]] || echouer "a report ending 'pas Fin de la conversion' (join) was taken as complete"
    fi
  done

  # A result name holding exactly the conversion's bytes is in place as it is.
  image 4 f
  printf 'RRRR' > f.r
  avant=$(empreinte f.r)
  lancer 0 "a result already there" lot_plans 2 2 f
  complete f 4
  [[ $(empreinte f.r) == "$avant" ]] || echouer "a result holding the same bytes was replaced"
  # ... be it another user's: only the report must be the user's own to count.
  if ((EUID == 0)); then
    image 4 f2
    printf 'RRRR' > f2.r && chown 65534 f2.r
    avant=$(empreinte f2.r)
    lancer 0 "another user's result already there" lot_plans 2 2 f2
    complete f2 4
    [[ $(empreinte f2.r) == "$avant" && $(stat -c %u f2.r) == 65534 ]] ||
      echouer "another user's result holding the same bytes was replaced"
  else
    echo "another user's result already there: not checked (needs root to give it away)"
  fi

  # A result of the size the dimensions give but other bytes, here only its last one,
  # past what one read compares, above the conversion's (R) or below it: the image
  # fails, the result kept, nothing placed.
  local octet
  for octet in X A; do
    rm -rf g.*
    image 65537 g
    { yes R | tr -d '\n' | head -c 65536; printf %s "$octet"; } > g.r
    lancer 1 "a result of the right size, other bytes ($octet)" lot_plans 65537 1 g
    dit "a result of the right size, other bytes ($octet)" "lot-plans: echec de g : Le fichier g.r existe deja et differe de la conversion"
    [[ $(tail -c 1 g.r) == "$octet" && ! -e g.v && ! -e g.b && ! -e g.log ]] ||
      echouer "a result of the right size holding other bytes ($octet) was replaced, or the others placed"
  done

  # Reports of a complete report's size that are not complete, and not the runner's to
  # replace: the closing words glued to the last progress line, the count line run
  # into the first progress line. Nothing is made for them.
  for cas in fin-collee compte-colle; do
    image 4 "r$cas"
    case $cas in
      fin-collee) { rapport_complet "r$cas" 4 | head -n 7; echo "33Fin de la conversion"; } > "r$cas.log" ;;
      compte-colle) rapport_complet "r$cas" 4 | sed '4{N;s/\n/ /}' > "r$cas.log" ;;
    esac
    [[ $(stat -c %s "r$cas.log") == $(rapport_complet "r$cas" 4 | wc -c) ]] || echouer "$cas: not of a complete report's size"
    lancer 1 "a report of the complete size, $cas" lot_plans 2 2 "r$cas"
    dit "a report of the complete size, $cas" "lot-plans: echec de r$cas : Le fichier r$cas.log existe deja et differe de la conversion"
    [[ ! -e r$cas.r && ! -e r$cas.lot ]] || echouer "a report of the complete size, $cas, was taken as complete"
  done

  # Complete, then its image removed to save room: still complete, nothing converted.
  image 4 sans
  lancer 0 "complete, before its image is removed" lot_plans 2 2 sans
  rm sans.pic
  lancer 0 "complete, its image removed" lot_plans 2 2 sans
  [[ $(converties sans) == 1 && ! -e sans.lot ]] || echouer "complete, its image removed: converted again"

  # A kept depot whose report of a complete conversion came back cut, or is not a
  # regular file (a link to a complete report too): converted again, never placed, and
  # what a link points to is left as it is.
  for cas in coupe dossier fifo lien; do
    image 4 "k$cas"
    lancer 0 "-k ($cas)" lot_plans -k 2 2 "k$cas"
    case $cas in
      coupe) truncate -s -1 "k$cas.lot/rapport.complet" ;;
      dossier) rm "k$cas.lot/rapport.complet" && mkdir "k$cas.lot/rapport.complet" ;;
      fifo) rm "k$cas.lot/rapport.complet" && mkfifo "k$cas.lot/rapport.complet" ;;
      lien) mv "k$cas.lot/rapport.complet" "k$cas.copie" && ln -s "../k$cas.copie" "k$cas.lot/rapport.complet" ;;
    esac
    [[ $(lot_plans -n 2 2 "k$cas" 2> /dev/null | tr '\0' '|') == "k$cas|" ]] || echouer "-n does not list a kept depot $cas"
    lancer 0 "a kept depot $cas" lot_plans 2 2 "k$cas"
    complete "k$cas" 4
    [[ $(converties "k$cas") == 2 ]] || echouer "a kept depot $cas was not converted again"
  done
  cmp -s klien.copie <(rapport_complet klien 4) || echouer "a kept depot lien: what its link points to changed"
  cd "$dossier" || return
}

# The input decides too: an image is complete only if made from its input as it is now.
# An input cut or re-exported after its conversion fails the image, its results left as
# they are (they may be the only copy of the former picture's planes); an input whose
# times alone say it is newer (a copy that did not keep times, another machine's clock,
# a time in the future) is compared with the results, and found the same.
entrees() {
  mkdir "$dossier/entrees" && cd "$dossier/entrees" || return
  local avant cas
  for cas in coupee remplacee; do
    image 16 "$cas"
    lancer 0 "$cas: converted" lot_plans 4 4 "$cas"
    avant=$(empreinte "$cas".{r,v,b,log})
    case $cas in
      coupee) truncate -s 30 "$cas.pic" ;;
      remplacee) yes BGR | tr -d '\n' | head -c 48 > "$cas.pic" ;;
    esac
    lancer 1 "an input $cas after its conversion" lot_plans 4 4 "$cas"
    case $cas in
      coupee) dit "$cas" "lot-plans: echec de coupee : coupee.pic contient 30 octets au lieu des 48 de 4 x 4 pixels" ;;
      remplacee) dit "$cas" "lot-plans: echec de remplacee : remplacee.pic a change depuis sa conversion ; pour la refaire, retirer remplacee.r, remplacee.v, remplacee.b et remplacee.log" ;;
    esac
    [[ $(empreinte "$cas".{r,v,b,log}) == "$avant" && ! -e $cas.lot && $(converties "$cas") == 1 ]] ||
      echouer "an input $cas after its conversion: its results changed, or it was converted again"
    # -n says the same, with the same status, and lists nothing.
    [[ -z $(lot_plans -n 4 4 "$cas" 2> "$dossier/erreurs" | tr -d '\0') ]] || echouer "-n lists an image whose input $cas"
    grep -qF "lot-plans: echec de $cas : $cas.pic " "$dossier/erreurs" || echouer "-n, an input $cas: not said: $(cat "$dossier/erreurs")"
  done
  # Removing what the message names has it redone.
  rm remplacee.r remplacee.v remplacee.b remplacee.log
  lancer 0 "a changed input, its results removed" lot_plans 4 4 remplacee
  [[ $(head -c 3 remplacee.r) == BBB && $(converties remplacee) == 2 ]] || echouer "a changed input was not redone"

  # The manual's command that redoes every image whose input is newer than its report.
  mkdir exemple
  for cas in e1 e2 e3; do image 16 "exemple/$cas"; done
  lancer 0 "a batch before two of its inputs change" lot_plans 4 4 exemple/e1 exemple/e2 exemple/e3
  yes BGR | tr -d '\n' | head -c 48 > exemple/e1.pic
  yes GBR | tr -d '\n' | head -c 48 > exemple/e3.pic
  avant=$(empreinte exemple/e2.r exemple/e2.log)
  (cd exemple && find . -name '*.lot' -prune -o -type f -name '*.pic' -exec sh -c '
  for f; do n=${f%.pic}
    [ "$f" -nt "$n.log" ] && rm -f -- "$n.r" "$n.v" "$n.b" "$n.log"
  done' sh {} + &&
    find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | lancer 0 "the manual's redo" lot_plans -a - 4 4) || echecs=1
  [[ $(head -c 1 exemple/e1.r) == B && $(head -c 1 exemple/e3.r) == G && $(empreinte exemple/e2.r exemple/e2.log) == "$avant" ]] ||
    echouer "the manual's redo: not exactly the changed images redone"

  # An input replaced while it is converted, by a picture dated before (mv of an older
  # file), or written over in place, of the same size, its time then put back (touch -r):
  # the planes of the picture gone are never placed; the image fails, and the next run
  # converts the new one.
  local changement
  for changement in remplace:'mv ../nouvelle "../$1.pic"' reecrit:'touch -r "../$1.pic" ../nouvelle && cat ../nouvelle > "../$1.pic" && touch -r ../nouvelle "../$1.pic"'; do
    mkdir "bin-${changement%%:*}"
    cat > "bin-${changement%%:*}/separer-plans" << FIN
#!/bin/sh
$(printf '%q ' "${emulateur[@]}" "$separer") "\$@"
statut=\$?
yes BGR | tr -d '\\n' | head -c 48 > ../nouvelle && touch -d '-1 hour' ../nouvelle && ${changement#*:}
exit \$statut
FIN
    chmod +x "bin-${changement%%:*}/separer-plans"
    rm -f pendant.*
    image 16 pendant
    PATH=$PWD/bin-${changement%%:*}:$PATH lancer 1 "an input ${changement%%:*} during its conversion" lot_plans 4 4 pendant
    dit "an input ${changement%%:*} during its conversion" "lot-plans: echec de pendant : pendant.pic a change pendant sa conversion"
    [[ ! -e pendant.r && ! -e pendant.v ]] || echouer "an input ${changement%%:*} during its conversion: its old planes were placed"
    lancer 0 "an input ${changement%%:*} during its conversion, run again" lot_plans 4 4 pendant
    [[ $(head -c 3 pendant.r) == BBB ]] || echouer "an input ${changement%%:*} during its conversion: not converted again"
  done

  # Times that say the input is newer while it holds what was converted: compared, and
  # found complete, converting nothing.
  image 16 copiee
  image 16 future
  touch -d '+1 hour' future.pic
  lancer 0 "converted, one input dated in the future" lot_plans 4 4 copiee future
  touch -d '+2 hours' copiee.pic
  avant=$(instantane)
  lancer 0 "inputs newer than their reports, the same bytes" lot_plans 4 4 copiee future
  [[ $(instantane) == "$avant" && $(converties copiee) == 1 && $(converties future) == 1 ]] ||
    echouer "an input newer than its report, the same bytes, was converted again or files changed"
  # A batch copied without its times (cp -r), its inputs made the newest: complete.
  # Images of more pixels than the runner compares at once.
  mkdir lot
  image 65537 lot/a
  image 65537 lot/b
  lancer 0 "a batch before its copy" lot_plans 65537 1 lot/a lot/b
  cp -r lot copie
  touch copie/a.pic copie/b.pic
  lancer 0 "a batch copied without its times" lot_plans 65537 1 copie/a copie/b
  [[ $(converties copie/a) == 0 && $(converties copie/b) == 0 ]] || echouer "a batch copied without its times was converted again"
  # ... but a newer input that holds other bytes than the results, in its last pixel's
  # blue: changed.
  printf 'X' | dd of=copie/b.pic bs=1 seek=196610 conv=notrunc 2> /dev/null
  lancer 1 "a copied batch, an input changed" lot_plans 65537 1 copie/a copie/b
  dit "a copied batch, an input changed" "lot-plans: echec de copie/b : copie/b.pic a change depuis sa conversion ; pour la refaire, retirer copie/b.r, copie/b.v, copie/b.b et copie/b.log"

  # A depot converted on another machine (-k) and brought back with that machine's
  # times, older than the input here: placed when made from the input as it is, and
  # converted again when not.
  for cas in garde-ancien garde-change; do
    image 16 "$cas"
    lancer 0 "-k ($cas)" lot_plans -k 4 4 "$cas"
    touch -d '-1 hour' "$cas.lot/rapport.complet"
    [[ $cas == garde-change ]] && yes BGR | tr -d '\n' | head -c 48 > "$cas.pic"
    lancer 0 "a kept depot, older than its input ($cas)" lot_plans 4 4 "$cas"
    sans_depot "$cas"
  done
  complete garde-ancien 16
  [[ $(converties garde-ancien) == 1 ]] || echouer "a kept depot older than its input, the same bytes, was converted again"
  [[ $(head -c 3 garde-change.r) == BBB && $(converties garde-change) == 2 ]] ||
    echouer "a kept depot older than an input since changed was placed"
  # The same from a machine whose clock is ahead, its files dated later than now: the
  # times tell nothing, what the files hold does. The input written here since, older
  # than them, yet changed: converted again, the old picture's planes never placed; the
  # same bytes: placed, its report dated now, not ahead.
  for cas in avance-change avance-meme; do
    image 16 "garde-$cas"
    lancer 0 "-k (garde-$cas)" lot_plans -k 4 4 "garde-$cas"
    touch -d '+1 hour' "garde-$cas.lot/garde-$cas".{r,v,b} "garde-$cas.lot/rapport.complet"
    [[ $cas == avance-change ]] && yes BGR | tr -d '\n' | head -c 48 > "garde-$cas.pic"
    lancer 0 "a kept depot dated ahead ($cas)" lot_plans 4 4 "garde-$cas"
  done
  [[ $(head -c 3 garde-avance-change.r) == BBB && $(converties garde-avance-change) == 2 ]] ||
    echouer "a kept depot dated ahead of an input since changed was placed"
  touch maintenant
  [[ $(converties garde-avance-meme) == 1 && ! garde-avance-meme.log -nt maintenant ]] ||
    echouer "a kept depot dated ahead, its input the same: converted again, or placed still dated ahead"
  # A batch brought with such times (cp -a, tar): an input exported again since is
  # changed; one that holds what was converted is complete, nothing changed.
  image 16 avance
  image 16 avance-meme
  lancer 0 "converted, before their times go ahead" lot_plans 4 4 avance avance-meme
  touch -d '+1 hour' avance.{r,v,b,log} avance-meme.{r,v,b,log}
  avant=$(empreinte avance.{r,v,b,log} avance-meme.{r,v,b,log})
  yes BGR | tr -d '\n' | head -c 48 > avance.pic
  lancer 1 "reports dated ahead" lot_plans 4 4 avance avance-meme
  dit "a report dated ahead, its input changed since" "lot-plans: echec de avance : avance.pic a change depuis sa conversion ; pour la refaire, retirer avance.r, avance.v, avance.b et avance.log"
  grep -q "^lot-plans : 2 images, 1 complete, 1 en echec, en " "$dossier/erreurs" ||
    echouer "reports dated ahead, the input of one the same: not complete: $(cat "$dossier/erreurs")"
  [[ $(empreinte avance.{r,v,b,log} avance-meme.{r,v,b,log}) == "$avant" && $(converties avance-meme) == 1 ]] ||
    echouer "reports dated ahead: results changed, or converted again"
  # Placed, its report dated when placed: the next run need not read the images again.
  [[ garde-ancien.log -nt garde-ancien.pic ]] || echouer "a depot placed after its check kept its old time"

  # Wrong dimensions over a batch converted at others: the input's size is said, never
  # the reports' (whose remedy would be to remove good reports).
  image 16 autres
  lancer 0 "converted at 4 x 4" lot_plans 4 4 autres
  lancer 1 "run again at 8 x 8" lot_plans 8 8 autres
  dit "run again at 8 x 8" "lot-plans: echec de autres : autres.pic contient 48 octets au lieu des 192 de 8 x 8 pixels"
  cd "$dossier" || return
}

# -c: of each image converted complete, a short report is kept: its first lines, the
# runner's line saying how many progress lines it left out, and the closing line, once
# the whole report was read and found complete. Later runs, with -c or without, take it
# for complete exactly as a whole report.
# rapport_court BASE N [-r]: that short report.
rapport_court() {
  rapport_complet "$@" | head -n 4
  local s=s
  (($2 == 1)) && s=
  printf 'lot-plans : %d ligne%s de progression omise%s, de 0 a %d\nFin de la conversion\n' "$2" "$s" "$s" $(($2 - 1))
}
courts() {
  mkdir "$dossier/courts" && cd "$dossier/courts" || return
  local avant
  # Two images in one lane, each read whole.
  image 4096 c
  image 4096 c2
  lancer 0 "-c" lot_plans -c -j 1 64 64 c c2
  local nom
  for nom in c c2; do
    plans_justes "$nom" 4096
    sans_depot "$nom"
    cmp -s "$nom.log" <(rapport_court "$nom" 4096) || echouer "-c: $nom.log is not the short report: $(head -c 300 "$nom.log")"
  done
  (($(stat -c %s c.log) <= 1024)) || echouer "-c: a short report of $(stat -c %s c.log) bytes"
  avant=$(instantane)
  lancer 0 "a short report, run again without -c" lot_plans 64 64 c
  lancer 0 "a short report, run again with -c" lot_plans -c 64 64 c
  [[ $(instantane) == "$avant" && $(converties c) == 1 ]] || echouer "a short report was not taken for complete"
  # The way back too; and kept in the depot with -k, the whole report gone from it.
  mv c.pic c.original
  lancer 0 "-c -r" lot_plans -c -r 64 64 c
  cmp -s c.rlog <(rapport_court c 4096 -r) && cmp -s c.pic c.original || echouer "-c -r: not the short report, or not the image"
  image 16 k
  lancer 0 "-c -k" lot_plans -c -k 4 4 k
  [[ $(ls -A k.lot | sort | tr '\n' ' ') == "k.b k.pic k.r k.v lot-plans.verrou rapport.complet " ]] ||
    echouer "-c -k: the depot holds $(ls -A k.lot)"
  lancer 0 "a kept short report placed" lot_plans 4 4 k
  cmp -s k.log <(rapport_court k 16) || echouer "a kept short report was not placed as it is"
  # A plane removed is put back beside a report of the other form, which stays: short
  # (the run without -c), whole (the run with -c).
  local forme
  for forme in court entier; do
    image 16 "p$forme"
    if [[ $forme == court ]]; then lancer 0 "-c first" lot_plans -c 4 4 "p$forme"; else lancer 0 "first" lot_plans 4 4 "p$forme"; fi
    avant=$(empreinte "p$forme.log" "p$forme.v")
    rm "p$forme.r"
    if [[ $forme == court ]]; then
      lancer 0 "a plane removed beside a short report" lot_plans 4 4 "p$forme"
    else
      lancer 0 "a plane removed beside a whole report, with -c" lot_plans -c 4 4 "p$forme"
    fi
    plans_justes "p$forme" 16
    sans_depot "p$forme"
    [[ $(empreinte "p$forme.log" "p$forme.v") == "$avant" ]] || echouer "a plane removed beside a $forme report: the report or a plane replaced"
  done
  # One progress line left out is one.
  image 1 un
  lancer 0 "-c, one pixel" lot_plans -c 1 1 un
  cmp -s un.log <(rapport_court un 1) || echouer "-c, one pixel: $(cat un.log)"
  # No progress line to leave out: the report is kept whole.
  : > z.pic
  lancer 0 "-c, no pixel" lot_plans -c 0 4 z
  cmp -s z.log <(rapport_complet z 0) || echouer "-c, no pixel: not the whole report"
  # A short report cut, or of another count, is not complete: the user's.
  image 16 s
  lancer 0 "-c" lot_plans -c 4 4 s
  truncate -s -1 s.log
  lancer 1 "a short report cut" lot_plans 4 4 s
  dit "a short report cut" "lot-plans: echec de s : Le fichier s.log existe deja et differe de la conversion"
  # Read whole before it is shortened: a report whose progress lines are wrong between
  # its right first lines and its right end is a failure, never shortened nor placed.
  mkdir bin-faux
  cat > bin-faux/separer-plans << FIN
#!/bin/sh
$(printf '%q ' "${emulateur[@]}" "$separer") "\$@" | sed 's/^7\$/X/'
FIN
  chmod +x bin-faux/separer-plans
  image 16 f
  PATH=$PWD/bin-faux:$PATH lancer 1 "-c, a wrong progress line" lot_plans -c 4 4 f
  dit "-c, a wrong progress line" "lot-plans: echec de f : Fin de la conversion (separer-plans a fini sans le rapport d'une conversion complete)"
  [[ ! -e f.r && $(grep -c '^X$' f.log) == 1 ]] || echouer "-c, a wrong progress line: placed, or its report not shown"
  # The reports are made as the commands make theirs: 0666 less the umask, short or
  # whole. (Under 027 alone, 0644 or 0660 would give the same mode.)
  local masque mode
  for masque in 027:640 000:666; do
    mode=${masque#*:} masque=${masque%:*}
    image 16 "m$masque"
    (umask "$masque" && lancer 0 "-c under umask $masque" lot_plans -c 4 4 "m$masque") || echecs=1
    image 16 "n$masque"
    (umask "$masque" && lancer 0 "under umask $masque" lot_plans 4 4 "n$masque") || echecs=1
    [[ $(stat -c %a "m$masque.log" "n$masque.log" | tr '\n' ' ') == "$mode $mode " ]] ||
      echouer "reports under umask $masque: modes $(stat -c %a "m$masque.log" "n$masque.log" | tr '\n' ' ')"
  done
  cd "$dossier" || return
}

# Every failure says why: a full file system, a file-size limit, a command killed, a
# command that cannot be started (which stops the batch at once), too few descriptors.
dits() {
  mkdir "$dossier/dits" && cd "$dossier/dits" || return
  # A full file system cuts the report: said so, with the free space left.
  if ((EUID == 0)) && mkdir plein && mount -t tmpfs -o size=64k tmpfs plein 2> /dev/null; then
    image 16384 grande
    ln -s ../grande.pic plein/f.pic
    lancer 1 "a full file system" lot_plans 128 128 plein/f
    grep -q '^lot-plans: echec de plein/f : le rapport est coupe apres ".*" : plus de place sur le systeme de fichiers du depot ([0-9]* octets libres) (separer-plans termine avec le statut 1)$' \
      "$dossier/erreurs" || echouer "a full file system: not said: $(cat "$dossier/erreurs")"
    [[ ! -e plein/f.r && -s plein/f.log ]] || echouer "a full file system: planes placed, or no report shown"
    # What the runner wrote to find the cause is gone: the depot holds the failed
    # conversion alone.
    [[ $(ls -A plein/f.lot | tr '\n' ' ') == "f.pic lot-plans.verrou rapport " ]] ||
      echouer "a full file system: the depot holds $(ls -A plein/f.lot)"
    # A batch that fills it: once a conversion has failed for want of space, none is
    # started, since each would fail so; the images left are counted, not begun. Its
    # empty report is said with its cause too.
    rm -rf plein/*
    local i noms=()
    image 4096 moyenne
    for i in {1..30}; do ln -s ../moyenne.pic "plein/m$i.pic"; noms+=("plein/m$i"); done
    lancer 1 "a batch that fills its file system" lot_plans -j 1 64 64 "${noms[@]}"
    [[ $(grep -c "^lot-plans: echec de " "$dossier/erreurs") == 1 &&
       $(grep -c "^lot-plans: plus de place sur le systeme de fichiers du depot ([0-9]* octets libres), le lot s'arrete$" "$dossier/erreurs") == 1 ]] ||
      echouer "a batch that fills its file system: not one failure, then the stop: $(cat "$dossier/erreurs")"
    grep -q '^lot-plans: echec de plein/m[0-9]* : le rapport est \(vide\|coupe apres ".*"\) : plus de place sur le systeme de fichiers du depot ([0-9]* octets libres) (separer-plans termine avec le statut 1)$' \
      "$dossier/erreurs" || echouer "a batch that fills its file system: the cause not said: $(cat "$dossier/erreurs")"
    grep -Eq '^lot-plans : 30 images, [0-9]+ completes?( dont [0-9]+ converties?)?, 1 en echec, [0-9]+ non commencees?, en ' \
      "$dossier/erreurs" || echouer "a batch that fills its file system: the images not begun not counted: $(cat "$dossier/erreurs")"
    # Commands that fill the file system once their report is begun: one says it could not
    # write, the file system full or with a few blocks left (it wrote more at once), and
    # the cause follows its words; one is killed, whose end tells nothing of space, and
    # the batch goes on.
    image 4 petite
    mkdir bin-plein
    cat > bin-plein/separer-plans << 'FIN'
#!/bin/sh
[ "$1" = tuee ] || echo "Erreur d'ecriture dans $1.r "
head -c 1000000 /dev/zero > ../bouche 2> /dev/null
[ "$1" = presque ] && truncate -s -16K ../bouche
[ "$1" = tuee ] && kill -KILL $$
exit 1
FIN
    chmod +x bin-plein/separer-plans
    local cas message
    for cas in pleine presque tuee; do
      rm -rf plein/*
      ln -s ../petite.pic "plein/$cas.pic"
      PATH=$PWD/bin-plein:$PATH lancer 1 "a command that fills its file system ($cas)" lot_plans 2 2 "plein/$cas"
      if [[ $cas == tuee ]]; then
        dit "a command that fills its file system ($cas)" "lot-plans: echec de plein/tuee : le rapport est vide (separer-plans tue par le signal 9)"
        ! grep -q "le lot s'arrete" "$dossier/erreurs" || echouer "a killed command on a full file system stops the batch"
      else
        message="Erreur d'ecriture dans $cas.r  : plus de place sur le systeme de fichiers du depot ([0-9]* octets libres) (separer-plans termine avec le statut 1)"
        grep -q "^lot-plans: echec de plein/$cas : $message\$" "$dossier/erreurs" ||
          echouer "a command that fills its file system ($cas): not said: $(cat "$dossier/erreurs")"
      fi
    done
    umount plein
  else
    echo "a full file system: not checked (needs root to mount a small tmpfs)"
  fi
  # A file-size limit cuts the report: said so, with the limit. (In a subshell, whose
  # failure is counted here.)
  image 4000 coupee
  (ulimit -f 8; PATH=$dossier/bin-sans-journal:$PATH lancer 1 "conversion cut by a limit" lot_plans 80 50 coupee) ||
    echecs=1
  grep -q '^lot-plans: echec de coupee : le rapport est coupe apres ".*" : limite de taille des fichiers atteinte (8192 octets) (separer-plans termine avec le statut 1)$' \
    "$dossier/erreurs" || echouer "a file-size limit: not said: $(cat "$dossier/erreurs")"
  [[ ! -e coupee.r && -d coupee.lot ]] || echouer "a cut conversion put its planes in place"
  lancer 0 "the cut conversion redone" lot_plans 80 50 coupee
  complete coupee 4000

  # Each failure is said as its image ends, while others still run: a batch killed
  # outright later, or read as it goes, loses none. The slow conversion waits until the
  # failure of the quick one has been read.
  mkdir bin-lente
  cat > bin-lente/separer-plans << FIN
#!/bin/sh
case \$1 in
  vite) echo "Erreur simulee"; exit 1 ;;
esac
i=0
while [ ! -e "$PWD/dit" ] && [ \$i -lt $((600 * lent)) ]; do sleep 0.05; i=\$((i + 1)); done
exec $(printf '%q ' "${emulateur[@]}" "$separer") "\$@"
FIN
  chmod +x bin-lente/separer-plans
  image 4 lente
  image 4 vite
  PATH=$PWD/bin-lente:$PATH lot_plans -j 2 2 2 lente vite 2> "$dossier/erreurs" &
  local pid=$! statut=0
  jusqua 60 grep -q "^lot-plans: echec de vite : Erreur simulee (separer-plans termine avec le statut 1)$" "$dossier/erreurs" ||
    echouer "a failure not said while another conversion runs: $(cat "$dossier/erreurs")"
  : > dit
  wait "$pid" || statut=$?
  ((statut == 1)) || echouer "a failure said at once: status $statut, not 1"
  complete lente 4
  # A name holding control characters (DEL and a tab among them) is quoted in messages
  # as a shell reads it back, so that each message stays one line; -n writes it raw.
  local nom=$'x\ny\033z\'q\177\tw' cite
  image 3 "$nom"
  lancer 1 "a name holding control characters" lot_plans 2 2 "$nom"
  dit "a name holding control characters" \
    "lot-plans: echec de 'x'\$'\\n''y'\$'\\033''z'\\''q'\$'\\177\\t''w' : 'x'\$'\\n''y'\$'\\033''z'\\''q'\$'\\177\\t''w.pic' contient 9 octets au lieu des 12 de 2 x 2 pixels"
  [[ $(wc -l < "$dossier/erreurs") == 2 ]] || echouer "a name holding control characters: not one line: $(cat -A "$dossier/erreurs")"
  cite=$(sed -n "s/^lot-plans: echec de \(.*\) : .* contient .*/\1/p" "$dossier/erreurs")
  [[ $(eval "printf %s $cite") == "$nom" ]] || echouer "a quoted name is not read back by a shell: $cite"
  image 4 "$nom"
  [[ $(lot_plans -n 2 2 "$nom" 2> /dev/null) == "$nom" ]] || echouer "-n does not write a name raw"
  # ... C1 ones too, which a terminal takes for an escape (CSI) or a line end (NEL), and
  # bytes that are no UTF-8, be they characters written too long (of three bytes, of
  # four) or a surrogate; printable UTF-8 is left as it is.
  local nom1=$'c1\xc2\x9b2J\xc2\x85z\x9bq' nom2=$'caf\xc3\xa9' nom3=$'o\xe0\x80\xafv\xf0\x80\x80\xafs\xed\xa0\x80t'
  image 3 "$nom1"
  image 3 "$nom2"
  image 3 "$nom3"
  lancer 1 "C1 controls and bytes that are no UTF-8" lot_plans 2 2 "$nom1" "$nom2" "$nom3"
  dit "UTF-8 too long, a surrogate" "lot-plans: echec de 'o'\$'\\340\\200\\257''v'\$'\\360\\200\\200\\257''s'\$'\\355\\240\\200''t' : 'o'\$'\\340\\200\\257''v'\$'\\360\\200\\200\\257''s'\$'\\355\\240\\200''t.pic' contient 9 octets au lieu des 12 de 2 x 2 pixels"
  dit "C1 controls" "lot-plans: echec de 'c1'\$'\\302\\233''2J'\$'\\302\\205''z'\$'\\233''q' : 'c1'\$'\\302\\233''2J'\$'\\302\\205''z'\$'\\233''q.pic' contient 9 octets au lieu des 12 de 2 x 2 pixels"
  dit "printable UTF-8" "lot-plans: echec de $nom2 : $nom2.pic contient 9 octets au lieu des 12 de 2 x 2 pixels"

  # A command killed: its last line, and the signal.
  mkdir bin-tue
  printf '#!/bin/sh\nprintf "0\\n1\\n"\nkill -KILL $$\n' > bin-tue/separer-plans
  chmod +x bin-tue/separer-plans
  image 4 k
  PATH=$PWD/bin-tue:$PATH lancer 1 "a command killed" lot_plans 2 2 k
  dit "a command killed" "lot-plans: echec de k : 1 (separer-plans tue par le signal 9)"
  [[ $(cat k.log) == $'0\n1' ]] || echouer "a command killed: its report is not shown"

  # Commands that end otherwise than with a complete report and status 0: how is said,
  # from the report's end, the report shown, nothing placed.
  local cas corps message longue
  longue="Erreur : $(printf 'mot%03d ' {1..41})fin."
  for cas in vide coupe progres longue statut sans-fin progres-fini pris; do
    case $cas in
      vide) corps='exit 1' message='le rapport est vide (separer-plans termine avec le statut 1)' ;;
      coupe) corps="printf 'Erreur simul'; exit 1"
             message='le rapport est coupe apres "Erreur simul" (separer-plans termine avec le statut 1)' ;;
      progres) corps="printf '0\\n1\\n'; exit 1" message='le rapport est coupe apres "1" (separer-plans termine avec le statut 1)' ;;
      # A last line of 300 bytes, after many others: given whole.
      longue) corps="seq 0 9999; echo '$longue'; exit 1" message="$longue (separer-plans termine avec le statut 1)" ;;
      # A complete report, then a failure all the same (a plane that could not be closed).
      statut) corps="$(printf '%q ' "${emulateur[@]}" "$separer") \"\$@\"; exit 1"
              message='Fin de la conversion (separer-plans termine avec le statut 1)' ;;
      sans-fin) corps='echo "Fin de la conversion"'
                message="Fin de la conversion (separer-plans a fini sans le rapport d'une conversion complete)" ;;
      # A progress line last, but status 0: what it printed last, not a report cut.
      progres-fini) corps="printf '0\\n1\\n'"
                    message="1 (separer-plans a fini sans le rapport d'une conversion complete)" ;;
      # The report's name taken beside the image while the command ran: the failed
      # report stays in the depot, said so.
      pris) corps='echo notes > "../$1.log"; echo "Erreur simulee"; exit 1'
            message="Erreur simulee (separer-plans termine avec le statut 1) ; c-pris.log : File exists, le rapport reste dans c-pris.lot/rapport" ;;
    esac
    mkdir "bin-$cas"
    printf '#!/bin/sh\n%s\n' "$corps" > "bin-$cas/separer-plans"
    chmod +x "bin-$cas/separer-plans"
    image 4 "c-$cas"
    PATH=$PWD/bin-$cas:$PATH lancer 1 "a command that ends $cas" lot_plans 2 2 "c-$cas"
    dit "a command that ends $cas" "lot-plans: echec de c-$cas : $message"
    [[ -e c-$cas.log && -d c-$cas.lot && ! -e c-$cas.r && ! -e c-$cas.v && ! -e c-$cas.b ]] ||
      echouer "a command that ends $cas: its report not shown, or planes placed"
  done
  [[ $(cat c-pris.log) == notes && $(cat c-pris.lot/rapport) == "Erreur simulee" ]] ||
    echouer "a report's name taken meanwhile: changed, or the failed report lost"
  # Root's commands may write into the blocks a file system keeps for root: where these
  # alone are left, a command that failed of itself (an empty report) is not said to lack
  # room, and the batch goes on. On ext4 with half of its blocks kept so, a loop mount.
  if ((EUID == 0)) && command -v mkfs.ext4 > /dev/null && truncate -s 8M reserve.img &&
     mkfs.ext4 -q -F -m 50 reserve.img 2> /dev/null && mkdir reserve && mount -o loop reserve.img reserve 2> /dev/null; then
    head -c 4M /dev/zero > reserve/bouche
    image 4 reserve/v1
    image 4 reserve/v2
    PATH=$PWD/bin-vide:$PATH lancer 1 "room left for root alone" lot_plans -j 1 2 2 reserve/v1 reserve/v2
    dit "room left for root alone" "lot-plans: echec de reserve/v1 : le rapport est vide (separer-plans termine avec le statut 1)"
    dit "room left for root alone" "lot-plans: echec de reserve/v2 : le rapport est vide (separer-plans termine avec le statut 1)"
    umount reserve
  else
    echo "room left for root alone: not checked (needs root, mkfs.ext4 and a loop device)"
  fi

  # The command found on PATH as execvp finds it: past a directory and a file not
  # executable of its name, or in a later entry.
  mkdir -p chemins/dossier/separer-plans chemins/fichier
  printf '#!/bin/sh\nexit 1\n' > chemins/fichier/separer-plans
  for cas in dossier fichier plus-loin; do
    image 4 "ch-$cas"
    PATH=$PWD/chemins/$cas:$dossier/bin:$PATH lancer 0 "the command on PATH past $cas" lot_plans 2 2 "ch-$cas"
    complete "ch-$cas" 4
  done
  # Only the tools these runs need on PATH, never an installed separer-plans.
  local outil outils=$PWD/outils
  mkdir outils
  for outil in timeout flock cat "${emulateur[@]:0:1}"; do ln -s "$(command -v "$outil")" outils/; done
  # A relative entry (an empty one is the current directory) names a directory of the
  # runner's, not of the depot the command runs in.
  mkdir relatif
  cp "$dossier/bin/separer-plans" relatif/
  image 4 ch-relatif
  PATH=relatif:$outils lancer 0 "the command on a relative PATH entry" lot_plans 2 2 ch-relatif
  complete ch-relatif 4
  local chemin
  for cas in point vide; do
    image 4 "ch-$cas"
    [[ $cas == point ]] && chemin=.:$outils || chemin=:$outils
    (cd relatif && PATH=$chemin lancer 0 "the command on PATH as '$chemin'" lot_plans 2 2 "../ch-$cas") || echecs=1
    complete "ch-$cas" 4
  done

  # A command that cannot be started stops the batch at once, with one message, and
  # leaves no depot nor report behind: absent from PATH, or not an executable. The
  # images after it are not begun, not even one that would fail at once; one complete
  # before the batch is counted so, as after a stop.
  for cas in absente interprete format; do
    mkdir "$cas" && cd "$cas" || return
    local i
    chemin=$outils
    for i in 1 2 3 4; do image 4 "i$i"; done
    image 4 faite
    lancer 0 "complete before a command that cannot be started ($cas)" lot_plans 2 2 faite
    case $cas in
      interprete) mkdir bin && printf '#!/nulle/part\n' > bin/separer-plans ;;
      format) mkdir bin && printf 'pas un programme\n' > bin/separer-plans ;;
    esac
    [[ -d bin ]] && chmod +x bin/separer-plans && chemin=$PWD/bin:$chemin
    PATH=$chemin lancer 2 "a command that cannot be started ($cas)" lot_plans -j 2 2 2 i1 faite i2 i3 i4 sans-image
    [[ $(grep -c "le lot s'arrete$" "$dossier/erreurs") == 1 && $(grep -c "^lot-plans: " "$dossier/erreurs") == 1 ]] ||
      echouer "a command that cannot be started ($cas): not one message: $(cat "$dossier/erreurs")"
    case $cas in
      absente) dit "$cas" "lot-plans: separer-plans est introuvable dans PATH, le lot s'arrete" ;;
      interprete) dit "$cas" "lot-plans: separer-plans ne peut etre lance : No such file or directory, le lot s'arrete" ;;
      format) dit "$cas" "lot-plans: separer-plans ne peut etre lance : Exec format error, le lot s'arrete" ;;
    esac
    dit "a command that cannot be started ($cas): the summary" \
      "lot-plans : 6 images, 1 complete, 5 non commencees, en $(grep -o '[0-9.]* s$' "$dossier/erreurs")"
    [[ -z $(find . \( -name '*.lot' -o -name '*.log' \) ! -name faite.log) ]] ||
      echouer "a command that cannot be started ($cas) left: $(ls)"
    cd .. || return
  done
  # Absent from PATH, it leaves what a failed try left as it is: its report, its depot.
  mkdir deja && cd deja || return
  image 4 e
  lancer 1 "a failed try" echouee 2 2 e
  local avant
  avant=$(instantane)
  PATH=$outils lancer 2 "a command absent after a failed try" lot_plans 2 2 e
  dit "a command absent after a failed try" "lot-plans: separer-plans est introuvable dans PATH, le lot s'arrete"
  [[ $(instantane) == "$avant" ]] || echouer "a command absent after a failed try: files changed"
  cd .. || return

  # Few descriptors: the batch either completes, or fails saying so, never in the words
  # of another condition, nor with a depot left behind a complete image.
  # The commands run as they are: a shell script in their place needs descriptors of
  # its own, and so do an emulator and a sanitizer's runtime (which checks memory
  # through a pipe).
  if ((${#emulateur[@]} == 0)) && ! ldd "$lot" 2> /dev/null | grep -q -e libasan -e libubsan; then
    local n statut
    mkdir bin-direct
    ln -s "$separer" bin-direct/separer-plans
    # Too few for the runner and one conversion: said once, at start-up, before any
    # image is looked at, and nothing is made. Started with the standard descriptors
    # alone, whatever this test was given: the limit counts them all.
    local avant
    image 4 fd4
    avant=$(instantane)
    statut=0
    PATH=$PWD/bin-direct:$PATH python3 -c '
import resource, subprocess, sys
def limite():
    resource.setrlimit(resource.RLIMIT_NOFILE, (4, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
sys.exit(subprocess.run(sys.argv[1:], close_fds=True, preexec_fn=limite).returncode)' "$lot" 2 2 fd4 fd4-absente \
      2> "$dossier/erreurs" || statut=$?
    [[ $statut == 2 && $(< "$dossier/erreurs") == "lot-plans: demarrage : Too many open files" && $(instantane) == "$avant" ]] ||
      echouer "4 descriptors: status $statut, or not said once at start-up, or files made: $(cat "$dossier/erreurs")"
    for n in 5 6 7 8 9 10 12 16; do
      image 4 "fd$n"
      statut=0
      (ulimit -n "$n"; PATH=$PWD/bin-direct:$PATH exec "$lot" 2 2 "fd$n") 2> "$dossier/erreurs" || statut=$?
      if ((statut == 0)); then
        complete "fd$n" 4
      elif ((statut != 2)) || ! grep -q "Too many open files" "$dossier/erreurs" ||
           grep -q -e "existe deja" -e "fait par lot-plans" "$dossier/erreurs"; then
        echouer "$n descriptors: status $statut: $(cat "$dossier/erreurs")"
      fi
      [[ $statut == 0 || ! -e fd$n.r ]] || echouer "$n descriptors: a failed image has planes in place"
    done
    complete fd16 4
    # More conversions asked for than the limit allows: as many run at once as it
    # allows, and every image completes. Images in a directory of their own, which each
    # conversion holds open too.
    mkdir beaucoup
    local noms=()
    for i in {1..8}; do image 10000 "beaucoup/b$i"; noms+=("beaucoup/b$i"); done
    statut=0
    (ulimit -n 24; PATH=$PWD/bin-direct:$PATH exec "$lot" -j 16 100 100 "${noms[@]}") 2> "$dossier/erreurs" || statut=$?
    ((statut == 0)) || echouer "24 descriptors, -j 16: status $statut: $(cat "$dossier/erreurs")"
    for i in {1..8}; do plans_justes "beaucoup/b$i" 10000; done
  fi
  cd "$dossier" || return
}

# The runner as a Unix process, whatever its parent left it.
unix() {
  mkdir "$dossier/unix" && cd "$dossier/unix" || return
  # Started with SIGCHLD ignored, or with it and the stopping signals blocked, it
  # still sees its conversions end, and how: one complete, one failed (with its status).
  # (A runner that kept SIGTERM blocked is killed.)
  local laisse
  for laisse in ignore bloque; do
    image 4 "s-$laisse"
    image 4 "e-$laisse"
    mkdir "bin-$laisse"
    printf '#!/bin/sh\n[ "$1" = e-%s ] && { echo "Erreur simulee"; exit 1; }\nexec %s "$@"\n' "$laisse" \
      "$(printf '%q ' "${emulateur[@]}" "$separer")" > "bin-$laisse/separer-plans"
    chmod +x "bin-$laisse/separer-plans"
    PATH=$PWD/bin-$laisse:$PATH lancer 1 "SIGCHLD left at start: $laisse" timeout -k $((10 * lent)) $((60 * lent)) python3 -c '
import os, signal, sys
if sys.argv[1] == "ignore":
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)
else:
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGCHLD, signal.SIGTERM, signal.SIGINT, signal.SIGHUP})
os.execvp(sys.argv[2], sys.argv[2:])' "$laisse" "${emulateur[@]:-env}" "$lot" 2 2 "s-$laisse" "e-$laisse"
    complete "s-$laisse" 4
    dit "SIGCHLD left at start: $laisse" "lot-plans: echec de e-$laisse : Erreur simulee (separer-plans termine avec le statut 1)"
  done
  # Started with descriptors 0 to 2 closed, its own files never take them: nothing it
  # says goes into a file of its depot.
  image 4 fermes
  local statut=0
  PATH=$dossier/bin-echec:$PATH timeout $((60 * lent)) "${emulateur[@]}" "$lot" 2 2 fermes 0<&- 1>&- 2>&- || statut=$?
  ((statut == 1)) || echouer "descriptors closed: status $statut, not 1"
  [[ -e fermes.lot/lot-plans.verrou && ! -s fermes.lot/lot-plans.verrou && $(cat fermes.log) == "Erreur simulee" ]] ||
    echouer "descriptors closed: the runner wrote into its own files"
  # A reader that goes away does not stop the batch; its status still tells.
  image 2 p1
  image 4 p2
  image 4 p3
  lot_plans 2 2 p1 p2 p3 2>&1 | true
  statut=${PIPESTATUS[0]}
  ((statut == 1)) || echouer "a reader gone: status $statut, not 1"
  complete p2 4
  complete p3 4
  # Names that cannot be written, -n to a full device or a closed standard output (with
  # standard input closed too, which a pipe of the runner's could otherwise take): 2.
  image 4 n
  local sortie
  for sortie in pleine fermee; do
    statut=0
    case $sortie in
      pleine) timeout $((60 * lent)) "${emulateur[@]}" "$lot" -n 2 2 n > /dev/full 2> /dev/null || statut=$? ;;
      fermee) timeout $((60 * lent)) "${emulateur[@]}" "$lot" -n 2 2 n 0<&- 1>&- 2> /dev/null || statut=$? ;;
    esac
    ((statut == 2)) || echouer "-n, its output $sortie: status $statut, not 2"
  done
  # ... and said: the names, the help.
  lancer 2 "-n to a full device" eval 'lot_plans -n 2 2 n > /dev/full'
  dit "-n to a full device" "lot-plans: ecriture des noms : No space left on device"
  lancer 2 "--help to a full device" eval 'lot_plans --help > /dev/full'
  dit "--help to a full device" "lot-plans: ecriture de l'aide : No space left on device"
  # Once a write of the names has failed, the batch stops: -p makes no more depots
  # ready for nobody, the images after counted as not begun. More names than the
  # runner sends at once, the first write being past them.
  mkdir nulle-part && cd nulle-part || return
  local i nom noms=()
  for i in {1..3000}; do
    printf -v nom 'image-au-nom-assez-long-%04d' "$i"
    printf 'RGBRGBRGBRGB' > "$nom.pic"
    noms+=("$nom")
  done
  lancer 2 "-p to a full device" eval 'lot_plans -p 2 2 "${noms[@]}" > /dev/full'
  dit "-p to a full device" "lot-plans: ecriture des noms : No space left on device"
  grep -Eq "^lot-plans : 3000 images, [0-9]+ a convertir ailleurs, leur depot pret, [0-9]+ non commencees, en " "$dossier/erreurs" ||
    echouer "-p to a full device: not stopped: $(tail -n 1 "$dossier/erreurs")"
  (($(find . -name '*.lot' | wc -l) < 3000)) || echouer "-p to a full device: every depot made"
  cd .. || return
  # A conversion starts as the runner was started (SIGHUP and SIGINT ignored, as nohup
  # and a script's background leave them: they stay ignored, so that a closed terminal
  # does not kill it), but with no signal blocked (SIGUSR1 was), and in the runner's
  # process group, for job control. An emulator may block signals of its own.
  if ((${#emulateur[@]} == 0)); then
    mkdir bin-signaux
    cat > bin-signaux/separer-plans << 'FIN'
#!/bin/sh
while read -r champ valeur; do case $champ in SigBlk: | SigIgn:) echo "$champ $valeur" ;; esac; done < /proc/$$/status
read -r moi < /proc/$$/stat
read -r parent < /proc/$PPID/stat
set -- ${moi##*) }
groupe=$3
set -- ${parent##*) }
[ "$groupe" = "$3" ] && echo "dans le groupe du lanceur" || echo "groupe $groupe, pas $3"
exit 1
FIN
    chmod +x bin-signaux/separer-plans
    image 4 signaux
    PATH=$PWD/bin-signaux:$PATH lancer 1 "a conversion's signals" timeout $((60 * lent)) python3 -c '
import os, signal, sys
# Python ignores these two itself.
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
signal.signal(signal.SIGHUP, signal.SIG_IGN)
signal.signal(signal.SIGINT, signal.SIG_IGN)
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})
os.execvp(sys.argv[1], sys.argv[1:])' "$lot" 2 2 signaux
    [[ $(cat signaux.log) == $'SigBlk: 0000000000000000\nSigIgn: 0000000000000003\ndans le groupe du lanceur' ]] ||
      echouer "a conversion does not start as a new program: $(cat signaux.log)"
    # A conversion holds the standard descriptors and nothing else of the runner's (no
    # pipe, report, depot, lock or directory of an image), though another conversion
    # runs: the runner is started with those three alone, and each lists its own, but
    # the one its listing opens.
    mkdir bin-descripteurs sous
    printf '#!/bin/sh\nls -l /proc/self/fd\nexit 1\n' > bin-descripteurs/separer-plans
    chmod +x bin-descripteurs/separer-plans
    image 4 descripteurs
    image 4 sous/descripteurs
    PATH=$PWD/bin-descripteurs:$PATH lancer 1 "a conversion's descriptors" timeout $((60 * lent)) python3 -c '
import subprocess, sys
sys.exit(subprocess.run(sys.argv[1:], close_fds=True).returncode)' "$lot" -j 2 2 2 descripteurs sous/descripteurs
    local liste
    for liste in descripteurs.log sous/descripteurs.log; do
      [[ $(grep -v -e '^total ' -e ' -> /proc/[0-9]*/fd$' "$liste" | sed 's/.* \([0-9]*\) -> .*/\1/' | tr '\n' ' ') == "0 1 2 " ]] ||
        echouer "a conversion's descriptors: $(cat "$liste")"
    done
  fi
  # Under a process limit, as login and cluster nodes set (ulimit -u), more conversions
  # asked for than may run: while some of its own run, the runner waits for one to end
  # and tries again; every image completes, none refused. The limit holds for a user
  # other than root, in a directory of that user's, with the commands run as they are.
  if ((EUID == 0 && ${#emulateur[@]} == 0)) && command -v setpriv > /dev/null; then
    # A user of this run's own, none of whose processes runs: the limit counts every
    # process of the user, and other runs of these tests at once (other builds) take
    # others.
    local u noms=()
    for ((u = 60000 + $$ % 4000; u < 65000; u++)); do pgrep -U "$u" > /dev/null || break; done
    # The programs copied where that user may run them, the way there open to it.
    mkdir limite bin-limite
    cp "$separer" bin-limite/separer-plans
    cp "$lot" bin-limite/lot-plans
    chmod 711 "$dossier" "$dossier/unix"
    chmod 755 bin-limite bin-limite/*
    for i in {1..12}; do image 40000 "limite/u$i"; noms+=("u$i"); done
    chown -R "$u:$u" limite
    statut=0
    (cd limite && PATH=$PWD/../bin-limite:$PATH timeout $((120 * lent)) setpriv --reuid=$u --regid=$u --clear-groups \
      bash -c 'ulimit -u 4 && exec lot-plans "$@"' sh -j 8 200 200 "${noms[@]}") 2> "$dossier/erreurs" || statut=$?
    ((statut == 0)) || echouer "under a process limit: status $statut: $(cat "$dossier/erreurs")"
    for i in "${noms[@]}"; do plans_justes "limite/$i" 40000; sans_depot "limite/$i"; done
    # A limit that leaves no room for one conversion: the first image refused, and the
    # batch stops, since so would every other; nothing of them is left.
    rm -f limite/*.[rvb] limite/*.log
    statut=0
    (cd limite && PATH=$PWD/../bin-limite:$PATH timeout $((120 * lent)) setpriv --reuid=$u --regid=$u --clear-groups \
      bash -c 'ulimit -u 2 && exec lot-plans "$@"' sh -j 8 200 200 "${noms[@]}") 2> "$dossier/erreurs" || statut=$?
    ((statut == 2)) || echouer "no room for a process: status $statut: $(cat "$dossier/erreurs")"
    [[ $(grep -c "^lot-plans: echec de u[0-9]* : separer-plans : Resource temporarily unavailable$" "$dossier/erreurs") == 1 &&
       $(grep -c "^lot-plans: separer-plans : Resource temporarily unavailable, le lot s'arrete$" "$dossier/erreurs") == 1 ]] &&
      grep -q "^lot-plans : 12 images, 0 complete, 1 refusee, 11 non commencees, en " "$dossier/erreurs" ||
      echouer "no room for a process: not one refusal, then the stop: $(cat "$dossier/erreurs")"
    [[ -z $(find limite -name '*.lot') ]] || echouer "no room for a process: depots left"
  else
    echo "a process limit: not checked (needs root and setpriv, natively, to set one for another user)"
  fi
  # Under an address-space limit (ulimit -v), as many lanes as asked: they fit, their
  # heaps bounded; natively, without a sanitizer, which needs far more.
  if ((${#emulateur[@]} == 0)) && ! ldd "$lot" 2> /dev/null | grep -q -e libasan -e libtsan; then
    local vs=()
    mkdir memoire bin-memoire
    ln -s "$separer" bin-memoire/separer-plans
    for i in {1..300}; do image 4 "memoire/v$i"; vs+=("memoire/v$i"); done
    statut=0
    (ulimit -v 1000000; PATH=$PWD/bin-memoire:$PATH exec "$lot" -j 300 2 2 "${vs[@]}") 2> "$dossier/erreurs" || statut=$?
    ((statut == 0)) || echouer "-j 300 under ulimit -v 1000000: status $statut: $(tail -n 3 "$dossier/erreurs")"
    # No memory for one image, a name of 64 MiB read from a list: that image is refused,
    # said with its name cut, and the lane goes on to the next.
    image 4 memoire/apres
    { head -c $((64 << 20)) /dev/zero | tr '\0' x; printf '\0memoire/apres\0'; } > memoire/liste
    statut=0
    (ulimit -v 1000000; PATH=$PWD/bin-memoire:$PATH exec "$lot" -j 1 -a memoire/liste 2 2) 2> "$dossier/erreurs" || statut=$?
    ((statut == 2)) || echouer "a name of 64 MiB under ulimit -v 1000000: status $statut, not 2"
    dit "a name of 64 MiB" "lot-plans: echec de $(printf 'x%.0s' {1..300}) : Cannot allocate memory"
    grep -q "^lot-plans : 2 images, 1 complete dont 1 convertie, 1 refusee, en " "$dossier/erreurs" ||
      echouer "a name of 64 MiB: not the summary: $(tail -n 1 "$dossier/erreurs")"
    complete memoire/apres 4
    rm memoire/liste
  fi
  # Started with SIGHUP ignored, as nohup leaves it, a hangup (sent to the whole group,
  # as a closed terminal sends it) stops neither the batch nor its conversions. The first
  # conversion waits for the hangup to have been sent; the second is started only after it.
  mkdir bin-attente
  cat > bin-attente/separer-plans << FIN
#!/bin/sh
: > "$PWD/en-cours"
i=0
while [ ! -e "$PWD/reprise" ] && [ \$i -lt $((600 * lent)) ]; do sleep 0.05; i=\$((i + 1)); done
exec $(printf '%q ' "${emulateur[@]}" "$separer") "\$@"
FIN
  chmod +x bin-attente/separer-plans
  image 4 h1
  image 4 h2
  # No timeout in between, which would send the hangup to the conversions too: the
  # conversion's own wait bounds it.
  PATH=$PWD/bin-attente:$PATH python3 -c '
import os, signal, sys
signal.signal(signal.SIGHUP, signal.SIG_IGN)
os.setpgid(0, 0)
os.execvp(sys.argv[1], sys.argv[1:])' "${emulateur[@]:-env}" "$lot" -j 1 2 2 h1 h2 2> "$dossier/erreurs" &
  local pid=$!
  jusqua 30 test -e en-cours || echouer "SIGHUP ignored at start: the first conversion did not start"
  kill -HUP -- "-$pid"
  : > reprise
  statut=0
  wait "$pid" || statut=$?
  ((statut == 0)) || echouer "SIGHUP ignored at start: status $statut, not 0: $(cat "$dossier/erreurs")"
  complete h1 4
  complete h2 4
  # While its one conversion sleeps, the runner sleeps too: it waits for the end of its
  # children, never polls for it. The conversion notes the runner's CPU time (user and
  # system, in clock ticks), how often it went to sleep, and the time, before and after
  # a second's sleep.
  mkdir bin-sommeil
  cat > bin-sommeil/separer-plans << FIN
#!/bin/sh
temps() {
  read -r ligne < /proc/\$PPID/stat
  set -- \${ligne##*) }
  while read -r champ valeur; do [ "\$champ" = voluntary_ctxt_switches: ] && sommeils=\$valeur; done < /proc/\$PPID/status
  echo \$((\${12} + \${13})) \$sommeils \$(date +%s%N)
}
temps > "$PWD/temps"
sleep 1
temps >> "$PWD/temps"
exec $(printf '%q ' "${emulateur[@]}" "$separer") "\$@"
FIN
  chmod +x bin-sommeil/separer-plans
  image 4 sommeil
  PATH=$PWD/bin-sommeil:$PATH lancer 0 "a conversion that sleeps" lot_plans 2 2 sommeil
  local cpu0 sommeils0 t0 cpu1 sommeils1 t1
  { read -r cpu0 sommeils0 t0 && read -r cpu1 sommeils1 t1; } < temps
  # Less than a tenth of the time in CPU, and not woken meanwhile (two wake-ups of slack).
  ((10 ** 10 * (cpu1 - cpu0) < (t1 - t0) * $(getconf CLK_TCK) && sommeils1 - sommeils0 <= 2)) ||
    echouer "a conversion that sleeps: the runner used $((cpu1 - cpu0)) ticks of CPU and slept" \
      "$((sommeils1 - sommeils0)) times in $(((t1 - t0) / 1000000)) ms"
  # A child the runner did not start, left to it by a parent that exec'd it: neither
  # taken for a conversion when it ends during the batch (the conversion waits until it
  # has), nor waited for when it outlives the batch, and never spoken of.
  mkdir bin-etranger
  cat > bin-etranger/separer-plans << FIN
#!/bin/sh
etranger=\$(cat "$PWD/etranger")
i=0
while [ "\$1" = finie ] && [ \$i -lt $((600 * lent)) ] && read -r ligne < "/proc/\$etranger/stat"; do
  case \${ligne##*) } in Z*) break ;; esac
  sleep 0.05
  i=\$((i + 1))
done 2> /dev/null
exec $(printf '%q ' "${emulateur[@]}" "$separer") "\$@"
FIN
  chmod +x bin-etranger/separer-plans
  local cas duree
  for cas in finie:0.2 restante:$((60 * lent)); do
    duree=${cas#*:} cas=${cas%:*}
    image 4 "$cas"
    rm -f etranger
    PATH=$PWD/bin-etranger:$PATH lancer 0 "a child not the runner's, $cas" \
      timeout $((120 * lent)) sh -c 'sleep "$1" & echo $! > etranger; shift; exec "$@"' sh "$duree" "${emulateur[@]:-env}" "$lot" 2 2 "$cas"
    complete "$cas" 4
    [[ $(wc -l < "$dossier/erreurs") == 1 ]] && dit "a child not the runner's, $cas" \
      "lot-plans : 1 image, 1 complete dont 1 convertie, en $(grep -o '[0-9.]* s$' "$dossier/erreurs")" ||
      echouer "a child not the runner's, $cas: spoken of: $(cat "$dossier/erreurs")"
  done
  kill -0 "$(< etranger)" 2> /dev/null || echouer "a child not the runner's was waited for"
  kill "$(< etranger)" 2> /dev/null
  # NAME as find gives it for a file named .pic: the commands take it, and so does the runner.
  mkdir d
  image 4 d/
  lancer 0 "./d/" lot_plans 2 2 ./d/
  complete d/ 4
  cd "$dossier" || return
}

# Sequences of failures: each ends complete once its cause is gone and the same
# command runs again.
sequences() {
  mkdir "$dossier/sequences" && cd "$dossier/sequences" || return
  # A failed try, then a result name taken by the user, then freed.
  image 4 s1
  lancer 1 "a failed try" echouee 2 2 s1
  echo mine > s1.r
  lancer 1 "a result name taken after a failed try" lot_plans 2 2 s1
  dit "a result name taken after a failed try" "lot-plans: echec de s1 : Le fichier s1.r existe deja et differe de la conversion"
  [[ $(cat s1.r) == mine ]] || echouer "a result name taken after a failed try was changed"
  rm s1.r
  lancer 0 "a result name freed after a failed try" lot_plans 2 2 s1
  complete s1 4
  # A failed try here, then the depot filled by a conversion made on another machine:
  # placed, the failed report giving way, without converting here.
  image 4 s2
  lancer 1 "a failed try" echouee 2 2 s2
  mkdir ailleurs
  image 4 ailleurs/s2
  (cd ailleurs && lancer 0 "-k elsewhere" lot_plans -k 2 2 s2)
  cp ailleurs/s2.lot/{rapport.complet,s2.r,s2.v,s2.b} s2.lot/
  lancer 0 "a depot filled from elsewhere after a failed try" lot_plans 2 2 s2
  complete s2 4
  [[ $(converties s2) == 0 ]] || echouer "a depot filled from elsewhere was converted again here"
  # A failed try, then the report beside the image replaced by the user's own notes: a
  # file that is no longer the depot's, so the image fails and nothing changes. Then
  # by a complete report of the user's, the planes missing: converted, and that report,
  # the same bytes, stays the same file (a second link to it keeps its inode taken).
  image 4 s3
  lancer 1 "a failed try" echouee 2 2 s3
  rm s3.log && echo notes > s3.log
  local avant
  avant=$(instantane)
  lancer 1 "the failed report replaced by notes" lot_plans 2 2 s3
  dit "the failed report replaced by notes" "lot-plans: echec de s3 : Le fichier s3.log existe deja et differe de la conversion"
  [[ $(instantane) == "$avant" ]] || echouer "the failed report replaced by notes: files changed"
  rm s3.log && rapport_complet s3 4 > s3.log && ln s3.log s3.garde
  lancer 0 "the failed report replaced by a complete one" lot_plans 2 2 s3
  complete s3 4
  [[ s3.log -ef s3.garde ]] || echouer "the user's complete report was replaced"
  # A failed try that wrote planes of the right size, then the mark of a complete
  # conversion copied into its depot (a copy from elsewhere cut short after it): the
  # planes of a failed run are never taken for the conversion's.
  mkdir bin-plans-faux
  printf '#!/bin/sh\nfor p in r v b; do printf XXXX > "$1.$p"; done\nexit 1\n' > bin-plans-faux/separer-plans
  chmod +x bin-plans-faux/separer-plans
  image 4 s4
  PATH=$PWD/bin-plans-faux:$PATH lancer 1 "a failed try that wrote planes" lot_plans 2 2 s4
  image 4 ailleurs/s4
  (cd ailleurs && lancer 0 "-k elsewhere" lot_plans -k 2 2 s4) || echecs=1
  cp ailleurs/s4.lot/rapport.complet s4.lot/
  lancer 0 "the mark of a complete conversion beside a failed try's planes" lot_plans 2 2 s4
  complete s4 4
  cd "$dossier" || return
}

# Each rule of the decision, in its order: what is there, what the run does.
regles() {
  mkdir "$dossier/regles" && cd "$dossier/regles" || return
  local regle avant pris
  for regle in entree-taille rapport-etranger entree-changee complete depot-liste-rapport depot-liste-resultat \
               depot-garde depot-liste depot-place retrait-liste retrait retrait-garde rapport-autre entree-absente \
               entree-dossier entree-boucle resultat-faux liste prepare convertir; do
    mkdir "$regle" && cd "$regle" || return
    image 4 x
    case $regle in
      # Before the report is looked at, be it not the user's.
      entree-taille) ln -s ailleurs x.log && image 3 x ;;
      rapport-etranger) ln -s ailleurs x.log ;;
      entree-changee) lancer 0 "$regle: complete first" lot_plans 2 2 x && printf 'RGBRGBRGBRGX' > x.pic ;;
      complete | retrait*) lancer 0 "$regle: complete first" lot_plans 2 2 x ;;
      depot-garde | depot-place | depot-liste*) lancer 0 "$regle: -k first" lot_plans -k 2 2 x ;;
      rapport-autre) echo notes > x.log ;;
      entree-absente) rm x.pic ;;
      entree-dossier) rm x.pic && mkdir x.pic ;;
      entree-boucle) rm x.pic && ln -s x.pic x.pic ;;
      resultat-faux) mkdir x.v ;;
    esac
    # A depot whose removal was cut short, beside a complete image.
    [[ $regle == retrait* ]] && mkdir -m 700 x.lot && : > x.lot/lot-plans.verrou
    avant=$(instantane)
    case $regle in
      entree-taille)
        lancer 1 "$regle" lot_plans 2 2 x && dit "$regle" "lot-plans: echec de x : x.pic contient 9 octets au lieu des 12 de 2 x 2 pixels"
        [[ $(instantane) == "$avant" ]] || echouer "$regle: files changed" ;;
      rapport-etranger)
        lancer 2 "$regle" lot_plans 2 2 x && dit "$regle" "lot-plans: echec de x : x.log n'est pas un fichier de l'utilisateur"
        [[ $(instantane) == "$avant" ]] || echouer "$regle: files changed" ;;
      entree-changee)
        lancer 1 "$regle" lot_plans 2 2 x &&
          dit "$regle" "lot-plans: echec de x : x.pic a change depuis sa conversion ; pour la refaire, retirer x.r, x.v, x.b et x.log"
        [[ $(instantane) == "$avant" && $(converties x) == 1 ]] || echouer "$regle: converted again, or files changed" ;;
      complete)
        lancer 0 "$regle" lot_plans 2 2 x
        [[ $(instantane) == "$avant" && $(converties x) == 1 ]] || echouer "$regle: converted again, or files changed" ;;
      depot-garde)
        lancer 0 "$regle" lot_plans -k 2 2 x
        [[ $(instantane) == "$avant" ]] || echouer "$regle: converted again, or files changed" ;;
      # -n says what placing the kept conversion would fail on.
      depot-liste-rapport | depot-liste-resultat)
        [[ $regle == depot-liste-rapport ]] && pris=x.log || pris=x.v
        [[ $pris == x.log ]] && echo notes > x.log || mkdir x.v
        avant=$(instantane)
        [[ -z $(lot_plans -n 2 2 x 2> "$dossier/erreurs" | tr -d '\0') ]] || echouer "$regle: listed"
        dit "$regle" "lot-plans: echec de x : Le fichier $pris existe deja et differe de la conversion"
        lancer 1 "$regle, its status" eval 'lot_plans -n 2 2 x > /dev/null'
        lancer 1 "$regle, a run" lot_plans 2 2 x
        [[ $(instantane) == "$avant" ]] || echouer "$regle: files changed" ;;
      depot-liste)
        [[ -z $(lot_plans -p 2 2 x 2> /dev/null | tr -d '\0') && -z $(lot_plans -n 2 2 x 2> /dev/null | tr -d '\0') ]] ||
          echouer "$regle: a depot holding a complete conversion is listed"
        [[ $(instantane) == "$avant" ]] || echouer "$regle: files changed" ;;
      depot-place)
        lancer 0 "$regle" lot_plans 2 2 x && complete x 4
        [[ $(converties x) == 1 ]] || echouer "$regle: converted again" ;;
      retrait-liste)
        [[ -z $(lot_plans -n 2 2 x 2> /dev/null | tr -d '\0') && $(instantane) == "$avant" ]] ||
          echouer "$regle: listed, or files changed" ;;
      retrait)
        lancer 0 "$regle" lot_plans 2 2 x && complete x 4
        [[ $(converties x) == 1 ]] || echouer "$regle: converted again" ;;
      # With -k too: the image is complete, and the depot was the runner's to remove.
      retrait-garde)
        lancer 0 "$regle" lot_plans -k 2 2 x && complete x 4
        [[ $(converties x) == 1 ]] || echouer "$regle: converted again" ;;
      rapport-autre)
        lancer 1 "$regle" lot_plans 2 2 x && dit "$regle" "lot-plans: echec de x : Le fichier x.log existe deja et differe de la conversion"
        [[ $(instantane) == "$avant" ]] || echouer "$regle: files changed" ;;
      entree-absente | entree-dossier | entree-boucle)
        lancer 1 "$regle" lot_plans 2 2 x && dit "$regle" "lot-plans: echec de x : Impossible d'ouvrir x.pic en lecture "
        [[ $(instantane) == "$avant" ]] || echouer "$regle: files changed" ;;
      resultat-faux)
        lancer 1 "$regle" lot_plans 2 2 x && dit "$regle" "lot-plans: echec de x : Le fichier x.v existe deja et differe de la conversion"
        [[ $(instantane) == "$avant" ]] || echouer "$regle: files changed" ;;
      liste)
        [[ $(lot_plans -n 2 2 x 2> /dev/null | tr '\0' '|') == "x|" && $(instantane) == "$avant" ]] || echouer "$regle: not listed, or files changed" ;;
      prepare)
        [[ $(lot_plans -p 2 2 x 2> /dev/null | tr '\0' '|') == "x|" && $(ls -A x.lot) == lot-plans.verrou ]] ||
          echouer "$regle: not listed, or its depot not made" ;;
      convertir)
        lancer 0 "$regle" lot_plans 2 2 x && complete x 4 ;;
    esac
    cd .. || return
  done
  cd "$dossier" || return
}

# The runner killed at random moments of its jobs, then run again: the images end whole,
# and nothing is left of the depots.
tues() {
  mkdir "$dossier/tues" && cd "$dossier/tues" || return
  local i pid delai
  for i in 1 2 3; do image 1000000 "t$i"; done
  # The runner itself is killed (no timeout in between: the kill bounds it).
  for delai in 0 0.003 0.006 0.01 0.02 0.03 0.05 0.08; do
    ("${emulateur[@]}" "$lot" -j 2 1000 1000 t1 t2 t3 2>/dev/null) &
    pid=$!
    sleep "$delai"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  lancer 0 "run again after kills" lot_plans 1000 1000 t1 t2 t3
  for i in 1 2 3; do
    plans_justes "t$i" 1000000
    sans_depot "t$i"
    [[ $(tail -n 1 "t$i.log") == "Fin de la conversion" && $(stat -c %s "t$i.log") == 6889032 ]] ||
      echouer "t$i.log is not whole"
  done

  # The runner leading a session of its own (as under a scheduler), its whole group
  # stopped at some moment, then the runner killed: what was caught between its start
  # and its command holds no lock of an image, and the next run refuses none. Woken, what
  # is left ends by itself.
  # The commands run as they are (under an emulator, the stand-in becomes it): the
  # journal's lock, taken by a child of the usual stand-in's shell, would be held by a
  # child stopped with the group.
  mkdir groupe groupe/bin && cd groupe || return
  printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "${emulateur[@]}" "$separer")" > bin/separer-plans
  chmod +x bin/separer-plans
  local noms=() chef
  for i in {1..40}; do image 4 "g$i"; noms+=("g$i"); done
  # Its standard descriptors are not the test's: a conversion stopped before it became
  # the command holds them, and would hold a pipe open until woken.
  # reste PGID: what is left of the group, but zombies (which init reaps in its own time).
  reste() { ps -o stat= -g "$1" | grep -v '^Z'; }
  for delai in 0.01 0.02 0.04 0.08; do
    python3 -c '
import os, signal, subprocess, sys, time
lot = subprocess.Popen(sys.argv[3:], start_new_session=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(float(sys.argv[2]))
os.killpg(lot.pid, signal.SIGSTOP)
lot.kill()
lot.wait()
with open(sys.argv[1], "w") as f:
    f.write(str(lot.pid))' chef "$delai" env PATH="$PWD/bin:$PATH" "${emulateur[@]}" "$lot" -j 8 2 2 "${noms[@]}"
    chef=$(< chef)
    PATH=$PWD/bin:$PATH lancer 0 "a stopped group, its runner killed after $delai s: run again" lot_plans -j 8 2 2 "${noms[@]}"
    for i in "${noms[@]}"; do complete "$i" 4; done
    kill -CONT -- "-$chef" 2> /dev/null
    jusqua 30 eval '[[ -z $(reste "$chef") ]]' || echouer "a stopped group, woken: $(ps -f -g "$chef")"
    rm -f g*.log g*.[rvb]
  done
  cd .. || return

  # No conversion goes on behind a killed runner: one that waits on its input is killed
  # with it, be it started with SIGTERM ignored as the runner was. A name of this run's
  # own, since other runs of these tests may be going on.
  local f depart ecrivain
  en_cours() { pgrep -f "separer-plans $f 2 2$" > /dev/null; }
  for depart in defaut ignore; do
    f=fifo$$-$depart
    mkfifo "$f.pic"
    timeout $((30 * lent)) sleep $((20 * lent)) > "$f.pic" &
    ecrivain=$!
    if [[ $depart == ignore ]]; then
      (trap '' TERM; exec "${emulateur[@]}" "$lot" 2 2 "$f" 2>/dev/null) &
    else
      ("${emulateur[@]}" "$lot" 2 2 "$f" 2>/dev/null) &
    fi
    pid=$!
    jusqua 10 en_cours || echouer "the conversion waiting on its input did not start ($depart)"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    jusqua 10 eval '! en_cours' || echouer "a conversion outlived its runner ($depart)"
    kill "$ecrivain" 2>/dev/null
    wait "$ecrivain" 2>/dev/null
  done

  # Stopped between the steps that put a complete conversion in place: kept with -k,
  # then some of it put in place by hand, as a runner killed there leaves it.
  image 16 p1
  image 16 p2
  lancer 0 "-k" lot_plans -k 4 4 p1 p2
  [[ -d p1.lot && ! -e p1.r && ! -e p1.log ]] || echouer "-k put results in place"
  # The mark stays with the kept depot: others may not even read it.
  [[ $(stat -c %a p1.lot/lot-plans.verrou) == 600 ]] || echouer "a mark is open to others: $(stat -c %a p1.lot/lot-plans.verrou)"
  [[ $(stat -c %a p1.lot) == 700 ]] || echouer "a depot is open to others: $(stat -c %a p1.lot)"
  ln p1.lot/p1.r p1.r
  for f in p2.r p2.v p2.b; do ln "p2.lot/$f" "$f"; done
  ln p2.lot/rapport.complet p2.log
  rm p2.lot/p2.r p2.lot/p2.v p2.lot/p2.b p2.lot/p2.pic p2.lot/rapport.complet
  lancer 0 "placing resumed" lot_plans 4 4 p1 p2
  complete p1 16
  complete p2 16

  # A depot that came back cut short from another machine: the mark of a complete
  # conversion without all of its results, or with one cut, or another image's, beside
  # the failed report of a try made here, and a copier's leftover directory. Converted
  # again, never put in place as it is.
  image 16 q1
  image 16 q2
  image 16 q3
  lancer 1 "a failed try" echouee 4 4 q3
  lancer 0 "-k" lot_plans -k 4 4 q1 q2
  rm q1.lot/q1.v
  head -c 3 q2.lot/q2.b > q2.b.court && mv q2.b.court q2.lot/q2.b
  cp q2.lot/rapport.complet q3.lot/rapport.complet
  for f in q3.r q3.v q3.b; do yes "${f: -1}" | tr -d '\n' | head -c 16 > "q3.lot/$f"; done
  mkdir -p "q1.lot/.~tmp~/sous" && : > "q1.lot/.~tmp~/sous/q1.r"
  [[ $(lot_plans -n 4 4 q1 q2 q3 2> /dev/null | tr '\0' '|') == "q1|q2|q3|" ]] || echouer "-n passes over a depot cut short"
  lancer 0 "depots cut short" lot_plans 4 4 q1 q2 q3
  for f in q1 q2 q3; do complete "$f" 16; done

  # A depot that others may write into is not the runner's alone, be they its group or
  # anyone: refused, even empty.
  local mode
  for mode in 770 707; do
    image 4 "ouvert$mode"
    mkdir -m "$mode" "ouvert$mode.lot"
    chmod "$mode" "ouvert$mode.lot"
    lancer 2 "a depot open to others ($mode)" lot_plans 2 2 "ouvert$mode"
    dit "a depot open to others ($mode)" "lot-plans: echec de ouvert$mode : ouvert$mode.lot est ouvert en ecriture a d'autres"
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
  grep -v -e 'traite par un autre lot' -e '^lot-plans : ' un deux && echouer "$quoi: unexpected messages"
  lancer 0 "$quoi: after two batches" lot_plans "$dim1" "$dim2" "$@"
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
  timeout $((60 * lent)) python3 -c '
import fcntl, os, sys, time
fcntl.lockf(os.open(sys.argv[1], os.O_RDWR), fcntl.LOCK_EX)
open("pris", "w").close()
while os.path.exists("pris"):
    time.sleep(0.1)' verrouillee.lot/lot-plans.verrou &
  local tient=$!
  jusqua 30 test -e pris || echouer "the lock was never taken"
  lancer 2 "a held lock" lot_plans 2 2 verrouillee
  dit "a held lock" "lot-plans: echec de verrouillee : verrouillee est traite par un autre lot en ce moment"
  [[ ! -e verrouillee.r && ! -e verrouillee.log ]] || echouer "an image whose lock is held was converted"
  # -n takes no lock: the image is listed, as a run would convert it.
  [[ $(lot_plans -n 2 2 verrouillee 2> "$dossier/erreurs" | tr '\0' '|') == "verrouillee|" ]] ||
    echouer "-n beside a held lock: not listed: $(cat "$dossier/erreurs")"
  rm pris
  wait "$tient"
  # A job holds its lock to its end, whatever depot it found (made now, made by -p, left
  # by a failed try): its conversion, another process, cannot take it. And a batch that
  # finds an image's conversion running in another is refused, the other's job going
  # on to complete. The first conversion of `occupee` waits until the second batch is done.
  mkdir bin-verrou
  cat > bin-verrou/separer-plans << FIN
#!/bin/sh
python3 -c 'import fcntl, os; fcntl.lockf(os.open("lot-plans.verrou", os.O_RDWR), fcntl.LOCK_EX | fcntl.LOCK_NB)' 2> /dev/null &&
  { echo "verrou libre"; exit 1; }
if [ "\$1" = occupee ] && [ ! -e "$PWD/en-cours" ]; then
  : > "$PWD/en-cours"
  i=0
  while [ ! -e "$PWD/fin" ] && [ \$i -lt $((600 * lent)) ]; do sleep 0.05; i=\$((i + 1)); done
fi
exec $(printf '%q ' "${emulateur[@]}" "$separer") "\$@"
FIN
  chmod +x bin-verrou/separer-plans
  local cas
  for cas in neuve preparee echouee; do
    image 4 "v-$cas"
    case $cas in
      preparee) lot_plans -p 2 2 "v-$cas" > /dev/null 2>&1 ;;
      echouee) echouee 2 2 "v-$cas" 2> /dev/null ;;
    esac
    PATH=$PWD/bin-verrou:$PATH lancer 0 "the lock held while converting ($cas)" lot_plans 2 2 "v-$cas"
    complete "v-$cas" 4
  done
  image 4 occupee
  PATH=$PWD/bin-verrou:$PATH lot_plans 2 2 occupee 2> un &
  local premier=$! statut=0
  jusqua 30 test -e en-cours || echouer "the first batch's conversion did not start"
  PATH=$PWD/bin-verrou:$PATH lancer 2 "the image's conversion running in another batch" lot_plans 2 2 occupee
  dit "the image's conversion running in another batch" "lot-plans: echec de occupee : occupee est traite par un autre lot en ce moment"
  : > fin
  wait "$premier" || statut=$?
  ((statut == 0)) || echouer "the batch whose conversion ran: status $statut: $(cat un)"
  complete occupee 4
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
  lancer 2 "a directory named as a depot" lot_plans 2 2 z
  [[ $(cat z.lot/rapport z.lot/z.r) == $'precieux\ngarde' && ! -e z.r && ! -e z.log ]] ||
    echouer "a directory named as a depot was used"
  image 4 vide
  mkdir vide.lot
  # -n takes it as a depot, and leaves it as it is.
  [[ $(lot_plans -n 2 2 vide 2> /dev/null | tr '\0' '|') == "vide|" && -z $(ls -A vide.lot) ]] ||
    echouer "-n over an empty directory named as a depot: not listed, or a mark made: $(ls -A vide.lot)"
  lancer 0 "an empty directory named as a depot" lot_plans 2 2 vide
  complete vide 4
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
    "marque-lien|x.lot/lot-plans.verrou n'est pas un fichier de l'utilisateur"
    "marque-dossier|x.lot/lot-plans.verrou n'est pas un fichier de l'utilisateur"
    "marque-socket|x.lot/lot-plans.verrou n'est pas un fichier de l'utilisateur"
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
      # The target within the snapshot: a lock taken through the link is seen.
      marque-lien) mkdir -m 700 x.lot; : > marque; ln -s ../marque x.lot/lot-plans.verrou ;;
      marque-dossier) mkdir -m 700 x.lot x.lot/lot-plans.verrou ;;
      # A socket, which cannot be opened at all (ENXIO).
      marque-socket) mkdir -m 700 x.lot
                     python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("x.lot/lot-plans.verrou")' ;;
    esac
    avant=$(instantane)
    lancer 2 "a depot not the runner's: $cas" lot_plans 2 2 x
    dit "a depot not the runner's: $cas" "lot-plans: echec de x : $message"
    [[ $(instantane) == "$avant" ]] || echouer "a depot not the runner's: $cas: files changed"
    cd .. || return
  done
  # A dangling link in place of a result name holds no bytes of the conversion, and
  # stays, be it as long as the result (4 bytes) or not.
  local cible
  for cible in nulle-part rien; do
    rm -f l.*
    image 4 l
    ln -s "$cible" l.r
    lancer 1 "a dangling link on a result name ($cible)" lot_plans 2 2 l
    dit "a dangling link on a result name ($cible)" "lot-plans: echec de l : Le fichier l.r existe deja et differe de la conversion"
    [[ -L l.r && $(readlink l.r) == "$cible" && ! -e $cible && ! -e l.v && ! -e l.log && ! -e l.lot ]] ||
      echouer "a dangling link on a result name ($cible) was followed or replaced"
  done
  # Converted elsewhere (-k), then a result name or the report taken here with other
  # bytes: nothing of it is put in place.
  image 4 k1
  image 4 k2
  lancer 0 "-k" lot_plans -k 2 2 k1 k2
  echo "mine, keep me" > k1.v
  echo "my notes" > k2.log
  [[ -z $(lot_plans -n 2 2 k1 k2 2> /dev/null | tr -d '\0') ]] || echouer "-n lists depots already converted"
  lancer 1 "results put in place over taken names" lot_plans 2 2 k1 k2
  dit "a taken plane at placing" "lot-plans: echec de k1 : Le fichier k1.v existe deja et differe de la conversion"
  dit "a taken report at placing" "lot-plans: echec de k2 : Le fichier k2.log existe deja et differe de la conversion"
  [[ $(cat k1.v) == "mine, keep me" && $(cat k2.log) == "my notes" ]] || echouer "a taken name was replaced"
  [[ ! -e k1.r && ! -e k1.b && ! -e k1.log && ! -e k2.r && ! -e k2.v && ! -e k2.b ]] ||
    echouer "results were put in place by halves"
  rm k1.v k2.log
  lancer 0 "the taken names freed" lot_plans 2 2 k1 k2
  complete k1 4
  complete k2 4
  # ... the same after a runner killed while placing linked a result already: that link
  # is the depot's, and goes with the others.
  image 4 k3
  lancer 0 "-k" lot_plans -k 2 2 k3
  ln k3.lot/k3.r k3.r
  echo "mine, keep me" > k3.v
  lancer 1 "a taken name after a link already made" lot_plans 2 2 k3
  dit "a taken name after a link already made" "lot-plans: echec de k3 : Le fichier k3.v existe deja et differe de la conversion"
  [[ ! -e k3.r && ! -e k3.b && ! -e k3.log && $(cat k3.v) == "mine, keep me" ]] ||
    echouer "a taken name after a link already made: results left in place by halves"
  rm k3.v
  lancer 0 "a taken name after a link already made, freed" lot_plans 2 2 k3
  complete k3 4
  # A report that goes on after the closing line is not complete, and is not the runner's.
  image 4 apres
  { rapport_complet apres 4; echo suite; } > apres.log
  lancer 1 "a report going on after its closing line" lot_plans 2 2 apres
  [[ ! -e apres.r && ! -e apres.lot && $(tail -n 1 apres.log) == suite ]] ||
    echouer "a report going on after its end was taken as complete"
  [[ -z $(lot_plans -n 2 2 apres 2> /dev/null | tr -d '\0') ]] || echouer "-n lists an image whose report is the user's"
  # No image: refused as the command would, and nothing is made; given with its
  # suffix, the name is hinted.
  lancer 1 "no image" lot_plans 2 2 absente
  dit "no image" "lot-plans: echec de absente : Impossible d'ouvrir absente.pic en lecture "
  # ... nor its directory (a list made before a directory was renamed), or a file in its
  # place: the same.
  echo mine > simple
  for cas in parti simple; do
    lancer 1 "no directory ($cas)" lot_plans 2 2 "$cas/x"
    dit "no directory ($cas)" "lot-plans: echec de $cas/x : Impossible d'ouvrir $cas/x.pic en lecture "
  done
  [[ ! -e parti && $(cat simple) == mine ]] || echouer "a missing directory was made, or a file in its place changed"
  [[ ! -e absente.lot && ! -e absente.log ]] || echouer "a missing image left a depot or a report"
  image 4 h
  lancer 1 "a name with its suffix" lot_plans 2 2 h.pic
  dit "a name with its suffix" "lot-plans: echec de h.pic : Impossible d'ouvrir h.pic.pic en lecture ; vouliez-vous dire h ?"
  # The suffix alone is no name with its suffix: nothing to hint.
  lancer 1 "the suffix alone" lot_plans 2 2 .pic
  dit "the suffix alone" "lot-plans: echec de .pic : Impossible d'ouvrir .pic.pic en lecture "
  # The worst status wins: a refusal before a failure.
  lancer 2 "a refusal, then a failure" lot_plans 2 2 z absente
  cd "$dossier" || return
}

# A directory others can write to: what another user planted there is never trusted,
# and never drives a removal (status 2, said for what it is, nothing removed).
plantes() {
  if ((EUID != 0)) || ! command -v setpriv > /dev/null; then
    echo "planted files: not checked (needs root and setpriv to act as another user)"
    return
  fi
  mkdir -m 1777 "$dossier/partage" && cd "$dossier/partage" || return
  autre() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  local ligne cas message
  local plantes=(
    "depot|i.lot n'appartient pas a l'utilisateur"
    "depot-lien|i.lot n'est pas un dossier"
    "rapport|i.log n'est pas un fichier de l'utilisateur"
    "rapport-complet|i.log n'est pas un fichier de l'utilisateur"
    "rapport-fifo|i.log n'est pas un fichier de l'utilisateur"
    "rapport-lien|i.log n'est pas un fichier de l'utilisateur"
    "copie|i.lot n'appartient pas a l'utilisateur"
  )
  for ligne in "${plantes[@]}"; do
    cas=${ligne%%|*} message=${ligne#*|}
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
    lancer 2 "planted: $cas" lot_plans 2 2 i
    dit "planted: $cas" "lot-plans: echec de i : $message"
    [[ $(instantane) == "$avant" ]] || echouer "planted: $cas: files changed"
    cd .. || return
  done
  cd "$dossier" || return
}

# Deciding reads only the first lines and the end of a report: a complete image of two
# thousand million pixels (all sparse files) is passed over at once, and a huge report
# that is not complete fails as fast.
grands() {
  mkdir "$dossier/grand" && cd "$dossier/grand" || return
  local n=2000000000 entete octets=0 bas=0 haut=10 chiffres=1
  entete=$(printf 'Le nom generique des fichiers est : g\nEntree : g.pic\nSortie : g.r , g.v , g.b\nNombre de pixels a convertir %d \nx' $n)
  entete=${entete%x}
  for (( ; bas < n; bas = haut, haut *= 10, chiffres++)); do octets=$((octets + ((haut < n ? haut : n) - bas) * (chiffres + 1))); done
  if ! truncate -s $((3 * n)) g.pic 2> /dev/null; then
    echo "huge report: not checked (no sparse files)"
    cd .. || return
    return
  fi
  printf '%s' "$entete" > g.log
  truncate -s $((${#entete} + octets - 1)) g.log
  printf '\nFin de la conversion\n' >> g.log
  for plan in r v b; do truncate -s $n g.$plan; done
  lancer 0 "a huge complete image" timeout $((5 * lent)) "${emulateur[@]}" "$lot" 40000 50000 g
  [[ ! -e g.lot ]] || echouer "a huge complete image was redone"
  truncate -s 30G h.log
  lancer 1 "a huge report not complete" timeout $((5 * lent)) "${emulateur[@]}" "$lot" 40000 50000 h
  cd "$dossier" || return
}

# The way back: its report is NAME.rlog.
retour() {
  mkdir "$dossier/retour" && cd "$dossier/retour" || return
  local n
  for n in "r 1" $'r\n2'; do
    printf 'RRRR' > "$n.r"; printf 'GGGG' > "$n.v"; printf 'BBBB' > "$n.b"
  done
  lancer 0 "-r" lot_plans -r 2 2 "r 1" $'r\n2'
  for n in "r 1" $'r\n2'; do
    [[ $(cat -- "$n.pic") == RGBRGBRGBRGB ]] || echouer "-r: $n.pic is wrong"
    cmp -s -- "$n.rlog" <(rapport_complet "$n" 4 -r) || echouer "-r: $n.rlog is not the complete report"
    [[ ! -e $n.log ]] || echouer "-r: the split's report name was taken"
    sans_depot "$n"
  done
  printf 'RRRRR' > c.r; printf 'GGGG' > c.v; printf 'BBBB' > c.b
  lancer 1 "-r, a plane of the wrong size" lot_plans -r 2 2 c
  dit "-r, a plane of the wrong size" "lot-plans: echec de c : c.r contient 5 octets au lieu des 4 de 2 x 2 pixels"
  # Several inputs missing: the first is named, as the command would.
  printf 'GGGG' > m.v
  lancer 1 "-r, two planes missing" lot_plans -r 2 2 m
  dit "-r, two planes missing" "lot-plans: echec de m : Impossible d'ouvrir m.r en lecture "
  # A plane changed after its join, the others not: the latest of the inputs' times
  # counts, so the image is compared and fails, its results left as they are.
  local avant
  avant=$(empreinte "r 1.pic" "r 1.rlog")
  printf 'RRRX' > "r 1.r"
  lancer 1 "-r, one plane changed" lot_plans -r 2 2 "r 1"
  dit "-r, one plane changed" "lot-plans: echec de r 1 : r 1.r a change depuis sa conversion ; pour la refaire, retirer r 1.pic et r 1.rlog"
  [[ $(empreinte "r 1.pic" "r 1.rlog") == "$avant" ]] || echouer "-r, one plane changed: its results changed"
  # The plane named is the one that changed, whichever it is.
  local plan
  for plan in v b; do
    printf 'RRRR' > "p$plan.r"; printf 'GGGG' > "p$plan.v"; printf 'BBBB' > "p$plan.b"
  done
  lancer 0 "-r, before a plane changes" lot_plans -r 2 2 pv pb
  printf 'GGGX' > pv.v; printf 'BBBX' > pb.b
  lancer 1 "-r, the second or third plane changed" lot_plans -r 2 2 pv pb
  for plan in v b; do
    dit "-r, plane $plan changed" "lot-plans: echec de p$plan : p$plan.$plan a change depuis sa conversion ; pour la refaire, retirer p$plan.pic et p$plan.rlog"
  done
  # A base name that the system takes for the planes but not for the report, one byte
  # longer than a name may be: a system call that fails (status 2), said, nothing made.
  local long
  long=$(printf 'l%.0s' {1..251})
  printf 'RRRR' > "$long.r"; printf 'GGGG' > "$long.v"; printf 'BBBB' > "$long.b"
  lancer 2 "-r, a report name too long" lot_plans -r 2 2 "$long"
  dit "-r, a report name too long" "lot-plans: echec de $long : $long.rlog : File name too long"
  [[ ! -e $long.pic && ! -e $long.lot ]] || echouer "-r, a report name too long: files made"
  cd "$dossier" || return
}

# The one-machine recipe, names from find, resumed under another collation after the
# set of images changed: exactly the images not complete are done.
recette() {
  mkdir "$dossier/recette" && cd "$dossier/recette" || return
  local nom
  for nom in aa B "a b" $'l\nf'; do image 16 "$nom"; done
  image 3 ab
  mkdir x.pic
  lancer_recette() {
    find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | LC_COLLATE=$1 lot_plans -a - 4 4
  }
  lancer 1 "recipe, a short image" lancer_recette en_US.UTF-8
  local avant
  avant=$(empreinte aa.log "a b.log")
  image 16 ab
  image 16 ac
  rm -- B.*
  lancer 0 "recipe resumed" lancer_recette C
  for nom in aa ab ac "a b" $'l\nf'; do complete "$nom" 16; done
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
  for nom in neuve faite etrangere revenue retiree; do image 4 "$nom"; done
  lancer 0 "complete before -p" lot_plans 2 2 faite retiree
  # A plane removed: not new, its report there, and its depot made all the same.
  rm retiree.v
  lancer 0 "converted in its depot before -p" lot_plans -k 2 2 revenue
  mkdir etrangere.lot && echo mine > etrangere.lot/x
  liste=$(lot_plans -p 2 2 neuve faite etrangere revenue retiree absente 2> "$dossier/erreurs" | tr '\0' '\n') || statut=$?
  ((statut == 2)) || echouer "-p: status $statut, not 2: $(cat "$dossier/erreurs")"
  [[ $liste == $'neuve\nretiree' ]] || echouer "-p listed: $liste"
  for nom in neuve retiree; do
    [[ $(ls -A "$nom.lot" 2>&1) == lot-plans.verrou ]] || echouer "-p: the depot of $nom holds: $(ls -A "$nom.lot" 2>&1)"
  done
  [[ ! -e faite.lot && ! -e absente.lot && $(cat etrangere.lot/x) == mine ]] || echouer "-p made or changed a depot it should not"
  dit "-p, a depot not the runner's" "lot-plans: echec de etrangere : etrangere.lot n'a pas ete fait par lot-plans"
  dit "-p, an image missing" "lot-plans: echec de absente : Impossible d'ouvrir absente.pic en lecture "
  # A copy cut short, as rsync --delay-updates leaves one: its staging directory holding
  # part of a plane, and a temporary file.
  mkdir neuve.lot/.~tmp~ && printf RR > neuve.lot/.~tmp~/neuve.r && : > neuve.lot/.neuve.v.Ab12Cd
  lancer 0 "a copy cut short into its depot, converted here" lot_plans 2 2 neuve
  complete neuve 4
  # Without -p, the same copy makes a directory that is not the runner's: kept, refused.
  image 4 seule
  mkdir -m 700 seule.lot seule.lot/.~tmp~ && printf RR > seule.lot/.~tmp~/seule.r
  lancer 2 "a copy cut short into no depot" lot_plans 2 2 seule
  [[ $(cat seule.lot/.~tmp~/seule.r) == RR && ! -e seule.r ]] || echouer "a directory not the runner's was used"
  cd "$dossier" || return
}

# Names from a file or standard input, NUL-separated, in slices.
listes() {
  mkdir "$dossier/listes" && cd "$dossier/listes" || return
  mkdir "sous dossier"
  local noms=(a "b c" $'l\nf' "sous dossier/d" 'e$' "f.pic") nom k
  for nom in "${noms[@]}"; do image 4 "$nom"; done
  # As find gives them (".pic" taken off), from a file.
  printf '%s.pic\0' "${noms[@]}" > liste
  for k in 0 1 2 3 4 5 6; do lot_plans -n -a liste -t "$k/7" 2 2 2> /dev/null; done > parts
  cmp -s <(sort -z parts) <(printf '%s\0' "${noms[@]}" | sort -z) ||
    echouer "slices do not share the list out whole: $(tr '\0' '|' < parts)"
  # Each image named twice: the names are made unique before they are sliced, so that
  # each is in one slice only.
  printf '%s.pic\0' "${noms[@]}" "${noms[@]}" > deux-fois
  for k in 0 1 2 3; do lot_plans -n -a deux-fois -t "$k/4" 2 2 2> /dev/null; done > parts
  cmp -s <(sort -z parts) <(printf '%s\0' "${noms[@]}" | sort -z) ||
    echouer "slices of a list naming each image twice: $(tr '\0' '|' < parts)"
  # Empty names, which NUL bytes in a row make, or the suffix alone, are skipped.
  # (Piped into, lancer runs in a subshell: its failure is counted here.)
  printf '\0a.pic\0\0.pic\0' | lancer 0 "a list with empty names" eval 'lot_plans -n -a - 2 2 > parts' || echecs=1
  [[ $(tr '\0' '|' < parts) == "a|" ]] || echouer "a list with empty names: listed $(tr '\0' '|' < parts)"
  # No image at all: 0, in the singular.
  lancer 0 "an empty slice" lot_plans -a liste -t 6/7 2 2
  dit "an empty slice" "lot-plans : 0 image, 0 complete, en $(grep -o '[0-9.]* s$' "$dossier/erreurs")"
  lancer 0 "a list from a file" lot_plans -a liste 2 2
  for nom in "${noms[@]}"; do complete "$nom" 4; done
  # From standard input, besides names given as operands.
  image 4 g
  image 4 h
  printf 'g.pic' | lancer 0 "a list from standard input, the last name without its NUL" lot_plans -a - 2 2 h || echecs=1
  complete g 4
  complete h 4
  # A list that comes in parts, as a pipe brings it, is read to its end: its second part
  # is written once the runner sleeps waiting for it.
  image 4 p1
  image 4 p2
  mkfifo parts.fifo
  (exec "${emulateur[@]}" "$lot" -a - 2 2 < parts.fifo 2> "$dossier/erreurs") &
  local lecteur=$! statut=0
  endormi() { [[ $(awk '{ print $3 }' "/proc/$lecteur/stat" 2> /dev/null) == [SZ] || ! -e /proc/$lecteur ]]; }
  (printf 'p1.pic\0' && jusqua 30 endormi && printf 'p2.pic\0') > parts.fifo
  wait "$lecteur" || statut=$?
  ((statut == 0)) || echouer "a list in parts: status $statut: $(cat "$dossier/erreurs")"
  complete p1 4
  complete p2 4
  # A list of lines would split names: refused.
  printf 'a.pic\nb.pic\n' > lignes
  lancer 2 "a list of lines" lot_plans -a lignes 2 2
  dit "a list of lines" "lot-plans: lignes ne separe pas les noms par des octets nuls (find -print0), mais par des sauts de ligne"
  # A list that cannot be opened, or opens but cannot be read (a directory): an error
  # before anything is done, never an empty list.
  mkdir repertoire
  image 4 avant-liste
  local ligne
  for ligne in "absente|No such file or directory" "repertoire|Is a directory"; do
    lancer 2 "a list that cannot be read: ${ligne%|*}" lot_plans -a "${ligne%|*}" 2 2 avant-liste
    dit "a list that cannot be read: ${ligne%|*}" "lot-plans: ${ligne%|*} : ${ligne#*|}"
    [[ $(wc -l < "$dossier/erreurs") == 1 && ! -e avant-liste.log && ! -e avant-liste.lot ]] ||
      echouer "a list that cannot be read: ${ligne%|*}: the batch went on: $(cat "$dossier/erreurs")"
  done
  # Many images in one directory: -n answers from one listing of it what each image
  # alone, looked at name by name, gives: complete, kept, failing, new, gone.
  mkdir beaucoup
  local etats=() i
  for ((i = 0; i < 300; i++)); do image 4 "beaucoup/b$i"; done
  for ((i = 0; i < 300; i += 10)); do etats+=("beaucoup/b$i"); done
  lancer 0 "many images, some complete" lot_plans 2 2 "${etats[@]}"
  lancer 0 "many images, some kept" lot_plans -k 2 2 beaucoup/b1 beaucoup/b11 beaucoup/b21
  echo mine > beaucoup/b2.v
  echo notes > beaucoup/b3.log
  rm beaucoup/b4.pic
  head -c 5 beaucoup/b5.pic > beaucoup/b5.coupe && mv beaucoup/b5.coupe beaucoup/b5.pic
  for ((i = 0; i < 300; i++)); do printf 'beaucoup/b%d.pic\0' "$i"; done > beaucoup.liste
  statut=0
  lot_plans -n -a beaucoup.liste 2 2 > ensemble.n 2> ensemble.err || statut=$?
  ((statut == 1)) || echouer "-n over many images: status $statut, not 1: $(cat ensemble.err)"
  : > seul.n
  : > seul.err
  for ((i = 0; i < 300; i++)); do lot_plans -n 2 2 "beaucoup/b$i" >> seul.n 2>> seul.err; done
  cmp -s ensemble.n seul.n || echouer "-n over many images lists other images than each alone"
  cmp -s <(grep -v '^lot-plans : ' ensemble.err) <(grep -v '^lot-plans : ' seul.err) ||
    echouer "-n over many images says otherwise than each alone: $(diff <(grep -v '^lot-plans : ' ensemble.err) <(grep -v '^lot-plans : ' seul.err))"
  # Many new images in one directory, of long names, which holds as many entries as a
  # power of two: -n lists every one, once and in order, past what its output holds at once.
  local long
  long=$(printf 'd%.0s' {1..200})
  mkdir "$long"
  for ((i = 0; i < 400; i++)); do printf 'RGBRGBRGBRGB' > "$long/i$i.pic"; done
  for ((i = 0; i < 110; i++)); do : > "$long/autre$i"; done
  for ((i = 0; i < 400; i++)); do printf '%s/i%d.pic\0' "$long" "$i"; done > long.liste
  lancer 0 "-n over many long names" eval 'lot_plans -n -a long.liste 2 2 > long.n'
  cmp -s long.n <(for ((i = 0; i < 400; i++)); do printf '%s/i%d\0' "$long" "$i"; done) ||
    echouer "-n over many long names: listed $(tr -cd '\0' < long.n | wc -c) names, not the 400 in order"
  # More names than an argument list takes; each image done once, however often named.
  local i
  for ((i = 0; i < 110000; i++)); do printf './nom-de-fichier-assez-long-%d.pic\0' $((i % 8)); done > grande
  for i in {0..7}; do image 4 "nom-de-fichier-assez-long-$i"; done
  # One image, several spellings (./x, x, sub//x, its absolute name, through a link to
  # its directory): done once, the first spelling naming it.
  mkdir sous
  ln -s sous lien
  image 4 x
  image 4 sous/y
  printf '%s\0' ./x.pic x "sous//y" "$PWD/x.pic" lien/y.pic sous/y.pic > orthographes
  lancer 0 "one image, several spellings" lot_plans -j 2 -a orthographes 2 2 ./x "$PWD/sous/y"
  grep -q "^lot-plans : 2 images, 2 completes dont 2 converties, en " "$dossier/erreurs" ||
    echouer "one image, several spellings: $(cat "$dossier/erreurs")"
  [[ $(converties x) == 1 && $(converties sous/y) == 1 ]] || echouer "one image, several spellings: converted more than once"
  # Several lists: every one is read.
  image 4 l1
  image 4 l2
  printf 'l1.pic\0' > liste1
  printf 'l2.pic\0' > liste2
  lancer 0 "two lists" lot_plans -a liste1 -a liste2 2 2
  complete l1 4
  complete l2 4
  lancer 0 "a list longer than an argument list" lot_plans -a grande 2 2
  grep -q "^lot-plans : 8 images, 8 completes dont 8 converties, en " "$dossier/erreurs" ||
    echouer "a long list: $(cat "$dossier/erreurs")"
  cd "$dossier" || return
}

# Stopped by SIGTERM, SIGINT or SIGHUP: the conversions stopped, their depots left for
# the next run, each image not complete named, and the runner ended by that signal;
# the same when its parent had blocked these signals (as some job launchers leave them).
arret() {
  mkdir "$dossier/arret" && cd "$dossier/arret" || return
  mkdir bin
  printf '#!/bin/sh\necho 0\n: > "%s/en-cours.$1"\nexec sleep %d\n' "$PWD" $((60 * lent)) > bin/separer-plans
  chmod +x bin/separer-plans
  local cas signal numero depart pid statut i
  for cas in TERM:15:defaut INT:2:defaut HUP:1:defaut TERM:15:bloque INT:2:bloque HUP:1:bloque; do
    IFS=: read -r signal numero depart <<< "$cas"
    rm -rf ./*.pic ./*.lot ./*.log ./*.[rvb] en-cours.*
    for i in 1 2 3 4; do image 4 "a$i"; done
    # a3, complete before, is counted so though the batch stops before looking at it.
    lancer 0 "SIG$signal ($depart): a3 complete first" lot_plans 2 2 a3
    # Started with the signals a terminal's job has: a background job of a script
    # ignores SIGINT, and the runner keeps what it was started ignoring. Or with them
    # blocked.
    PATH=$PWD/bin:$PATH python3 -c '
import os, signal, sys
arret = (signal.SIGINT, signal.SIGHUP, signal.SIGTERM)
for numero in arret:
    signal.signal(numero, signal.SIG_DFL)
if sys.argv[1] == "bloque":
    signal.pthread_sigmask(signal.SIG_BLOCK, arret)
os.execvp(sys.argv[2], sys.argv[2:])' "$depart" "${emulateur[@]:-env}" "$lot" -j 2 2 2 a1 a2 a3 a4 2> "$dossier/erreurs" &
    pid=$!
    jusqua 60 test -e en-cours.a1 -a -e en-cours.a2 || echouer "SIG$signal ($depart): the conversions did not start"
    kill -"$signal" "$pid"
    jusqua 30 eval '! kill -0 "$pid"' 2> /dev/null ||
      { echouer "SIG$signal ($depart): the runner did not stop"; kill -KILL "$pid"; }
    statut=0
    wait "$pid" 2> /dev/null || statut=$?
    ((statut == 128 + numero)) || echouer "SIG$signal ($depart): status $statut, not $((128 + numero))"
    for i in 1 2; do
      dit "SIG$signal ($depart)" "lot-plans: echec de a$i : 0 (separer-plans tue par le signal 15)"
      [[ -d a$i.lot && $(cat "a$i.log") == 0 ]] || echouer "SIG$signal ($depart): a$i's depot or report is not left"
    done
    grep -q "^lot-plans : interrompu par le signal $numero : 4 images, 1 complete, 2 en echec, 1 non commencee, en " \
      "$dossier/erreurs" || echouer "SIG$signal ($depart): no summary: $(cat "$dossier/erreurs")"
    [[ ! -e a3.lot && ! -e a4.lot ]] || echouer "SIG$signal ($depart): images not started have a depot"
  done
  # A conversion stopped (SIGSTOP) when the batch is stopped is woken to die, and the
  # runner ends by the signal itself, as its parent sees: not by exiting with 143.
  rm -rf ./*.pic ./*.lot ./*.log en-cours.*
  for i in 1 2 3 4; do image 4 "a$i"; done
  PATH=$PWD/bin:$PATH python3 -c '
import os, signal, subprocess, sys
lot = subprocess.Popen(sys.argv[2:])
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(lot.pid))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
statut = lot.wait()
print("signal %d" % -statut if statut < 0 else "statut %d" % statut)' runner "${emulateur[@]}" "$lot" -j 2 2 2 a1 a2 a3 a4 > fin 2> "$dossier/erreurs" &
  local python=$!
  if jusqua 60 test -e en-cours.a1 -a -e en-cours.a2 -a -e runner; then
    pid=$(< runner)
    kill -STOP $(pgrep -P "$pid")
    kill -TERM "$pid"
    jusqua 30 eval '! kill -0 "$python" 2> /dev/null' || {
      echouer "SIGTERM with a conversion stopped: the runner did not end"
      kill -KILL "$pid" $(pgrep -P "$pid")
    }
    wait "$python"
    [[ $(< fin) == "signal 15" ]] || echouer "SIGTERM with a conversion stopped: the runner ended by $(< fin), not by signal 15"
  else
    echouer "SIGTERM with a conversion stopped: the conversions did not start"
    kill -KILL "$python"
  fi
  lancer 0 "run again after a stop" lot_plans 2 2 a1 a2 a3 a4
  for i in 1 2 3 4; do complete "a$i" 4; done
  # A stop sent to the whole group (Ctrl-C, a closed terminal) kills the conversions
  # too: a lane that sees its conversion killed by it starts no other. The conversions
  # are scripts with a child of their own, as a wrapper on PATH is; the first sends the
  # signal to the group once every lane has one running. The moment is narrow: rounds.
  mkdir bin-groupe
  cat > bin-groupe/separer-plans << FIN
#!/bin/sh
: > "$PWD/groupe.\$1"
if [ "\$1" = g1 ]; then
  until [ "\$(ls "$PWD" | grep -c '^groupe\.')" -ge 16 ]; do sleep 0.01; done
  kill -HUP 0
fi
sleep $((60 * lent))
FIN
  chmod +x bin-groupe/separer-plans
  local tour
  for ((tour = 0; tour < 10; tour++)); do
    rm -rf ./g*.pic ./g*.lot ./g*.log groupe.*
    for i in {1..40}; do image 4 "g$i"; done
    statut=0
    # (Braces: the shell's own line on the runner's signal is not the test's.)
    { PATH=$PWD/bin-groupe:$PATH timeout $((120 * lent)) python3 -c '
import os, signal, sys
for numero in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
    signal.signal(numero, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "${emulateur[@]:-env}" "$lot" -j 16 2 2 g{1..40} 2> "$dossier/erreurs" || statut=$?; } 2> /dev/null
    # The 16 killed by the signal fail; any other was started after it.
    ((statut == 129)) &&
      grep -q "^lot-plans : interrompu par le signal 1 : 40 images, 0 complete, 16 en echec, 24 non commencees, en " \
        "$dossier/erreurs" || {
      echouer "SIGHUP to the group: status $statut, conversions started after it: $(grep -c 'signal 15)$' "$dossier/erreurs"): $(cat "$dossier/erreurs")"
      break
    }
  done
  cd "$dossier" || return
}

# -j N: N conversions at once, no more; and the progress, on a terminal only.
parallele() {
  mkdir "$dossier/parallele" && cd "$dossier/parallele" || return
  mkdir bin en-cours
  # Each conversion notes how many run with it, and waits a moment for the others.
  cat > bin/separer-plans <<FIN
#!/bin/bash
: > "$PWD/en-cours/\$1"
ls "$PWD/en-cours" | wc -l >> "$PWD/ensemble"
for ((i = 0; i < 40; i++)); do (( \$(ls "$PWD/en-cours" | wc -l) >= \${ATTENDUES:-1} )) && break; sleep 0.05; done
sleep "\${DUREE:-0}"
rm "$PWD/en-cours/\$1"
exec $(printf '%q ' "${emulateur[@]}" "$separer") "\$@"
FIN
  chmod +x bin/separer-plans
  local j i noms=()
  for i in {1..9}; do image 4 "p$i"; noms+=("p$i"); done
  for j in 1 3; do
    rm -f ./*.lot ./*.log ./*.[rvb] ensemble
    PATH=$PWD/bin:$PATH ATTENDUES=$j lancer 0 "-j $j" lot_plans -j "$j" 2 2 "${noms[@]}"
    [[ $(sort -n ensemble | tail -n 1) == "$j" ]] || echouer "-j $j: at most $(sort -n ensemble | tail -n 1) at once"
    for i in "${noms[@]}"; do complete "$i" 4; done
  done
  # More asked for than the open-file limit allows: eight descriptors a lane beside the
  # runner's own eight, two lanes under 24.
  local statut=0
  rm -f ./*.lot ./*.log ./*.[rvb] ensemble
  (ulimit -n 24; PATH=$PWD/bin:$PATH ATTENDUES=2 DUREE=0.2 exec "${emulateur[@]}" "$lot" -j 16 2 2 "${noms[@]}") \
    2> "$dossier/erreurs" || statut=$?
  ((statut == 0)) || echouer "-j 16 under 24 descriptors: status $statut: $(cat "$dossier/erreurs")"
  [[ $(sort -n ensemble | tail -n 1) == 2 ]] || echouer "-j 16 under 24 descriptors: at most $(sort -n ensemble | tail -n 1) at once"
  for i in "${noms[@]}"; do complete "$i" 4; done
  # Not on a terminal: no progress line, only the summary.
  [[ $(grep -c . "$dossier/erreurs") == 1 && $(tr -cd '\r' < "$dossier/erreurs" | wc -c) == 0 ]] ||
    echouer "progress shown on a file: $(cat -A "$dossier/erreurs")"
  # Without -j, one conversion per processor the runner may use: two, here.
  if python3 -c 'import os, sys; sys.exit(len(os.sched_getaffinity(0)) < 2)' 2> /dev/null; then
    rm -f ./*.lot ./*.log ./*.[rvb] ensemble
    PATH=$PWD/bin:$PATH ATTENDUES=2 lancer 0 "two processors" timeout $((120 * lent)) python3 -c '
import os, sys
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2])
os.execvp(sys.argv[1], sys.argv[1:])' "${emulateur[@]:-env}" "$lot" 2 2 "${noms[@]}"
    [[ $(sort -n ensemble | tail -n 1) == 2 ]] || echouer "two processors: at most $(sort -n ensemble | tail -n 1) at once"
    for i in "${noms[@]}"; do complete "$i" 4; done
  else
    echo "one conversion per processor: not checked (fewer than two processors)"
  fi
  # On a terminal: redrawn in place, a few times a second at most, refusals counted
  # among the failures (the fifth image, a depot's name taken by a file). Before any
  # image has ended, no rate nor time left (there is none to tell); after, the time left
  # is the images left at the rate shown (as far as its rounding to a tenth and to the
  # second allows). The summary ends it, not drawn over; and the runner wakes for the
  # redraws, not more often (it notes the times its first thread went to sleep).
  rm -f ./*.lot ./*.log ./*.[rvb]
  echo mine > refusee.lot
  if command -v python3 > /dev/null; then
    PATH=$PWD/bin:$PATH DUREE=0.15 timeout $((60 * lent)) python3 -c '
import os, pty, re, sys, time
debut = time.monotonic()
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
sortie = b""
sommeils = []
while True:
    try:
        bloc = os.read(fd, 4096)
    except OSError:
        break
    if not bloc:
        break
    sortie += bloc
    try:
        with open("/proc/%d/task/%d/status" % (pid, pid)) as etat:
            sommeils += [int(l.split()[1]) for l in etat if l.startswith("voluntary_ctxt_switches:")]
    except OSError:
        pass
os.waitpid(pid, 0)
duree = time.monotonic() - debut
traces = sortie.count(b"\rlot-plans : ")
if b"/10 images, 1 en echec" not in sortie or traces < 1 or traces > 5 * duree + 2:
    sys.exit("progress: %d lines in %.1f s: %r" % (traces, duree, sortie))
if not re.search(rb"\r\033\[Klot-plans : 10 images, [^\r\n]* s\r?\n$", sortie):
    sys.exit("progress: the summary is not last: %r" % sortie[-200:])
if sommeils and sommeils[-1] - sommeils[0] > 40 * duree + 40:
    sys.exit("progress: the runner slept %d times in %.1f s" % (sommeils[-1] - sommeils[0], duree))
lignes = [l.split(b"\033[K")[0].decode() for l in sortie.split(b"\r") if l.startswith(b"lot-plans : ")]
avant = [l for l in lignes if l.startswith("lot-plans : 0/")]
if not avant or any(l != "lot-plans : 0/10 images, 0 en echec" for l in avant):
    sys.exit("progress before any image ended: %r" % avant)
verifiees = 0
for ligne in lignes[len(avant):]:
    lu = re.fullmatch(r"lot-plans : (\d+)/10 images, [01] en echec, (\d+\.\d) images/s, reste (\d+):([0-5]\d)", ligne)
    if not lu:
        sys.exit("progress: %r" % ligne)
    faites, debit, reste = int(lu[1]), float(lu[2]), 60 * int(lu[3]) + int(lu[4])
    bas = (10 - faites) / (debit + 0.05) - 0.5
    haut = (10 - faites) / (debit - 0.05) + 0.5 if debit > 0.05 else float("inf")
    if not bas - 1e-6 <= reste <= haut + 1e-6:
        sys.exit("progress: %r: not the images left at its rate" % ligne)
    verifiees += faites < 10
if not verifiees:
    sys.exit("progress: no rate shown: %r" % lignes)
' "${emulateur[@]:-env}" "$lot" -j 1 2 2 "${noms[@]:0:4}" refusee "${noms[@]:4}" || echouer "the progress on a terminal"
  fi
  cd "$dossier" || return
}

# The command line: each mistake named, then the usage; help and version.
ligne() {
  local cas arguments message
  local lignes=(
    "|il manque DIM1 et DIM2"
    "2|il manque DIM2"
    "2 3|aucun nom d'image"
    "-x 2 3 a|option inconnue : -x"
    "-k -n 2 3 a|-k, -n et -p s'excluent"
    "-kp 2 3 a|-k, -n et -p s'excluent"
    "-j 0 2 3 a|-j : nombre de conversions invalide : 0"
    "-j x 2 3 a|-j : nombre de conversions invalide : x"
    "-j 2x 2 3 a|-j : nombre de conversions invalide : 2x"
    "-j 4097 2 3 a|-j : nombre de conversions invalide : 4097"
    "-t 3/3 2 3 a|-t : part invalide : 3/3 (K/N attendu, K de 0 a N-1)"
    "-t 1 2 3 a|-t : part invalide : 1 (K/N attendu)"
    "-t -1/3 2 3 a|-t : part invalide : -1/3 (K/N attendu, K de 0 a N-1)"
    # K left out is no part 0.
    "-t /3 2 3 a|-t : part invalide : /3 (K/N attendu, K de 0 a N-1)"
    # N out of its bounds is N's fault, not K's.
    "-t 0/1073741825 2 3 a|-t : part invalide : 0/1073741825 (K/N attendu, N de 1 a 1073741824)"
    "-t 0/0 2 3 a|-t : part invalide : 0/0 (K/N attendu, N de 1 a 1073741824)"
    "-a|l'option -a demande une valeur"
    # Given again with another value: which one is meant cannot be known.
    "-j 2 -j 3 2 3 a|-j donne deux fois : 2 puis 3"
    "-t 0/2 -t 1/2 2 3 a|-t donne deux fois : 0/2 puis 1/2"
    "-n -k 2 3 a|-k, -n et -p s'excluent"
    # Long options: what was typed is named.
    "--helpe 2 3 a|option inconnue : --helpe"
    "--foo 2 3 a|option inconnue : --foo"
    "--help=1|l'option --help ne prend pas de valeur : --help=1"
    "--version=x 2 3 a|l'option --version ne prend pas de valeur : --version=x"
  )
  for cas in "${lignes[@]}"; do
    arguments=${cas%%|*} message=${cas#*|}
    # shellcheck disable=SC2086
    lancer 2 "usage '$arguments'" lot_plans $arguments
    [[ $(head -n 1 "$dossier/erreurs") == "lot-plans: $message" &&
       $(sed -n 2p "$dossier/erreurs") == "lot-plans: usage : lot-plans "* ]] ||
      echouer "usage '$arguments': not said: $message: $(cat "$dossier/erreurs")"
  done
  # The largest -j, with an empty slice: nothing to do. A flag, or an option with the
  # same value, given again is taken once.
  lancer 0 "-j 4096" lot_plans -j 4096 -t 1/2 2 3 a
  # (No image a: the batch goes as far as to say so.)
  for arguments in "-n -n" "-nn" "-r -r -n" "-j 2 -j 2 -n" "-j 04 -j 4 -n" "-t 0/1 -t 0/1 -n" "-t 0/02 -t 0/2 -n" "-c -c -n"; do
    # shellcheck disable=SC2086
    lancer 1 "repeated: $arguments" eval "lot_plans $arguments 2 3 a > /dev/null" &&
      grep -q "^lot-plans: echec de a : Impossible d'ouvrir a\." "$dossier/erreurs" ||
      echouer "repeated: $arguments: $(cat "$dossier/erreurs")"
  done
  # --help and --version anywhere among the options, by any unambiguous beginning.
  for arguments in "--help" "-n --help" "--help x" "--hel" "--h"; do
    # shellcheck disable=SC2086
    lot_plans $arguments 2> /dev/null | grep -q '^usage : lot-plans ' || echouer "--help as '$arguments'"
  done
  [[ $(lot_plans -r --vers 2> /dev/null) == "lot-plans (separer-plans) "[0-9]* ]] || echouer "--version after -r"
  lancer 2 "--help that cannot be written" eval 'lot_plans --help > /dev/full'
  lot_plans --help | grep -q '^usage : lot-plans \[-c\] \[-r\] \[-k | -n | -p\] \[-j N\] \[-a LISTE\] \[-t K/N\] DIM1 DIM2 \[NAME...\]$' ||
    echouer "--help"
  [[ $(lot_plans --version) == "lot-plans (separer-plans) "[0-9]* ]] || echouer "--version: $(lot_plans --version)"
}

batch
complet
entrees
courts
dits
unix
sequences
regles
tues
en_travers
ensemble
plantes
grands
retour
recette
prepares
listes
arret
parallele
ligne
exit $echecs
