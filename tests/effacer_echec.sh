#!/bin/bash
# effacer-echec against each kind of report, for a name with a space, a quote and a
# line feed: given the report and the files present, which are left afterwards and
# with which status.
# Then, with the real program, reports cut short at every line end: no result that was
# there before the run may ever be removed.
# Usage: effacer_echec.sh EFFACER_ECHEC PROGRAM [EMULATOR ARGS...]
set -uo pipefail
effacer=$(realpath "$1")
programme=$(realpath "$2")
shift 2
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
cd "$dossier" || exit 1

n=$'l\'image\nn 1'
lf=$'\n'
entete="Le nom generique des fichiers est : $n${lf}Entree : $n.pic${lf}Sortie : $n.r , $n.v , $n.b$lf"
entete_r="Le nom generique des fichiers est : $n${lf}Entree : $n.r , $n.v , $n.b${lf}Sortie : $n.pic$lf"
conversion="Nombre de pixels a convertir 16 ${lf}0${lf}1$lf"
echecs=0
# cas OPTION 'REPORT' STATUS 'LEFT' : all of .pic .r .v .b present, then effacer-echec
# OPTION NAME; LEFT lists the suffixes that must remain (and only them).
cas() {
  local option=$1 journal=$2 attendu=$3 reste=$4 suffixe obtenu statut
  rm -f -- "$n".*
  for suffixe in pic r v b; do : > "$n.$suffixe"; done
  printf '%s' "$journal" > "$n.log"
  "$effacer" $option "$n" 2>/dev/null
  statut=$?
  obtenu=""
  for suffixe in pic r v b; do [[ -e $n.$suffixe ]] && obtenu+="$suffixe "; done
  if [[ $statut != "$attendu" || $obtenu != "$reste " ]]; then
    printf 'FAIL: %q %s: status %s, left %s\n' "$journal" "$option" "$statut" "$obtenu"
    echecs=1
  fi
}
# separer-plans
cas "" "${entete}Impossible d'ouvrir $n.pic en lecture $lf"       0 "pic r v b"
cas "" "${entete}${conversion}Le fichier $n.pic ne contient que 1 pixels sur 16 $lf" 0 "pic"
cas "" "${entete}${conversion}Erreur d'ecriture dans $n.v $lf"     0 "pic"
cas "" "${entete}${conversion}Fin de la conversion$lf"             0 "pic r v b"
cas "" "${entete}Le fichier $n.v existe deja $lf"                  0 "pic v"
cas "" "${entete}Le fichier $n.r existe deja ${lf}Le fichier $n.b existe deja $lf" 0 "pic r b"
cas "" "${entete}Le fichier $n.r existe deja ${lf}Le fichier $n.v existe deja ${lf}Le fichier $n.b existe deja $lf" 0 "pic r v b"
cas "" "${entete}Impossible d'ouvrir $n.r en ajout$lf"             0 "pic r v b"
cas "" "${entete}Impossible d'ouvrir $n.v en ajout$lf"             0 "pic v b"
cas "" "${entete}Le fichier $n.r existe deja ${lf}Impossible d'ouvrir $n.b en ajout$lf" 0 "pic r b"
# Reports that do not tell: cut short, another name, another command: nothing removed.
cas "" "${entete}"                                                 2 "pic r v b"
cas "" "${entete}Le fichier $n.r existe deja "                     2 "pic r v b"
cas "" "${entete/Entree : $n/Entree : x}Le fichier $n.v existe deja $lf" 2 "pic r v b"
cas "" "Le nombre de parametres est incorrect$lf"                  2 "pic r v b"
# reunir-plans: it creates NAME.pic only.
cas -r "${entete_r}${conversion}Le fichier $n.r ne contient que 1 pixels sur 16 $lf" 0 "r v b"
cas -r "${entete_r}${conversion}Erreur d'ecriture dans $n.pic $lf"  0 "r v b"
cas -r "${entete_r}Le fichier $n.pic existe deja $lf"               0 "pic r v b"
cas -r "${entete_r}Impossible d'ouvrir $n.v en lecture $lf"         0 "pic r v b"
cas -r "${entete_r}Impossible d'ouvrir $n.pic en ajout$lf"          0 "pic r v b"
cas -r "${entete_r}${conversion}Fin de la conversion$lf"            0 "pic r v b"
cas -r "${entete_r}"                                                 2 "pic r v b"
cas -r "${entete}${conversion}Le fichier $n.pic ne contient que 1 pixels sur 16 $lf" 2 "pic r v b"
# No report: nothing to undo. A report that is no regular file tells nothing, and a
# FIFO is not waited on.
rm -f -- "$n".*
: > "$n.r"
"$effacer" "$n" && [[ -e $n.r ]] || { echo "FAIL: without a report"; echecs=1; }
mkdir -- "$n.log"
"$effacer" "$n" 2>/dev/null; (($? == 2)) && [[ -e $n.r ]] || { echo "FAIL: a directory as report"; echecs=1; }
rmdir -- "$n.log"
mkfifo -- "$n.log"
timeout 10 "$effacer" "$n" 2>/dev/null; (($? == 2)) && [[ -e $n.r ]] || { echo "FAIL: a FIFO as report"; echecs=1; }
rm -f -- "$n".*

# A report acted on is set aside: a file made later under a result's name survives a
# second call.
printf 'ABCDEFGHIJ' > "$n.pic"
"$@" "$programme" "$n" 4 4 > "$n.log"
"$effacer" "$n" && [[ ! -e $n.r && -e $n.log.echec ]] || { echo "FAIL: the short run's planes"; echecs=1; }
printf 'mine' > "$n.r"
"$effacer" "$n" && [[ $(cat -- "$n.r") == mine ]] || { echo "FAIL: a stale report removed a later file"; echecs=1; }
rm -f -- "$n".*

# Real reports, for every mix of results there before the run and for a short and a
# whole image, cut short after each line feed (where a refusal can look complete) and
# whole: what was there before always survives.
for image in 10 48; do
  for avant in "" r v b "r v" "v b" "r b" "r v b"; do
    modele=$dossier/modele
    rm -rf -- "$modele" && mkdir "$modele"
    head -c "$image" /dev/zero | tr '\0' 'p' > "$modele/$n.pic"
    for plan in $avant; do printf 'avant' > "$modele/$n.$plan"; done
    (cd "$modele" && "$@" "$programme" "$n" 4 4 > "$dossier/rapport")
    rapport=$(cat "$dossier/rapport" && echo x)
    rapport=${rapport%x}
    coupes=(${#rapport})
    for ((i = 0; i < ${#rapport}; i++)); do [[ ${rapport:i:1} == $'\n' ]] && coupes+=($((i + 1))); done
    for coupe in "${coupes[@]}"; do
      rm -rf -- "$dossier/essai" && cp -a -- "$modele" "$dossier/essai"
      printf '%s' "${rapport:0:coupe}" > "$dossier/essai/$n.log"
      (cd "$dossier/essai" && "$effacer" "$n" 2>/dev/null)
      for plan in $avant; do
        [[ $(cat -- "$dossier/essai/$n.$plan" 2>/dev/null) == avant ]] ||
          { printf 'FAIL: %s bytes, %s there before, report cut at %s: %s removed\n' "$image" "$avant" "$coupe" "$plan"; echecs=1; }
      done
    done
  done
done
exit $echecs
