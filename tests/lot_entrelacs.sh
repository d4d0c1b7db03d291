#!/bin/bash
# lot-plans while another batch works on the same image, at the moments too narrow to
# hit by racing two real batches: the library preloaded into the runner plays the other
# batch there. The job ends as it should, the planes whole, and a plain run afterwards
# finds the image complete and no depot left.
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

# MOMENT, STATUS, what the runner says then (a pattern; empty: nothing).
cas=(
  "depot-retire        0"
  "marque-posee        2 ^lot-plans: echec de e : e est traite par un autre lot en ce moment$"
  "dossier-fait        0"
  "dossier-retire      0"
  "marque-avant-creation 2 ^lot-plans: echec de e : e est traite par un autre lot en ce moment$"
  "retire-avant-verrou 0"
  "marque-refaite      2 ^lot-plans: echec de e : e est traite par un autre lot en ce moment$"
  "pris-avant-rmdir    0"
  "fini-avant-rmdir    0"
)
for ligne in "${cas[@]}"; do
  read -r moment attendu message <<< "$ligne"
  rm -rf "$dossier/travail" && mkdir "$dossier/travail" && cd "$dossier/travail" || exit 1
  printf 'RGBRGBRGBRGB' > e.pic
  statut=0
  timeout 60 env ENTRELACS="$moment" LD_PRELOAD="$bibliotheque" "$lot" 1 4 e > /dev/null 2> erreurs || statut=$?
  ((statut == attendu)) || echouer "$moment: status $statut, not $attendu: $(cat erreurs)"
  if [[ -z $message ]]; then
    [[ ! -s erreurs ]] || echouer "$moment: unexpected messages: $(cat erreurs)"
  else
    grep -q -- "$message" erreurs || echouer "$moment: not said: $message: $(cat erreurs)"
  fi
  statut=0
  timeout 60 "$lot" 1 4 e > /dev/null 2> erreurs || statut=$?
  ((statut == 0)) || echouer "$moment, run again: status $statut: $(cat erreurs)"
  for plan in r:RRRR v:GGGG b:BBBB; do
    [[ $(cat "e.${plan%:*}" 2> /dev/null) == "${plan#*:}" ]] || echouer "$moment: e.${plan%:*} is not ${plan#*:}"
  done
  [[ $(tail -n 1 e.log 2> /dev/null) == "Fin de la conversion" ]] || echouer "$moment: e.log is not complete"
  [[ ! -e e.lot ]] || echouer "$moment: e.lot is left"
done
exit $echecs
