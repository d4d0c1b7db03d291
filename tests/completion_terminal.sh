#!/bin/bash
# The bash completion in a real interactive bash, on a pseudo-terminal, to the Enter
# key: a command line is typed with Tab (or M-*, which inserts every offer) where a
# name is to complete, Enter is pressed, and the arguments the command received are
# compared, byte for byte, with those expected. The three commands are stand-ins on
# PATH that record their arguments, each followed by a NUL.
# Usage: completion_terminal.sh COMPLETION_FILE. Status 77 (skipped) without bash-completion.
set -uo pipefail
ici=$(dirname "$0")
completion=$(timeout 10 realpath "$1")
clavier=$(timeout 10 realpath "$ici/completion_terminal.py")
source "$ici/completion_principal.sh"
if ! command -v python3 > /dev/null; then
  echo "FAIL: python3 drives the terminal (Debian: apt-get install python3)"
  exit 1
fi

dossier=$(timeout 10 mktemp -d)
trap 'timeout 10 rm -rf "$dossier"' EXIT
travail=$dossier/travail
timeout 10 mkdir "$dossier/bin" "$travail" "$travail/photos"
for commande in separer-plans reunir-plans lot-plans; do
  printf '#!/bin/sh\nprintf "%%s\\0" "$@" > "$ARGUMENTS" && echo "=== arguments recorded"\n' \
    > "$dossier/bin/$commande"
  timeout 10 chmod +x "$dossier/bin/$commande"
done
# One name for each fault: a '$', a line feed, an image beside a directory of its
# name, a ':'; each as an image and as a red plane.
for suffixe in pic r; do
  timeout 10 touch "$travail/image.$suffixe" "$travail/\$dollar.$suffixe" \
    "$travail/ligne"$'\n'"suite.$suffixe" "$travail/photos.$suffixe" "$travail/photos/ete.$suffixe" \
    "$travail/heure:12.$suffixe"
done
# A '!', which history expansion would take, and names ending in a quote, which
# readline takes for the end of a quoted word; seul has no red plane.
timeout 10 touch "$travail/ah!.pic" "$travail/cote'.pic" "$travail/dit\".pic" "$travail/seul.pic"
timeout 10 mkdir "$travail/reglages"
timeout 10 touch "$travail/reglages/.cachee.pic" "$travail/reglages/Image.pic"
printf 'set match-hidden-files off\nset completion-ignore-case on\n' > "$dossier/inputrc"
# Nothing loaded on demand: a command the tested file leaves without its completion
# would take an installed one.
cat > "$dossier/rc" <<FIN
source $(printf %q "$principal")
complete -r -D
source $(printf %q "$completion")
PS1='pret\$ '
cd $(printf %q "$travail")
FIN

echecs=0
# taper KEYS EXPECTED...: types KEYS at the prompt of a new shell, and compares the
# arguments of the command that ran with EXPECTED. readline reads $inputrc, if set, or
# else no file: its own key bindings and settings.
taper() {
  local touches=$1
  shift
  local arguments=$dossier/arguments
  : > "$arguments"
  if ! ARGUMENTS=$arguments PATH=$dossier/bin:$PATH HOME=$travail TERM=dumb INPUTRC=${inputrc:-/dev/null} \
       HISTFILE=/dev/null LC_ALL=C timeout 300 python3 "$clavier" "$dossier/rc" \
       'pret$ ' "$touches" '=== arguments recorded' $'exit\r'; then
    printf 'FAIL: %q: no command ran\n' "$touches"
    echecs=1
    return
  fi
  printf '%s\0' "$@" > "$dossier/attendus"
  if ! timeout 10 cmp -s "$dossier/attendus" "$arguments"; then
    local -a obtenus
    mapfile -d '' obtenus < "$arguments"
    printf 'FAIL: %q\n  expected: %s\n  got:      %s\n' "$touches" "$(printf '%q ' "$@")" \
      "$(printf '%q ' "${obtenus[@]}")"
    echecs=1
  fi
}

nl=$'\n'
for commande in separer-plans reunir-plans; do
  taper "$commande ima"$'\t'$'2 2\r' image 2 2
  taper "$commande \\\$d"$'\t'$'2 2\r' '$dollar' 2 2
  taper "$commande '\$d"$'\t'$'2 2\r' '$dollar' 2 2
  taper "$commande lig"$'\t'$'2 2\r' "ligne${nl}suite" 2 2
  taper "$commande phot"$'\t'$' 2 2\r' photos 2 2
  taper "$commande phot"$'\e*\r' photos photos/
  taper "$commande phot"$'\t/\t'$'2 2\r' photos/ete 2 2
  taper "$commande heure:"$'\t'$'2 2\r' heure:12 2 2
  taper "$commande heu"$'\t'$'2 2\r' heure:12 2 2
done
# With no quote, and within a quote left open.
for quote in "" "'" '"'; do
  taper "separer-plans ${quote}ah"$'\t'$'2 2\r' 'ah!' 2 2
  taper "separer-plans ${quote}cot"$'\t'$'2 2\r' "cote'" 2 2
  taper "separer-plans ${quote}dit"$'\t'$'2 2\r' 'dit"' 2 2
done
# A leading ~ is the home directory.
taper $'separer-plans ~/phot\e*\r' "$travail/photos" "$travail/photos/"
taper $'separer-plans ~/phot\t/\t2 2\r' "$travail/photos/ete" 2 2
# Every offer at once, in readline's order (of the offers as quoted).
taper $'separer-plans \e*\r' '$dollar' 'ah!' "cote'" 'dit"' "ligne${nl}suite" heure:12 image photos photos/ reglages/ seul
taper $'reunir-plans \e*\r' '$dollar' "ligne${nl}suite" heure:12 image photos photos/ reglages/
# lot-plans: every name after the dimensions, of images or, with -r, of red planes.
for options in "" -r; do
  debut="lot-plans ${options:+$options }2 2 "
  taper "$debut"$'ima\t\\$d\t\'$d\tlig\tphot\t heure:\t\r' \
    ${options:+"$options"} 2 2 image '$dollar' '$dollar' "ligne${nl}suite" photos heure:12
  taper "$debut"$'phot\e*\r' ${options:+"$options"} 2 2 photos photos/
done
taper $'lot-plans -k 2 2 \e*\r' -k 2 2 '$dollar' 'ah!' "cote'" 'dit"' "ligne${nl}suite" heure:12 image photos photos/ reglages/ seul
taper $'lot-plans -r 2 2 \e*\r' -r 2 2 '$dollar' "ligne${nl}suite" heure:12 image photos photos/ reglages/
taper $'lot-plans -\e*\r' --help -k -n -p -r
# readline's settings, followed as by its own file name completion.
taper $'separer-plans reglages/\e*\r' reglages/.cachee reglages/Image
inputrc=$dossier/inputrc taper $'separer-plans reglages/\e*\r' reglages/Image
inputrc=$dossier/inputrc taper $'separer-plans reglages/i\e*\r' reglages/Image
exit $echecs
