# Shared by the batch tests over ssh and Slurm, sourced: skipping, the images and the
# reports they expect. Needs $tmp (a scratch directory) and separer_direct (separer-plans
# as the test runs it: its time limit, its emulator) when rapport_attendu is used.

# Status 77 (skipped) with the reason; under CI (CI set) the test must run: a failure.
manque() {
  if [[ -n ${CI:-} ]]; then
    echo "FAIL: $1 (CI is set: this test must run)"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}

# Images of PIXELS pixels repeating a two-pixel motif of six letters: the red plane
# repeats letters 1 and 4, the green 2 and 5, the blue 3 and 6.
repeter() {  # repeter TEXT LENGTH: TEXT repeated, cut to LENGTH bytes
  local texte=$1
  while ((${#texte} < $2)); do texte+=$texte; done
  printf '%s' "${texte:0:$2}"
}
image() { repeter "$2" $((3 * $3)) > "$1.pic"; }  # image BASE MOTIF PIXELS

# The report a direct run of separer-plans makes for BASE, in a directory of its own.
rapport_attendu() {  # rapport_attendu BASE DIM1 DIM2 > REPORT
  local direct
  direct=$(mktemp -d "$tmp/direct.XXXXXX")
  repeter x $((3 * $2 * $3)) > "$direct/$1.pic"
  (cd "$direct" && "${separer_direct[@]}" "$1" "$2" "$3")
  rm -rf "$direct"
}
canaux=(r v b)
# verifier_image NAME MOTIF DIM1 DIM2: the three planes and the report, in place; each
# fault is given to the test's echouer.
verifier_image() {
  local nom=$1 motif=$2 pixels=$(($3 * $4)) i canal
  for i in 0 1 2; do
    canal=${motif:i:1}${motif:i+3:1}
    cmp -s -- "$nom.${canaux[i]}" <(repeter "$canal" "$pixels") ||
      echouer "$(printf %q "$nom.${canaux[i]}") does not hold $pixels bytes repeating $canal"
  done
  cmp -s -- "$nom.log" <(rapport_attendu "${nom##*/}" "$3" "$4") ||
    echouer "$(printf %q "$nom.log") is not the report of a direct run"
}
