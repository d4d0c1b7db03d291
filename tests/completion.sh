#!/bin/bash
# The bash completion, called as bash-completion calls it, in a directory of awkward
# names: the first argument offers the generic names (NAME for NAME.pic, or NAME.r for
# reunir-plans) and the directories; the dimensions get nothing.
# Usage: completion.sh COMPLETION_FILE. Status 77 (skipped) without bash-completion.
set -uo pipefail
completion=$(realpath "$1")

principal=""
for chemin in "$(pkg-config --variable=datadir bash-completion 2>/dev/null)/bash-completion/bash_completion" \
              /usr/share/bash-completion/bash_completion /usr/local/share/bash-completion/bash_completion; do
  [[ -f $chemin ]] && { principal=$chemin; break; }
done
if [[ -z $principal ]]; then
  echo "SKIP: bash-completion is not installed (Debian: apt-get install bash-completion)"
  exit 77
fi
# bash-completion expects an interactive-like shell: no nounset while it runs.
set +u
# shellcheck disable=SC1090
source "$principal"
source "$completion"

dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
cd "$dossier" || exit 1
mkdir "sous dossier" vide
touch image.pic "avec espace.pic" -- "-tiret.pic" "apo'strophe.pic" plan.r plan.v plan.b \
  deux.pic deux.r autre.txt MAJUSCULE.PIC .pic "sous dossier/dedans.pic" "sous dossier/dedans.r"

echecs=0
# verifier COMMAND 'WORDS BEFORE' CURRENT EXPECTED...: completes CURRENT as the word after
# WORDS BEFORE, and compares the offers, in any order, with EXPECTED.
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
  _separer_plans "$commande" "$courant" "${COMP_WORDS[COMP_CWORD - 1]}"
  local obtenu attendu
  obtenu=$(printf '%q\n' "${COMPREPLY[@]}" | sort)
  attendu=$( (($#)) && printf '%q\n' "$@" | sort)
  [[ ${#COMPREPLY[@]} -eq 0 ]] && obtenu=""
  if [[ $obtenu != "$attendu" ]]; then
    printf 'FAIL: %s %s [%s]\n  expected: %s\n  got:      %s\n' "$commande" "$avant" "$courant" \
      "$(echo $attendu)" "$(echo $obtenu)"
    echecs=1
  fi
}

# Outside readline, compgen does not undo backslash escapes: words holding a space are
# given here quoted, as readline hands them over after an opening quote.
# The first argument: names of the images, and directories, never other files.
verifier separer-plans "" "" image "avec espace" -tiret "apo'strophe" deux "sous dossier" vide
verifier separer-plans "" av "avec espace"
verifier separer-plans "" - -tiret
verifier separer-plans "" apo "apo'strophe"
verifier separer-plans "" "'avec e" "avec espace"
verifier separer-plans "" "sous" "sous dossier"
verifier separer-plans "" "'sous dossier/" "sous dossier/dedans"
verifier separer-plans "" "'sous dossier/d" "sous dossier/dedans"
verifier separer-plans "" autre
verifier separer-plans "" MAJ
# A leading ~ is the home directory.
HOME=$dossier verifier separer-plans "" "~/sous" "~/sous dossier"
HOME=$dossier verifier separer-plans "" "~/im" "~/image"
# reunir-plans: the names that have a red plane.
verifier reunir-plans "" "" plan deux "sous dossier" vide
verifier reunir-plans "" p plan
verifier reunir-plans "" "'sous dossier/" "sous dossier/dedans"
# The dimensions: nothing, for either command.
verifier separer-plans "image" ""
verifier separer-plans "image" "1"
verifier separer-plans "image 12" ""
verifier reunir-plans "plan" ""
verifier reunir-plans "plan 3" ""
exit $echecs
