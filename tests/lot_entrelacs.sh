#!/bin/bash
# lot-plans while another batch, or the system, acts at the moments too narrow to hit by
# racing real ones: the library preloaded into the runner plays them there. The job
# ends as it should, the planes whole or nothing of them in place, and a plain run
# afterwards finds the image complete and no depot left.
# Usage: lot_entrelacs.sh LOT_PLANS SEPARER_PLANS LIBRARY
set -uo pipefail
lot=$(realpath -e "$1") && separer=$(realpath -e "$2") && bibliotheque=$(realpath -e "$3") || exit 1
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
mkdir "$dossier/bin"
ln -s "$separer" "$dossier/bin/separer-plans"
export PATH=$dossier/bin:$PATH
export LC_ALL=C

echecs=0
echouer() { printf 'FAIL: %s\n' "$*"; echecs=1; }
# jouer MOMENT: the runner on e, with the moment played; its status in $statut.
jouer() {
  statut=0
  timeout 60 env ENTRELACS="$1" LD_PRELOAD="$bibliotheque" "$lot" 1 4 e > /dev/null 2> erreurs || statut=$?
}
# What the runner said, but for its summary.
messages() { grep -v '^lot-plans : ' erreurs; }
# The plain run afterwards.
refaire() {
  local statut=0
  timeout 60 "$lot" 1 4 e > /dev/null 2> erreurs || statut=$?
  ((statut == 0)) || echouer "$1, run again: status $statut: $(cat erreurs)"
  for plan in r:RRRR v:GGGG b:BBBB; do
    [[ $(cat "e.${plan%:*}" 2> /dev/null) == "${plan#*:}" ]] || echouer "$1: e.${plan%:*} is not ${plan#*:}"
  done
  [[ $(tail -n 1 e.log 2> /dev/null) == "Fin de la conversion" ]] || echouer "$1: e.log is not complete"
  [[ ! -e e.lot ]] || echouer "$1: e.lot is left"
}
nouveau() {
  rm -rf "$dossier/travail" && mkdir "$dossier/travail" && cd "$dossier/travail" || exit 1
  printf 'RGBRGBRGBRGB' > e.pic
}

# Another batch: MOMENT, STATUS, what the runner says then (a pattern; empty: nothing).
cas=(
  "depot-retire        0"
  "marque-posee        2 ^lot-plans: echec de e : e est traite par un autre lot en ce moment$"
  "depot-remplace      0"
  "dossier-fait        0"
  "dossier-retire      0"
  "marque-avant-creation 2 ^lot-plans: echec de e : e est traite par un autre lot en ce moment$"
  "retire-avant-verrou 0"
  "marque-refaite      2 ^lot-plans: echec de e : e est traite par un autre lot en ce moment$"
  "pris-avant-rmdir    0"
  "fini-avant-rmdir    0"
  "verrou-au-retrait   0"
  # The system: a mark kept while open, directories listed without . and .., a name
  # beside the image taken and freed again between the runner's link and its look.
  "nfs                 0"
  "sans-points         0"
  "passe-1             0"
  "passe-4             0"
  # A signal sent to the conversion as it starts is not lost: it ends it.
  "signal-au-lancement 1 ^lot-plans: echec de e : le rapport est vide (separer-plans tue par le signal 15)$"
)
for ligne in "${cas[@]}"; do
  read -r moment attendu message <<< "$ligne"
  nouveau
  # Found without its mark: an empty depot, as a removal cut short leaves it (a depot the
  # runner makes itself has its mark made at once).
  case $moment in
    depot-retire | marque-posee) mkdir -m 700 e.lot ;;
    # A directory of the user's, which the user then moves away and replaces.
    depot-remplace) mkdir -m 700 e.lot && echo notes > e.lot/notes ;;
  esac
  jouer "$moment"
  ((statut == attendu)) || echouer "$moment: status $statut, not $attendu: $(cat erreurs)"
  if [[ -z $message ]]; then
    [[ -z $(messages) ]] || echouer "$moment: unexpected messages: $(cat erreurs)"
  else
    grep -q -- "$message" erreurs || echouer "$moment: not said: $message: $(cat erreurs)"
  fi
  # A complete job leaves no depot, wherever its mark was kept, unless another batch took it.
  [[ $attendu == 0 && $moment != pris-avant-rmdir && -e e.lot ]] && echouer "$moment: e.lot is left after a complete job"
  [[ $moment != depot-remplace || $(cat e.lot.ailleurs/notes) == notes ]] || echouer "$moment: the directory moved away changed"
  refaire "$moment"
