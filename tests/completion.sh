#!/bin/bash
# The bash completion, called as bash-completion calls it, in a directory of awkward
# names: a name argument offers the generic names (NAME for NAME.pic, or NAME.r for
# reunir-plans and lot-plans -r) and the directories, each quoted as it must be typed
# where the word stands, never a stray quote on Tab; the dimensions get nothing;
# lot-plans's options come first, their values skipped, that of -a any file, --help and
# --version wherever an option goes.
# Usage: completion.sh COMPLETION_FILE. Status 77 (skipped) without bash-completion.
set -uo pipefail
completion=$(timeout 10 realpath "$1")
source "$(dirname "$0")/completion_principal.sh"
# bash-completion expects an interactive-like shell: no nounset while it runs.
set +u
# shellcheck disable=SC1090
source "$principal"
source "$completion"

dossier=$(timeout 10 mktemp -d)
trap 'timeout 10 rm -rf "$dossier"' EXIT
cd "$dossier" || exit 1
timeout 10 mkdir "sous dossier" vide photos dossier.pic
timeout 10 touch image.pic "avec espace.pic" -- "-tiret.pic" "apo'strophe.pic" plan.r plan.v plan.b \
  deux.pic deux.r autre.txt MAJUSCULE.PIC .pic "sous dossier/dedans.pic" "sous dossier/dedans.r" \
  '$dollar.pic' '$dollar.r' $'ligne\nsuite.pic' $'ligne\nsuite.r' photos.pic photos.r photos/ete.pic \
  heure:12.pic heure:12.r cle=valeur.pic 'ah!.pic' "cote'.pic" 'dit".pic'
# Names that each need quoting, and below them some that do not.
timeout 10 mkdir -p "cites/en vrac"
for suffixe in pic r; do
  timeout 10 touch "cites/a b.$suffixe" "cites/\$d.$suffixe" "cites/x'y.$suffixe" "cites/l"$'\n'"f.$suffixe"
done
timeout 10 touch "cites/en vrac/ab c.pic" "cites/en vrac/abd.pic" 'cites/en vrac/xy$1.pic' 'cites/en vrac/xy"2.pic'

