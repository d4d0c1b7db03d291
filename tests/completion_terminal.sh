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
# Beside the working directory, names that each need quoting, and below them some that
# do not.
cites=$dossier/cites
timeout 10 mkdir -p "$cites/en vrac"
for suffixe in pic r; do
  timeout 10 touch "$cites/a b.$suffixe" "$cites/\$d.$suffixe" "$cites/x'y.$suffixe" "$cites/l"$'\n'"f.$suffixe"
done
timeout 10 touch "$cites/en vrac/ab c.pic" "$cites/en vrac/abd.pic"
printf 'set match-hidden-files off\nset completion-ignore-case on\n' > "$dossier/inputrc"
printf 'set show-all-if-ambiguous on\n' > "$dossier/ambigu"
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
vus=()
# taper KEYS EXPECTED...: types KEYS at the prompt of a new shell, and compares the
# arguments of the command that ran with EXPECTED; before it runs, the terminal must
# show each of $vus in turn. readline reads $inputrc, if set, or else no file: its own
# key bindings and settings.
taper() {
  local touches=$1
  shift
  local arguments=$dossier/arguments vu
  local -a etapes=('pret$ ' "$touches")
  for vu in "${vus[@]}"; do
    etapes+=("$vu" "")
  done
  : > "$arguments"
  if ! ARGUMENTS=$arguments PATH=$dossier/bin:$PATH HOME=$travail TERM=dumb INPUTRC=${inputrc:-/dev/null} \
       HISTFILE=/dev/null LC_ALL=C timeout 300 python3 "$clavier" "$dossier/rc" \
       "${etapes[@]}" '=== arguments recorded' $'exit\r'; then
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

# lister LINE OFFER...: in the directory of names that each need quoting, types LINE
# then Tab twice: the terminal must list each OFFER, in readline's order (a control
# character shown as ^J), and Enter then run LINE as typed, nothing inserted.
lister() {
  local ligne=$1
  shift
  local -a mots vus=("$@")
  read -ra mots <<< "$ligne"
  taper $'cd ../cites\r'"$ligne"$'\t\t\r' "${mots[@]:1}"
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
taper $'lot-plans -\e*\r' --help --version -a -c -j -k -n -p -r -t
# --help and --version wherever an option goes, and -a again, whose every list is read.
taper $'lot-plans -cr -a seul.pic -\e*\r' -cr -a seul.pic --help --version -a -j -k -n -p -t
taper $'lot-plans -j 2 --vers\t\r' -j 2 --version
# The value of -j is no dimension, that of -a any file.
taper $'lot-plans -j 2 640 ima\t 480\r' -j 2 640 ima 480
taper $'lot-plans -a seu\t2 2\r' -a seul.pic 2 2
taper $'lot-plans -ka \'$d\tr\t2 2\r' -ka '$dollar.r' 2 2
# readline's settings, followed as by its own file name completion.
taper $'separer-plans reglages/\e*\r' reglages/.cachee reglages/Image
inputrc=$dossier/inputrc taper $'separer-plans reglages/\e*\r' reglages/Image
inputrc=$dossier/inputrc taper $'separer-plans reglages/i\e*\r' reglages/Image
# Names that share only their opening quote: Tab leaves the line as typed, never a
# stray quote, and the next Tab lists them, at each place a name or a file goes.
noms=("'\$d'" "'a b'" "'en vrac'/" "'l^Jf'" "'x'\\''y'")
lister 'separer-plans ' "${noms[@]}"
lister 'reunir-plans ' "${noms[@]}"
inputrc=$dossier/ambigu lister 'separer-plans ' "${noms[@]}"
lister 'lot-plans 2 2 ' "${noms[@]}"
lister 'lot-plans -r -j 2 2 2 x ' "${noms[@]}"
lister 'lot-plans -j 2 640 '
lister 'lot-plans -a ' "'\$d.pic'" "'\$d.r'" "'a b.pic'" "'a b.r'" "'en vrac'/" "'l^Jf.pic'"
# 'ab c' and abd share only 'en vrac'/: Tab types their common ab.
taper $'cd ../cites\rseparer-plans \'en vrac\'/a\t 2 2\r' 'en vrac/ab' 2 2
exit $echecs