done

# A conversion that cannot be set up to start: the batch stops at once, said once, and
# no depot nor report is left.
nouveau
jouer prctl-refuse
((statut == 2)) || echouer "a conversion that cannot be set up: status $statut, not 2: $(cat erreurs)"
[[ $(messages) == "lot-plans: separer-plans ne peut etre prepare a se lancer : Invalid argument, le lot s'arrete" ]] ||
  echouer "a conversion that cannot be set up: not said: $(cat erreurs)"
[[ ! -e e.lot && ! -e e.log ]] || echouer "a conversion that cannot be set up left its depot or a report"
refaire "a conversion that cannot be set up"

# No process to be had for a moment, with none of the batch running: the lane tries
# again, and the image completes.
nouveau
jouer sans-processus-3
((statut == 0)) || echouer "no process for a moment: status $statut, not 0: $(cat erreurs)"
[[ -z $(messages) ]] || echouer "no process for a moment: unexpected messages: $(cat erreurs)"
refaire "no process for a moment"
# A lane ended, its images done, and no process to be had for the others, none of the
# batch's running: one of them gives way, the last one left is refused and the batch
# stops, never ending with images silently left undone.
nouveau
for f in f g; do printf 'RGBRGBRGBRGB' > "$f.pic"; done
statut=0
timeout 60 env ENTRELACS=sans-processus-apres-une LD_PRELOAD="$bibliotheque" "$lot" -j 3 1 4 e f g > /dev/null 2> erreurs ||
  statut=$?
((statut == 2)) || echouer "no process left for the lanes: status $statut, not 2: $(cat erreurs)"
grep -q "^lot-plans: separer-plans : Resource temporarily unavailable, le lot s'arrete$" erreurs &&
  grep -q "^lot-plans : 3 images, 1 complete dont 1 convertie, 1 refusee, 1 non commencee, en " erreurs ||
  echouer "no process left for the lanes: not one refusal, then the stop: $(cat erreurs)"
rm -f f.* g.*
refaire "no process left for the lanes"

# A failed depot that cannot be emptied for its redo (a failing disk): the image is
# refused, said so, and nothing beside it is removed but the failed report shown there;
# once the system works again, the plain run completes it.
nouveau
jouer signal-au-lancement
((statut == 1)) && [[ -e e.log && -d e.lot ]] || echouer "a failed conversion left no report or no depot: status $statut"
jouer vidage-refuse
((statut == 2)) || echouer "a depot that cannot be emptied: status $statut, not 2: $(cat erreurs)"
[[ $(messages) == "lot-plans: echec de e : e.lot n'a pu etre vide : Input/output error" ]] ||
  echouer "a depot that cannot be emptied: not said: $(cat erreurs)"
[[ -e e.pic && ! -e e.r && ! -e e.v && ! -e e.b ]] || echouer "a depot that cannot be emptied: the names beside the image changed"
refaire "a depot that cannot be emptied"
# A failed conversion whose depot cannot be emptied of its results: the failure says both,
# the removal's own error included.
nouveau
jouer tue-puis-retrait-refuse
((statut == 1)) || echouer "a failed depot that cannot be emptied: status $statut, not 1: $(cat erreurs)"
[[ $(messages) == "lot-plans: echec de e : le rapport est vide (separer-plans tue par le signal 15) ; e.lot n'a pu etre vide : Input/output error" ]] ||
  echouer "a failed depot that cannot be emptied: not said: $(cat erreurs)"