echecs=0
# verifier COMMAND 'WORDS BEFORE' CURRENT EXPECTED...: completes CURRENT, as typed, as
# the word after WORDS BEFORE, and compares the offers, in any order, with EXPECTED.
verifier() {
  local commande=$1 avant=$2 courant=$3
  shift 3
  local -a mots
  read -ra mots <<< "$commande $avant"
  COMP_WORDS=("${mots[@]}" "$courant")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  # The function the file registered for the command.
  local fonction
  fonction=$(complete -p "$commande")
  fonction=${fonction#*-F }
  "${fonction%% *}" "$commande" "$courant" "${COMP_WORDS[COMP_CWORD - 1]}"
  local obtenu attendu
  obtenu=$( ((${#COMPREPLY[@]})) && printf '%q\n' "${COMPREPLY[@]}" | timeout 10 sort)
  attendu=$( (($#)) && printf '%q\n' "$@" | timeout 10 sort)
  if [[ $obtenu != "$attendu" ]]; then
    printf 'FAIL: %s %s [%s]%s\n  expected: %s\n  got:      %s\n' "$commande" "$avant" "$courant" \
      "${COMP_TYPE:+ on COMP_TYPE $COMP_TYPE}" "$(echo $attendu)" "$(echo $obtenu)"
    echecs=1
  fi
}

# The first argument: names of the images, and directories, never other files; each
# offer quoted for a word with no quote open: in single quotes where a character needs it.
verifier separer-plans "" "" image "'avec espace'" -tiret "'apo'\''strophe'" deux "'sous dossier'/" \
  vide/ cites/ "'\$dollar'" "'ligne"$'\n'"suite'" photos photos/ heure:12 cle=valeur dossier.pic/ "'ah!'" \
  "'cote'\\'''" "'dit\"'"
verifier separer-plans "" av "'avec espace'"
verifier separer-plans "" 'avec\ e' "'avec espace'"
verifier separer-plans "" - -tiret
verifier separer-plans "" apo "'apo'\''strophe'"
verifier separer-plans "" autre
verifier separer-plans "" MAJ
# A '$' is quoted, never left to be expanded; a word with an expansion gets nothing.
verifier separer-plans "" '\$' "'\$dollar'"
verifier separer-plans "" '"$d'
# A line feed inside one word.
verifier separer-plans "" lig "'ligne"$'\n'"suite'"
# An image and a directory of one name: both.
verifier separer-plans "" phot photos photos/
verifier separer-plans "" photos/ photos/ete
# A directory named like an image is only a directory.
verifier separer-plans "" doss dossier.pic/
# Within a quote left open, the offer goes on in that quote; readline closes it.
verifier separer-plans "" "'avec e" "avec espace"
verifier separer-plans "" "'\$d" "\$dollar"
verifier separer-plans "" '"avec e' "avec espace"
verifier separer-plans "" '"\$d' '\$dollar'
verifier separer-plans "" "'ah" "ah!"
# An offer ending in the open quote's character is closed: readline would not close it.
verifier separer-plans "" '"ah' "ah\"'!'\"\""
verifier separer-plans "" "'cot" "cote'\\'''"
verifier separer-plans "" '"dit' 'dit\""'
verifier separer-plans "" "'sous dossier/" "sous dossier/dedans"
verifier separer-plans "" "'sous dossier/d" "sous dossier/dedans"
verifier separer-plans "" "sous" "'sous dossier'/"
verifier separer-plans "" "'sous dossier'/d" "'sous dossier'/dedans"
# ':' and '=' break words for readline: only what follows the last one is replaced.
verifier separer-plans "" heure: 12
verifier separer-plans "" heure heure:12
verifier separer-plans "" 'heure\:' heure:12
verifier separer-plans "" cle= valeur
# A leading ~ is the home directory, and stays as typed.
HOME=$dossier verifier separer-plans "" "~/sous" "~/'sous dossier'/"
HOME=$dossier verifier separer-plans "" "~/im" "~/image"
# reunir-plans: the names that have a red plane.
verifier reunir-plans "" "" plan deux "'sous dossier'/" vide/ cites/ "'\$dollar'" "'ligne"$'\n'"suite'" \
  photos photos/ heure:12 dossier.pic/
verifier reunir-plans "" p plan photos photos/
verifier reunir-plans "" "'sous dossier/" "sous dossier/dedans"
# The dimensions: nothing, for either command.
verifier separer-plans "image" ""
verifier separer-plans "image" "1"
verifier separer-plans "image 12" ""
verifier reunir-plans "plan" ""
verifier reunir-plans "plan 3" ""
# lot-plans: options first; --help, --version and -a, whose every list is read, wherever
# an option goes, by any beginning; the other options once each, bundled or not, -k,
# -n and -p exclusive; nothing after --help or --version, nor after another long option.
toujours=(--help --version -a)
verifier lot-plans "" - "${toujours[@]}" -c -j -k -n -p -r -t
verifier lot-plans "" -- --help --version
verifier lot-plans "" -j -j
verifier lot-plans "" -c -c
verifier lot-plans "-r" - "${toujours[@]}" -c -j -k -n -p -t
verifier lot-plans "-c" - "${toujours[@]}" -j -k -n -p -r -t
verifier lot-plans "-n" - "${toujours[@]}" -c -j -r -t
verifier lot-plans "-p" - "${toujours[@]}" -c -j -r -t
verifier lot-plans "-r -k" - "${toujours[@]}" -c -j -t
verifier lot-plans "-rk" - "${toujours[@]}" -c -j -t
verifier lot-plans "-cr -n" - "${toujours[@]}" -j -t
verifier lot-plans "-r" -- --help --version
verifier lot-plans "-c -k" --h --help
verifier lot-plans "-j 4" --vers --version
verifier lot-plans "-r --" -
verifier lot-plans "--help" ""
verifier lot-plans "--help" "-"
verifier lot-plans "--version" "-"
verifier lot-plans "-r --version" ""
verifier lot-plans "-r --vers 2 2" p
# The values of -j, -a and -t, the next word or the rest of their own, are no option
# and no operand: -j 2 -r gives -j the value -r.
verifier lot-plans "-j 2" - "${toujours[@]}" -c -k -n -p -r -t
verifier lot-plans "-j2 -t 0/4" - "${toujours[@]}" -c -k -n -p -r
verifier lot-plans "-rt0/4 -a -" - "${toujours[@]}" -c -j -k -n -p
verifier lot-plans "-kj 2 -afichier" - "${toujours[@]}" -c -r -t
verifier lot-plans "-a --" - "${toujours[@]}" -c -j -k -n -p -r -t
verifier lot-plans "-ca - -a liste" - "${toujours[@]}" -j -k -n -p -r -t
verifier lot-plans "-j" ""
verifier lot-plans "-j" "-"
verifier lot-plans "-t" ""
verifier lot-plans "-rt" "0"
verifier lot-plans "-j 2 640" p
verifier lot-plans "-j 2 640 480" p photos photos/
verifier lot-plans "-j2 640 480" p photos photos/
verifier lot-plans "-t 0/4 -j 2 -r 640 480" p plan photos photos/
verifier lot-plans "-j -r 640 480" p photos photos/
verifier lot-plans "-a - -r 640 480" p plan photos photos/
verifier lot-plans "-kafichier 640 480" p photos photos/
# The value of -a: any file, or - for standard input.
verifier lot-plans "-a" pl plan.b plan.r plan.v
verifier lot-plans "-ka" pl plan.b plan.r plan.v
verifier lot-plans "-r -a" - - -tiret.pic
verifier lot-plans "-a" "'sous dossier/" "sous dossier/dedans.pic" "sous dossier/dedans.r"
verifier lot-plans "-a" "heure:" 12.pic 12.r
verifier lot-plans "-a" '\$' "'\$dollar.pic'" "'\$dollar.r'"
verifier lot-plans "-j 2 -a" aut autre.txt
# Options end at the first operand: -r after the dimensions is a name.
verifier lot-plans "2 2 -r" p photos photos/
verifier lot-plans "" ""
verifier lot-plans "" 1
verifier lot-plans "-r" ""
verifier lot-plans "2" ""
verifier lot-plans "-k 2" ""
verifier lot-plans "2 2" p photos photos/
verifier lot-plans "2 2 image deux" p photos photos/
verifier lot-plans "-r 2 2" p plan photos photos/
verifier lot-plans "-k -r 2 2 plan" p plan photos photos/
verifier lot-plans "-kr 2 2" p plan photos photos/
verifier lot-plans "-- 2 2" p photos photos/
verifier lot-plans "-r -- 2 2" p plan photos photos/
verifier lot-plans "2 2" - -tiret
verifier lot-plans "-r 2 2" '\$' "'\$dollar'"
verifier lot-plans "2 2" heure: 12
# On Tab (COMP_TYPE 9, and 33 and 64 as readline's settings make it), readline puts the
# offers' common start in place of its text. Names that share only an opening quote,
# or less than was typed, give nothing there (the bell), never a stray quote, for the
# next Tab (?) to list them all and M-* (*) to insert them; or their common start, in
# full, when it carries the word further.
COMP_TYPE=9 verifier separer-plans "" a
COMP_TYPE=9 verifier separer-plans "" phot photos photos/
cd cites || exit 1
tous=("'a b'" "'\$d'" "'x'\''y'" "'l"$'\n'"f'" "'en vrac'/")
COMP_TYPE=9 verifier separer-plans "" ""
COMP_TYPE=33 verifier separer-plans "" ""
COMP_TYPE=64 verifier reunir-plans "" ""
COMP_TYPE=63 verifier separer-plans "" "" "${tous[@]}"
COMP_TYPE=42 verifier reunir-plans "" "" "${tous[@]}"
COMP_TYPE=37 verifier separer-plans "" "" "${tous[@]}"
for avant in "" "-j 2" "-j 2 2" "2 2" "-r 2 2" "-j 2 2 2" "-j 2 -a - -t 0/2 2 2 x y"; do
  COMP_TYPE=9 verifier lot-plans "$avant" ""
done
COMP_TYPE=63 verifier lot-plans "-r -j 2 2 2 x" "" "${tous[@]}"
# Within a quote left open, the names part at once; so do the files of -a, and -.
COMP_TYPE=9 verifier separer-plans "" "'" "a b" "\$d" "x'\''y" "l"$'\n'"f" "en vrac/"
COMP_TYPE=9 verifier lot-plans "-a" "" "'a b.pic'" "'a b.r'" "'\$d.pic'" "'\$d.r'" "'x'\''y.pic'" \
  "'x'\''y.r'" "'l"$'\n'"f.pic'" "'l"$'\n'"f.r'" "'en vrac'/" -
# Below a directory: the offers as typed go on alike; typed otherwise, they are left.
COMP_TYPE=9 verifier separer-plans "" "'en vrac'/" "'en vrac'/'ab c'" "'en vrac'/abd" \
  "'en vrac'/'xy\$1'" "'en vrac'/'xy\"2'"
COMP_TYPE=9 verifier separer-plans "" 'en\ vrac/'
COMP_TYPE=9 verifier lot-plans "2 2" 'en\ vrac/'
# 'ab c' and abd share only 'en vrac'/: readline would take the a back.
COMP_TYPE=9 verifier separer-plans "" "'en vrac'/a" "'en vrac'/ab"
COMP_TYPE=9 verifier separer-plans "" "'en vrac'/ab"
COMP_TYPE=63 verifier separer-plans "" "'en vrac'/ab" "'en vrac'/'ab c'" "'en vrac'/abd"
# A common start within a quote: kept.
COMP_TYPE=9 verifier separer-plans "" "'en vrac'/x" "'en vrac'/'xy\$1'" "'en vrac'/'xy\"2'"
# Within double quotes, \$ and \" share their backslash; their common start is not
# offered alone, as readline would close the quote after it.
COMP_TYPE=9 verifier separer-plans "" '"en vrac/x'
COMP_TYPE=63 verifier separer-plans "" '"en vrac/x' 'en vrac/xy\$1' 'en vrac/xy\"2'
cd .. || exit 1
exit $echecs
