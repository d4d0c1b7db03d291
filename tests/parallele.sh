#!/bin/bash
# The README's GNU parallel recipe for many images on one machine, end to end, in a
# directory of awkward names: a first run where two images fail (one too short, one
# whose green plane was there before), then, the short one fixed, the same command
# again, which redoes only the failed images after removing what their runs created,
# and never a result that was there before.
# Usage: parallele.sh PROGRAM EFFACER_ECHEC [EMULATOR ARGS...]
# Status 77 (skipped) without GNU parallel.
set -euo pipefail
if ! parallel --version 2>/dev/null | grep -q "GNU parallel"; then
  echo "SKIP: GNU parallel is not installed (Debian: apt-get install parallel)"
  exit 77
fi
programme=$(realpath "$1")
effacer=$(realpath "$2")
shift 2

dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
# The recipe calls the commands by name, as installed.
mkdir "$dossier/bin"
printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "$@" "$programme")" > "$dossier/bin/separer-plans"
ln -s "$effacer" "$dossier/bin/effacer-echec"
chmod +x "$dossier/bin/separer-plans"
export PATH=$dossier/bin:$PATH
mkdir "$dossier/lot"
cd "$dossier/lot"

# 4 x 4 images of one repeated pixel: each plane is 16 times one byte.
image() { for ((i = 0; i < $1; i++)); do printf 'RGB'; done > "$2.pic"; }
bonnes=("a b" "-tiret" "sous dossier/guillemet\"s")
courte=$'apo\'strophe\nligne'
occupee="occupee"
mkdir "sous dossier"
for nom in "${bonnes[@]}" "$occupee"; do image 16 "$nom"; done
image 10 "$courte"
printf 'avant' > "$occupee.v"

recette() {
  find . -name '*.pic' -print0 | sort -z |
    parallel -0 --joblog separer.joblog --resume-failed \
      'effacer-echec {.} && separer-plans {.} 4 4 > {.}.log'
}

echecs=0
echouer() { echo "FAIL: $*"; echecs=1; }
plans_justes() {
  local nom=$1 plan octet
  for plan in r:R v:G b:B; do
    octet=${plan#*:}
    [[ $(cat -- "$nom.${plan%:*}") == "$(printf "$octet%.0s" {1..16})" ]] ||
      echouer "$nom.${plan%:*} is not 16 bytes of $octet"
  done
}

statut=0
recette 2>/dev/null || statut=$?
((statut == 2)) || echouer "first run: parallel ended with $statut, not 2 (failed images)"
for nom in "${bonnes[@]}"; do plans_justes "./$nom"; done
[[ -e $courte.r && -e $courte.v && -e $courte.b ]] || echouer "the short image's planes were not made"
[[ -e $occupee.r && -e $occupee.b ]] || echouer "the free planes of $occupee were not made"
for nom in "${bonnes[@]}"; do cp -- "$nom.log" "$nom.log.avant"; done

image 16 "$courte"
statut=0
recette 2>/dev/null || statut=$?
((statut == 1)) || echouer "second run: parallel ended with $statut, not 1 ($occupee still fails)"
plans_justes "./$courte"
[[ $(tail -n 1 -- "$courte.log") == "Fin de la conversion" ]] || echouer "the short image was not redone"
[[ $(cat -- "$occupee.v") == avant ]] || echouer "$occupee.v, there before the runs, was changed"
journal=$(cat -- "$occupee.log")
[[ $journal == *"Le fichier ./$occupee.v existe deja "* && $journal != *"$occupee.r existe"* &&
   $journal != *"$occupee.b existe"* ]] ||
  echouer "$occupee was not redone after removing what its run created"
for nom in "${bonnes[@]}"; do
  cmp -s -- "$nom.log" "$nom.log.avant" || echouer "$nom, made by the first run, was run again"
done
exit $echecs