refaire "a failed depot that cannot be emptied"
# Two entries of a depot that cannot be removed, each with an error of its own: the
# first failure's is named. A failed depot emptied for its redo (refused), and a failed
# conversion's depot emptied of its results (the failure said first).
deux_refus=(
  "signal-au-lancement vidages-refuses 2 lot-plans: echec de e : e.lot n'a pu etre vide : Input/output error"
  "- tue-puis-retraits-refuses 1 lot-plans: echec de e : le rapport est vide (separer-plans tue par le signal 15) ; e.lot n'a pu etre vide : Input/output error"
)
for ligne in "${deux_refus[@]}"; do
  read -r avant moment attendu message <<< "$ligne"
  nouveau
  [[ $avant == - ]] || jouer "$avant"
  jouer "$moment"
  ((statut == attendu)) || echouer "$moment: status $statut, not $attendu: $(cat erreurs)"
  [[ $(messages) == "$message" ]] || echouer "$moment: not the first failure's error: $(cat erreurs)"
  refaire "$moment"
done
# A depot that cannot be removed once its results are in place, a file of it or the
# directory itself: the image is refused, said with the removal's own error, its results
# left in place, and the plain run removes the depot.
depot_reste=(
  "vidage-refuse       lot-plans: echec de e : e.lot n'a pu etre supprime : Input/output error"
  "suppression-refusee lot-plans: echec de e : e.lot n'a pu etre supprime : Device or resource busy"
)
for ligne in "${depot_reste[@]}"; do
  read -r moment message <<< "$ligne"
  nouveau
  jouer "$moment"
  ((statut == 2)) || echouer "$moment, once placed: status $statut, not 2: $(cat erreurs)"
  [[ $(messages) == "$message" ]] || echouer "$moment, once placed: not said: $message: $(cat erreurs)"
  [[ -d e.lot && $(cat e.r e.v e.b) == RRRRGGGGBBBB && $(tail -n 1 e.log) == "Fin de la conversion" ]] ||
    echouer "$moment, once placed: the results are not in place, or the depot is gone"
  refaire "$moment, once placed"
done
# A new image failed before anything is converted (a plane of other bytes in the way),
# whose depot, made for it, cannot be removed again: the failure says both, and the
# plane in the way is left as it is.
nouveau
printf autre > e.v
jouer suppression-refusee
((statut == 1)) || echouer "a new image failed, its depot not removed: status $statut, not 1: $(cat erreurs)"
[[ $(messages) == "lot-plans: echec de e : Le fichier e.v existe deja et differe de la conversion ; e.lot n'a pu etre supprime : Device or resource busy" ]] ||
  echouer "a new image failed, its depot not removed: not said: $(cat erreurs)"
[[ $(cat e.v) == autre && ! -e e.r && ! -e e.log ]] || echouer "a new image failed, its depot not removed: the names beside it changed"
rm e.v
refaire "a new image failed, its depot not removed"
# The failed report shown beside the image goes before the redo: when it cannot be
# looked at, the image is refused, said so, and the report stays, still the depot's for
# the next run; when the user removed it meanwhile, the redo goes on.
apres_echec=(
  "examen-refuse        2 lot-plans: echec de e : e.log : Input/output error"
  "retire-avant-retrait 0"
)
for ligne in "${apres_echec[@]}"; do
  read -r moment attendu message <<< "$ligne"
  nouveau
  jouer signal-au-lancement
  jouer "$moment"
  ((statut == attendu)) || echouer "$moment after a failed conversion: status $statut, not $attendu: $(cat erreurs)"
  [[ $(messages) == "$message" ]] || echouer "$moment after a failed conversion: not said: $message: $(cat erreurs)"
  ((attendu == 0)) || [[ -e e.log && ! -e e.r && ! -e e.v && ! -e e.b ]] ||
    echouer "$moment after a failed conversion: the names beside the image changed"
  refaire "$moment after a failed conversion"
done

# An input dated after its report, so compared with the results, cut short as it is
# read: it changed, and is not taken for the conversion of it.
nouveau
timeout 60 "$lot" 1 4 e > /dev/null 2> erreurs || echouer "an input cut as it is compared, converted first: $(cat erreurs)"
touch -d '+1 hour' e.pic
jouer entree-coupee
((statut == 1)) || echouer "an input cut as it is compared: status $statut, not 1: $(cat erreurs)"
[[ $(messages) == "lot-plans: echec de e : e.pic a change depuis sa conversion ; pour la refaire, retirer e.r, e.v, e.b et e.log" ]] ||
  echouer "an input cut as it is compared: not said: $(cat erreurs)"

# A name taken at each step of placing, by a file of other bytes or by a link as long as
# the file (the image fails, status 1), or its link refused by the system or taken by a
# copy that cannot be read (status 2: an error, not a difference):
# none of the depot's files stays in place, the name is said and what took it left as
# it is, and once it is freed the plain run completes the image.
noms=(e.r e.v e.b e.log)
for sorte in occupe:1 lien:1 refus:2 illisible:2; do
  attendu=${sorte#*:} sorte=${sorte%:*}
  for n in 1 2 3 4; do
    nouveau
    jouer "$sorte-$n"
    pris=${noms[n - 1]} quoi="$sorte at step $n"
    ((statut == attendu)) || echouer "$quoi: status $statut, not $attendu: $(cat erreurs)"
    case $sorte in
      refus) message="$pris : Disk quota exceeded" ;;
      illisible) message="$pris : Input/output error" ;;
      *) message="Le fichier $pris existe deja et differe de la conversion" ;;
    esac
    [[ $(messages) == "lot-plans: echec de e : $message" ]] || echouer "$quoi: not said: $(cat erreurs)"
    for nom in "${noms[@]}"; do
      [[ $nom == "$pris" || ! -e $nom ]] || echouer "$quoi: $nom stays in place"
    done
    case $sorte in
      occupe) [[ $(cat "$pris") == autre ]] ;;
      lien) [[ -L $pris ]] ;;
      refus) [[ ! -e $pris && ! -L $pris ]] ;;
      illisible) [[ -f $pris && ! -L $pris ]] ;;
    esac || echouer "$quoi: $pris was changed"
    [[ -d e.lot ]] || echouer "$quoi: the depot of the complete conversion is gone"
    rm -f "$pris"
    refaire "$quoi"
  done
done
# A name taken while placing, then the links made before it that cannot be removed
# again: each is named with its own error, and stays (the image fails); once the name is
# freed, the plain run completes the image.
defaits=(
  "2 lot-plans: echec de e : Le fichier e.v existe deja et differe de la conversion ; e.r n'a pu etre retire : Input/output error"
  "4 lot-plans: echec de e : Le fichier e.log existe deja et differe de la conversion ; e.r n'a pu etre retire : Input/output error ; e.v n'a pu etre retire : Permission denied ; e.b n'a pu etre retire : Permission denied"
)
for ligne in "${defaits[@]}"; do
  read -r n message <<< "$ligne"
  nouveau
  jouer "defaire-$n"
  ((statut == 1)) || echouer "links not undone, step $n: status $statut, not 1: $(cat erreurs)"
  [[ $(messages) == "$message" ]] || echouer "links not undone, step $n: not said: $(cat erreurs)"
  for nom in "${noms[@]:0:n-1}"; do
    [[ $nom -ef e.lot/$nom ]] || echouer "links not undone, step $n: $nom is not the depot's"
  done
  rm -f "${noms[n - 1]}"
  refaire "links not undone, step $n"
done
# The report's name taken at placing by another user's copy of the very report: not
# the user's, so never taken for it in place, and left to its owner.
if ((EUID == 0)); then
  nouveau
  jouer copie-4
  ((statut == 1)) || echouer "another user's copy of the report: status $statut, not 1: $(cat erreurs)"
  [[ $(messages) == "lot-plans: echec de e : Le fichier e.log existe deja et differe de la conversion" ]] ||
    echouer "another user's copy of the report: not said: $(cat erreurs)"
  [[ $(stat -c %u e.log) == 65534 && ! -e e.r && ! -e e.v && ! -e e.b ]] ||
    echouer "another user's copy of the report was taken for the user's"
  rm e.log
  refaire "another user's copy of the report"
else
  echo "another user's copy of the report: not checked (needs root to give it away)"
fi

# One image in three spellings the names could not tell apart (its directory could not be
# looked at when they were read): done by one lane at a time, converted once, and no
# lane takes another's depot (a lock of the process would not keep them apart). The
# conversion slow enough for the three lanes to meet.
nouveau
mkdir d && printf 'RGBRGBRGBRGB' > d/x.pic
mkdir -p "$dossier/bin-compte"
printf '#!/bin/sh\necho >> %q\nsleep 0.5\nexec %q "$@"\n' "$dossier/conversions" "$separer" > "$dossier/bin-compte/separer-plans"
chmod +x "$dossier/bin-compte/separer-plans"
: > "$dossier/conversions"
statut=0
PATH=$dossier/bin-compte:$PATH timeout 60 env ENTRELACS=orthographes LD_PRELOAD="$bibliotheque" "$lot" -j 3 1 4 d/x ./d/x d//x \
  > /dev/null 2> erreurs || statut=$?
((statut == 0)) || echouer "one image in three spellings: status $statut: $(cat erreurs)"
[[ -z $(messages) && $(wc -l < "$dossier/conversions") == 1 ]] ||
  echouer "one image in three spellings: converted $(wc -l < "$dossier/conversions") times: $(cat erreurs)"
[[ $(cat d/x.r) == RRRR && ! -e d/x.lot ]] || echouer "one image in three spellings: not complete"

# A batch stopped by a signal, then sent another while it counts the images it had not
# looked at: that count ends, and the images it did not reach are counted as not begun,
# complete as they are. More images than the runner looks at between two looks for
# signals, all complete.
nouveau
noms=()
for ((i = 0; i < 300; i++)); do printf 'RGBRGBRGBRGB' > "f$i.pic"; noms+=("f$i"); done
timeout 60 "$lot" -j 8 1 4 "${noms[@]}" > /dev/null 2> erreurs || echouer "300 images before two stops: $(cat erreurs)"
statut=0
# (Its shell keeps quiet about the signal.)
# The first conversion long enough for the stop to find it running.
mkdir -p "$dossier/bin-lent"
printf '#!/bin/sh\nexec sleep 30\n' > "$dossier/bin-lent/separer-plans"
chmod +x "$dossier/bin-lent/separer-plans"
{ PATH=$dossier/bin-lent:$PATH timeout 60 env ENTRELACS=deux-arrets LD_PRELOAD="$bibliotheque" "$lot" -j 1 1 4 e "${noms[@]}" \
    > /dev/null 2> erreurs; } 2> /dev/null || statut=$?
((statut == 128 + 15)) || echouer "a second stop: status $statut, not 143: $(cat erreurs)"
if [[ $(tail -n 1 erreurs) =~ ^lot-plans\ :\ interrompu\ par\ le\ signal\ 15\ :\ 301\ images,\ ([0-9]+)\ completes?,\ 1\ en\ echec(,\ ([0-9]+)\ non\ commencees?)?, ]]; then
  ((BASH_REMATCH[1] < 300 && BASH_REMATCH[1] + 1 + BASH_REMATCH[3] == 301)) ||
    echouer "a second stop did not end the count: $(tail -n 1 erreurs)"
else
  echouer "a second stop: no summary: $(cat erreurs)"
fi
refaire "a second stop"

# A batch stopped at each step of starting a conversion, the step going on once the
# runner has woken to the stop (the command waits, so that only the stop ends it): as the
# depot is made ready, the image is not begun, its depot removed; as the conversion's
# process starts, it is stopped too, its report shown and its depot kept.
arrets=(
  "arret-avant-lancement 0 complete, 1 non commencee"
  "arret-au-lancement    0 complete, 1 en echec"
)
for ligne in "${arrets[@]}"; do
  read -r moment resume <<< "$ligne"
  nouveau
  statut=0
  { PATH=$dossier/bin-lent:$PATH timeout 60 env ENTRELACS="$moment" LD_PRELOAD="$bibliotheque" "$lot" 1 4 e \
      > /dev/null 2> erreurs; } 2> /dev/null || statut=$?
  ((statut == 128 + 15)) || echouer "$moment: status $statut, not 143: $(cat erreurs)"
  [[ $(tail -n 1 erreurs) == "lot-plans : interrompu par le signal 15 : 1 image, $resume, en "* ]] ||
    echouer "$moment: not the summary: $(cat erreurs)"
  case $moment in
    arret-avant-lancement) [[ -z $(messages) && ! -e e.lot && ! -e e.log ]] ;;
    arret-au-lancement) [[ $(messages) == "lot-plans: echec de e : le rapport est vide (separer-plans tue par le signal 15)" &&
                           -d e.lot && -e e.log ]] ;;
  esac || echouer "$moment: not said as it should be, or the depot or the report wrong: $(cat erreurs)"
  refaire "$moment"
done
# -p stopped as it makes a depot: the images it had not looked at are counted as not
# begun, complete or not, and only the name listed is written.
nouveau
for f in f1 f2; do printf 'RGBRGBRGBRGB' > "$f.pic"; done
timeout 60 "$lot" 1 4 f1 f2 > /dev/null 2> erreurs || echouer "-p stopped: its complete images first: $(cat erreurs)"
statut=0
{ timeout 60 env ENTRELACS=arret-en-preparant LD_PRELOAD="$bibliotheque" "$lot" -p 1 4 e f1 f2 > noms 2> erreurs; } 2> /dev/null ||
  statut=$?
((statut == 128 + 15)) || echouer "-p stopped: status $statut, not 143: $(cat erreurs)"
[[ $(tr '\0' '|' < noms) == "e|" ]] || echouer "-p stopped: listed $(tr '\0' '|' < noms)"
[[ $(tail -n 1 erreurs) == "lot-plans : interrompu par le signal 15 : 3 images, 1 a convertir ailleurs, leur depot pret, 2 non commencees, en "* ]] ||
  echouer "-p stopped: not the summary: $(cat erreurs)"
refaire "-p stopped"

# A conversion stopped before it asks to die with the runner, the runner then killed:
# nothing is left holding the depot's lock, and the next run completes the image.
nouveau
env ENTRELACS=arret-avant-prctl LD_PRELOAD="$bibliotheque" "$lot" 1 4 e > /dev/null 2> erreurs &
runner=$!
# The runner's child, stopped: its state is the field after the command name.
arrete() {
  local enfant ligne
  enfant=$(pgrep -P "$runner") && read -r ligne < "/proc/$enfant/stat" && [[ ${ligne##*) } == T* ]]
}
for ((i = 0; i < 600; i++)); do arrete && break; sleep 0.05; done
((i < 600)) || echouer "stopped before its death signal: the conversion was never seen stopped"
kill -KILL "$runner"
wait "$runner" 2> /dev/null
libre() {
  python3 -c 'import fcntl, os, sys; fcntl.lockf(os.open(sys.argv[1], os.O_RDWR), fcntl.LOCK_EX | fcntl.LOCK_NB)' \
    e.lot/lot-plans.verrou 2> /dev/null
}
for ((i = 0; i < 600; i++)); do libre && break; sleep 0.05; done
((i < 600)) || echouer "stopped before its death signal: the depot's lock is still held after its runner died"
refaire "stopped before its death signal"

# The runner killed before its conversion asks to die with it: the conversion, its
# parent no longer the runner, ends there without converting.
nouveau
# Waited for by a shell of its own, which keeps quiet about the kill.
(env ENTRELACS=mort-avant-prctl LD_PRELOAD="$bibliotheque" "$lot" 1 4 e > /dev/null 2> erreurs & wait) 2> /dev/null &
runner=$!
for ((i = 0; i < 600; i++)); do [[ -e enfant ]] && break; sleep 0.05; done
wait "$runner"
# Gone, or a zombie its new parent has not reaped.
fini() { local ligne; ! read -r ligne < "/proc/$1/stat" 2> /dev/null || [[ ${ligne##*) } == Z* ]]; }
if enfant=$(cat enfant 2> /dev/null); then
  for ((i = 0; i < 600; i++)); do fini "$enfant" && break; sleep 0.05; done
  ((i < 600)) || echouer "killed before its death signal: the conversion never ended"
  [[ ! -s e.lot/rapport && ! -e e.lot/e.r ]] || echouer "killed before its death signal: the conversion ran without its runner"
  refaire "killed before its death signal"
else
  echouer "killed before its death signal: the conversion was never seen"
fi
exit $echecs
