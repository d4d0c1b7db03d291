#!/bin/bash
# lot-plans under Slurm, on a one-node cluster of the test's own (grappe.sh), with the
# two recipes over a list of names made once by find -print0 (each name ended by a NUL
# byte, so that a name holding a line feed stays whole):
#   tableau  a job array: each task converts its slice of the list (name i when i mod
#            the number of tasks is the task's index);
#   etapes   one srun step inside one allocation: each of its tasks takes its slice.
# Each runs on a batch of awkward names (a space, a quote, a '$', a line feed, a leading
# '-', numbered images whose reports Slurm's output files must not take), with more tasks
# than names the second time (an empty slice ends with 0); every plane, report, status
# and Slurm output is checked.
# Long cases, run when SEPARER_PLANS_TESTS_LONGS=1: a fault caught in the middle of a
# conversion, after which the same command again completes the batch, every result
# right, converting nothing that was complete and nothing twice:
#   annulation      scancel of one array task (by JOBID_TASKID: scancel of the task's
#                   own job id is silently ignored);
#   limite          one array task reaches its time limit;
#   remise          one array task is requeued (scontrol requeue);
#   noeud           the node is set down during the steps of an allocation, then resumed;
#                   in these two, a task run again keeps in its output (appended to) the
#                   lines of its first run naming what it left;
#   grande-tranche  each task's slice holds more names than an argument list holds.
# Usage: slurm.sh CASE LOT_PLANS SEPARER_PLANS
# Status 77 (skipped) when Slurm or munge is missing or the test is not root (under CI,
# that fails), or for a long case without SEPARER_PLANS_TESTS_LONGS=1.
set -uo pipefail
cas=$1
lot=$(realpath "$2")
separer=$(realpath "$3")

case $cas in
  tableau | etapes) ;;
  annulation | limite | remise | noeud | grande-tranche)
    if [[ ${SEPARER_PLANS_TESTS_LONGS:-} != 1 ]]; then
      echo "SKIP: a long test (minutes): runs with SEPARER_PLANS_TESTS_LONGS=1"
      exit 77
    fi
    ;;
  *)
    echo "FAIL: no case $cas"
    exit 1
    ;;
esac

# shellcheck source=motifs.sh
. "$(dirname "$(realpath "$0")")/motifs.sh"
# shellcheck source=grappe.sh
. "$(dirname "$(realpath "$0")")/grappe.sh"
grappe_outils
grappe_demarrer
tmp=$grappe
separer_direct=(timeout 60 "$separer")
export LC_ALL=C

echecs=0
echouer() { printf 'FAIL: %s\n' "$*"; echecs=1; }

# --- The commands, on PATH, which the jobs inherit ----------------------------------
# separer-plans journals each conversion (its base name, then a NUL byte) and, while
# $bloquer/NAME exists, holds that image's conversion in the middle: its report waits in
# a pipe, which a report of 16,384 lines fills. It then says so in $bloque/NAME: its pid,
# its job (of the array) and its task.
journal=$grappe/journal
bloquer=$grappe/bloquer
bloque=$grappe/bloque
mkdir "$bloquer" "$bloque"
: > "$journal"
{
  echo '#!/bin/bash'
  printf 'journal=%q bloquer=%q bloque=%q programme=%q\n' "$journal" "$bloquer" "$bloque" "$separer"
  cat <<'EOF'
# Under the journal's lock: conversions of several tasks at once would interleave the
# pieces their shells write.
{ flock 9 && printf '%s\0' "$1" >&9; } 9>> "$journal"
if [[ -e $bloquer/$1 ]]; then
  printf '%s %s %s\n' "$$" "${SLURM_ARRAY_JOB_ID:-$SLURM_JOB_ID}" "${SLURM_ARRAY_TASK_ID:-$SLURM_PROCID}" \
    > "$bloque/$1.tmp"
  mv "$bloque/$1.tmp" "$bloque/$1"
  "$programme" "$@" | { while [[ -e $bloquer/$1 ]]; do sleep 0.1; done; cat; }
  exit "${PIPESTATUS[0]}"
fi
exec "$programme" "$@"
EOF
} > "$grappe/bin/separer-plans"
printf '#!/bin/sh\nexec %q "$@"\n' "$lot" > "$grappe/bin/lot-plans"
chmod +x "$grappe/bin/separer-plans" "$grappe/bin/lot-plans"
export PATH=$grappe/bin:$PATH

# --- The recipes ----------------------------------------------------------------------
# The one place where a task calls the runner: convertir-tranche LIST K N DIM1 DIM2
# converts slice K of N of LIST, one conversion at a time.
cat > "$grappe/bin/convertir-tranche" <<'EOF'
#!/bin/sh
exec lot-plans -a "$1" -t "$2/$3" -j 1 "$4" "$5"
EOF
chmod +x "$grappe/bin/convertir-tranche"
mkdir "$grappe/recette"
cat > "$grappe/recette/tableau.sbatch" <<'EOF'
#!/bin/bash
# A task of an array: its slice of the list, by its index in the array.
exec convertir-tranche "$1" "$SLURM_ARRAY_TASK_ID" "$SLURM_ARRAY_TASK_COUNT" "$2" "$3"
EOF
cat > "$grappe/recette/etapes.sbatch" <<'EOF'
#!/bin/bash
# One step of as many tasks as the allocation has, each its slice of the list, each
# writing its own output on the node: srun, which would gather it, dies with a node set
# down before the tasks' last lines reach it.
srun --output=sorties/%j_%t.out --open-mode=append \
  bash -c 'exec convertir-tranche "$1" "$SLURM_PROCID" "$SLURM_NTASKS" "$2" "$3"' bash "$@"
EOF
# lancer FORM TASKS DIM1 DIM2 [SBATCH OPTIONS]: submits a recipe from the batch's
# directory, over its list; sets job. Slurm writes its output in a directory of its
# own: with --output=%a.log, task 1 would write over the report of an image named 1.
# Each task's output is sorties/JOB_TASK.out in either form, appended to by a run
# again of the same task (a requeue), which would otherwise truncate it.
lancer() {
  local forme=$1 taches=$2 dim1=$3 dim2=$4
  shift 4
  case $forme in
    tableau) soumettre --array=0-$((taches - 1)) --output=sorties/%A_%a.out --open-mode=append "$@" \
      "$grappe/recette/tableau.sbatch" liste "$dim1" "$dim2" ;;
    etapes) soumettre -n "$taches" --output=sorties/%j.out --open-mode=append "$@" \
      "$grappe/recette/etapes.sbatch" liste "$dim1" "$dim2" ;;
  esac
}
# finir JOB WHAT: waits until the job has ended for good.
finir() { attendre_que 300 "$2: job $1 to end" job_fini "$1"; }
# verifier_etats JOB EXPECTED WHAT: each task's "TASK STATE EXITCODE" matches the
# pattern EXPECTED (a killed task's exit code is the signal's, whichever it was).
verifier_etats() {
  local obtenu
  obtenu=$(etats "$1" | cut -d' ' -f1-3)
  # shellcheck disable=SC2053
  [[ $obtenu == $2 ]] || echouer "$3: the tasks ended as"$'\n'"$obtenu"$'\n'"and not as"$'\n'"$2"
}
# taches FORM N: what etats_attendus takes for a job of N tasks: N for an array, "-" for
# the one job holding the steps.
taches() { if [[ $1 == tableau ]]; then echo "$2"; else echo -; fi; }
# etats_attendus TASKS [TASK STATE_EXITCODE]...: every task "COMPLETED 0:0" but those
# named; TASKS "-" for a job that is no array.
etats_attendus() {
  local n=$1 k
  shift
  local -A autres=()
  while (($#)); do autres[$1]=$2; shift 2; done
  if [[ $n == - ]]; then
    echo "- ${autres[-]:-COMPLETED 0:0}"
    return
  fi
  for ((k = 0; k < n; k++)); do echo "$k ${autres[$k]:-COMPLETED 0:0}"; done
}
# The journal's base names from byte OFFSET on, one a line, sorted (names holding a
# line feed are shown with it escaped).
convertis() {
  tail -c +$((${1:-0} + 1)) "$journal" | while IFS= read -rd '' nom; do printf '%q\n' "$nom"; done | sort
}

# --- Images ----------------------------------------------------------------------------
depots() { find . -name '*.lot' -print0 | while IFS= read -rd '' d; do printf '%q\n' "$d"; done; }
# inodes: the reports in place, with their inode numbers.
inodes() { find . -name '*.log' -printf '%i %p\n' | sort; }
# reprise JOB_TASK: the task was requeued.
reprise() { (($(etats "$1" | cut -d' ' -f4) >= 1)); }
# sortie_de NAME: the output of the task held on NAME.
sortie_de() {
  local _ job tache
  read -r _ job tache < "$bloque/$1"
  echo "sorties/${job}_$tache.out"
}
# laissee OUTPUT NAME: OUTPUT holds the summary of a run stopped by SIGTERM, and names
# NAME as not complete.
interrompu='lot-plans : interrompu par le signal 15 : '
laissee() { grep -q "^$interrompu" "$1" && grep -qF "lot-plans: echec de ./$2 : " "$1"; }
# puis_resume OUTPUT: a summary follows the stopped run's.
puis_resume() {
  awk -v i="$interrompu" 'apres && /^lot-plans : / { ok = 1 } index($0, i) == 1 { apres = 1 } END { exit !ok }' "$1"
}
# mort PID: the process is gone (or a zombie).
mort() {
  local ligne
  read -r ligne 2> /dev/null < "/proc/$1/stat" || return 0
  ligne=${ligne##*) }
  [[ ${ligne:0:1} == Z ]]
}

# --- Awkward names, in either form -----------------------------------------------------
court() {
  local forme=$1 nom i ic=-1 attendu
  local -A motifs=(
    ["a b"]=ABCDEF ["it's"]=GHIJKL ['dol$lar']=MNOPQR [$'line\nfeed']=STUVWX
    ["sous dossier/x 'y\$"]=abcdef ["-tiret"]=ghijkl [c]=mnopqr
    [0]=uvwxyz [1]=UVWXYZ [2]=opqrst [3]=OPQRST)
  mkdir -p "$grappe/lots/$forme/sous dossier" "$grappe/lots/$forme/sorties"
  cd "$grappe/lots/$forme" || exit 1
  for nom in "${!motifs[@]}"; do image "$nom" "${motifs[$nom]}" 16; done
  # c fails: one of its results is there before, and stays as it was.
  printf 'mine, keep me' > c.r
  find . -name '*.pic' -print0 > liste
  mapfile -d '' noms < liste
  ((${#noms[@]} == ${#motifs[@]})) || echouer "$forme: find listed ${#noms[@]} images, not ${#motifs[@]}"
  for i in "${!noms[@]}"; do [[ ${noms[i]} == ./c.pic ]] && ic=$i; done

  # Four tasks: slices of two or three names; c's task fails (1), the others end with 0.
  lancer "$forme" 4 4 4
  finir "$job" "$forme, 4 tasks"
  if [[ $forme == tableau ]]; then
    verifier_etats "$job" "$(etats_attendus 4 $((ic % 4)) "FAILED 1:0")" "$forme, 4 tasks"
  else
    verifier_etats "$job" "$(etats_attendus - - "FAILED 1:0")" "$forme, 4 tasks"
  fi
  for ((i = 0; i < 4; i++)); do
    [[ -f sorties/${job}_$i.out ]] || echouer "$forme: task $i wrote no output in sorties/"
  done
  grep -q "c.r existe deja" "sorties/${job}_$((ic % 4)).out" ||
    echouer "$forme: c's failure is not named in its task's output: $(cat "sorties/${job}_$((ic % 4)).out")"
  for nom in "${!motifs[@]}"; do
    [[ $nom == c ]] || verifier_image "$nom" "${motifs[$nom]}" 4 4
  done
  [[ $(cat c.r) == "mine, keep me" ]] || echouer "$forme: c.r, there before, was changed"
  [[ ! -e c.v && ! -e c.b && ! -e c.log ]] || echouer "$forme: c failed, yet some of its results are in place"
  attendu=$(for nom in "${!motifs[@]}"; do [[ $nom == c ]] || printf '%q\n' "${nom##*/}"; done | sort)
  [[ $(convertis) == "$attendu" ]] ||
    echouer "$forme: converted:"$'\n'"$(convertis)"$'\n'"and not each image but c once:"$'\n'"$attendu"
  [[ -z $(depots) ]] || echouer "$forme: depots left: $(depots)"

  # c mended; 14 tasks for 11 names: three have an empty slice, and end with 0. Only c
  # is converted: the others are complete.
  rm c.r
  : > "$journal"
  lancer "$forme" 14 4 4
  finir "$job" "$forme, 14 tasks"
  verifier_etats "$job" "$(etats_attendus "$(taches "$forme" 14)")" "$forme, 14 tasks"
  for nom in "${!motifs[@]}"; do verifier_image "$nom" "${motifs[$nom]}" 4 4; done
  [[ $(convertis) == c ]] || echouer "$forme, 14 tasks: converted $(convertis), not c alone"
  [[ -z $(depots) ]] || echouer "$forme, 14 tasks: depots left: $(depots)"
}

# --- Faults ----------------------------------------------------------------------------
# Twelve images of 128 x 128 in three slices of four. Each task converts its first two
# images and is held on its third: then the complete ones and those to convert are
# noted, and the fault strikes.
lettres=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz
panne() {
  local forme=tableau k nom pid job_tache tache premier options=() reprendre=()
  local -A motif=()
  [[ $cas == noeud ]] && forme=etapes
  [[ $cas == limite ]] && options=(--time=1)
  mkdir -p "$grappe/lots/$cas/sorties"
  cd "$grappe/lots/$cas" || exit 1
  for k in {0..11}; do
    nom=$(printf 'img %02d' "$k")
    motif[$nom]=${lettres:k:6}
    image "$nom" "${motif[$nom]}" 16384
  done
  find . -name '*.pic' -print0 > liste
  mapfile -d '' noms < liste
  noms=("${noms[@]%.pic}")
  # Held: the third name of each slice (list positions 6, 7 and 8).
  tenues=("${noms[@]:6:3}")
  tenues=("${tenues[@]#./}")
  for nom in "${tenues[@]}"; do : > "$bloquer/$nom"; done

  lancer "$forme" 3 128 128 "${options[@]}"
  premier=$job
  attendre_que 300 "each task to reach its third image" \
    eval '(($(find "$bloque" -mindepth 1 -not -name "*.tmp" | wc -l) == 3))'
  faites=$(inodes)
  a_convertir=$(timeout 120 lot-plans -n 128 128 "${noms[@]}" | tr '\0' '\n' | sed 's|^\./||' | sort)
  offset=$(stat -c %s "$journal")
  # The names whose held conversion the fault kills; the others go on when released.
  local -a frappees=("${tenues[1]}")
  [[ $cas == noeud ]] && frappees=("${tenues[@]}")
  read -r pid job_tache tache < "$bloque/${tenues[1]}"
  job_tache=${job_tache}_$tache

  case $cas in
    annulation)
      essayer "tache_finie $job_tache" scancel "$job_tache"
      attendre_que 300 "the cancelled task to end" tache_finie "$job_tache"
      # The other tasks go on: the cancel took that task alone.
      [[ $(etats "$premier" | cut -d' ' -f1-2) == $'0 RUNNING\n1 CANCELLED\n2 RUNNING' ]] ||
        echouer "scancel $job_tache: the tasks are now $(etats "$premier")"
      ;;
    limite)
      # The other tasks are released at once, well within their minute.
      rm "$bloquer/${tenues[0]}" "$bloquer/${tenues[2]}"
      attendre_que 300 "the held task to reach its time limit" tache_finie "$job_tache"
      ;;
    remise)
      essayer "reprise $job_tache" scontrol requeue "$job_tache"
      ;;
    noeud)
      essayer '[[ $(noeud_etat) == down* ]]' scontrol update nodename=localhost state=down reason=essai
      ;;
  esac
  for nom in "${frappees[@]}"; do
    read -r pid _ < "$bloque/$nom"
    attendre_que 300 "the conversion of $nom to be killed" mort "$pid"
    [[ -d $nom.lot ]] || echouer "$cas: the depot of $nom, killed mid-way, is not left for the next run"
  done
  # A task that Slurm stops (a cancel, its time limit) says, in its output, what it left.
  if [[ $cas == annulation || $cas == limite ]]; then
    sortie=$(sortie_de "${tenues[1]}")
    attendre_que 300 "the stopped task's summary" grep -q "^$interrompu" "$sortie"
    laissee "$sortie" "${tenues[1]}" || echouer "$cas: the stopped task does not name ${tenues[1]}: $(cat "$sortie")"
  fi
  rm -f "$bloquer"/*
  if [[ $cas == noeud ]]; then
    essayer '[[ $(noeud_etat) != down* ]]' scontrol update nodename=localhost state=resume
    attendre_que 300 "the node to be idle again" eval '[[ $(noeud_etat) == idle ]]'
  fi
  # A requeued job runs again by itself: the same command is submitted once it ends.
  finir "$premier" "$cas, first run"
  case $cas in
    annulation) verifier_etats "$premier" "$(etats_attendus 3 1 "CANCELLED *")" "$cas, first run" ;;
    limite) verifier_etats "$premier" "$(etats_attendus 3 1 "TIMEOUT *")" "$cas, first run" ;;
    remise)
      verifier_etats "$premier" "$(etats_attendus 3)" "$cas, first run"
      [[ $(etats "$job_tache" | cut -d' ' -f4) == 1 ]] || echouer "$cas: $job_tache was not run again once"
      ;;
    noeud)
      verifier_etats "$premier" "$(etats_attendus -)" "$cas, first run"
      [[ $(etats "$premier" | cut -d' ' -f4) == 1 ]] || echouer "$cas: job $premier was not run again once"
      ;;
  esac
  # A task run again (requeued, or on the node set down) still names in its output what
  # its first run left, its second run's summary after it.
  if [[ $cas == remise || $cas == noeud ]]; then
    for nom in "${frappees[@]}"; do
      sortie=$(sortie_de "$nom")
      if ! laissee "$sortie" "$nom" || ! puis_resume "$sortie"; then
        echouer "$cas: run again, the task does not keep the first run's lines naming $nom: $(cat "$sortie")"
      fi
    done
  fi

  # The same command again completes the batch.
  lancer "$forme" 3 128 128 "${options[@]}"
  finir "$job" "$cas, run again"
  verifier_etats "$job" "$(etats_attendus "$(taches "$forme" 3)")" "$cas, run again"
  for nom in "${!motif[@]}"; do verifier_image "$nom" "${motif[$nom]}" 128 128; done
  [[ -z $(depots) ]] || echouer "$cas: depots left: $(depots)"
  # Since the fault: each image not complete then converted once, but those whose held
  # conversion went on; none of the complete ones, whose reports are those of then.
  for nom in "${tenues[@]}"; do
    [[ " ${frappees[*]} " == *" $nom "* ]] || reprendre+=("$nom")
  done
  attendu=$(comm -23 <(printf '%s\n' "$a_convertir") <(printf '%s\n' "${reprendre[@]}" | sort) |
    while IFS= read -r nom; do printf '%q\n' "$nom"; done | sort)
  [[ -n $attendu && $(convertis "$offset") == "$attendu" ]] ||
    echouer "$cas: converted since the fault:"$'\n'"$(convertis "$offset")"$'\n'"and not once each of:"$'\n'"$attendu"
  [[ $(comm -23 <(printf '%s\n' "$faites") <(inodes)) == "" ]] ||
    echouer "$cas: reports complete before the fault were made again"
  echo "$cas: $(wc -l <<< "$a_convertir") of 12 images not complete at the fault; converted after it:" \
    "$(convertis "$offset" | tr '\n' ' ')"
}

# --- A slice of more than 100,000 names ---------------------------------------------
# 200,000 images complete already (each its empty input and the closing line of a
# report), and ten to convert among them, in two slices: as arguments, one slice would
# not fit in an argument list. Nothing complete is converted, the ten are.
grande_tranche() {
  local k nom octets=0
  local -A motif=()
  # Names long enough that each slice of 10,002 outgrows an argument list; each image
  # complete, as a former batch left it (its planes linked to one file of theirs).
  local avant
  avant="images converties avant ce lot, $(printf 'dont le nom est long%.0s' {1..9})"
  mkdir -p "$grappe/lots/grande/$avant" "$grappe/lots/grande/sorties"
  cd "$grappe/lots/grande" || exit 1
  python3 - "$avant" 20000 <<'FIN'
import os, sys
dossier, n = sys.argv[1], int(sys.argv[2])
modele = os.path.join(dossier, "modele")
for suffixe, taille in ((".pic", 48), (".r", 16), (".v", 16), (".b", 16)):
    with open(modele + suffixe, "wb") as f:
        f.write(b"x" * taille)
progres = "".join("%d\n" % i for i in range(16))
for k in range(n):
    base = "image %06d" % k
    nom = os.path.join(dossier, base)
    for suffixe in (".pic", ".r", ".v", ".b"):
        os.link(modele + suffixe, nom + suffixe)
    with open(nom + ".log", "w") as f:
        f.write("Le nom generique des fichiers est : %s\nEntree : %s.pic\nSortie : %s.r , %s.v , %s.b\n"
                "Nombre de pixels a convertir 16 \n%sFin de la conversion\n" % ((base,) * 5 + (progres,)))
for suffixe in (".pic", ".r", ".v", ".b"):
    os.unlink(modele + suffixe)
FIN
  for k in {0..9}; do
    nom=$(printf 'vraie %d' "$k")
    motif[$nom]=${lettres:k:6}
    image "$nom" "${motif[$nom]}" 16
  done
  find . -name '*.pic' -print0 > liste
  mapfile -d '' noms < liste
  ((${#noms[@]} == 20010)) || echouer "find listed ${#noms[@]} images, not 20010"
  for ((k = 0; k < ${#noms[@]}; k += 2)); do octets=$((octets + ${#noms[k]} + 9)); done
  ((octets > $(getconf ARG_MAX))) ||
    echouer "a slice takes $octets bytes as arguments, within ARG_MAX: this case tests nothing"

  lancer tableau 2 4 4
  finir "$job" "two slices of 10,005 long names"
  verifier_etats "$job" "$(etats_attendus 2)" "two slices of 10,005 long names"
  for nom in "${!motif[@]}"; do verifier_image "$nom" "${motif[$nom]}" 4 4; done
  attendu=$(printf '%q\n' "${!motif[@]}" | sort)
  [[ $(convertis) == "$attendu" ]] ||
    echouer "two slices of 10,005 long names: converted $(convertis | head -n 20), not the ten images to convert"
  [[ -z $(depots) ]] || echouer "two slices of 10,005 long names: depots left: $(depots | head)"
}

case $cas in
  tableau | etapes) court "$cas" ;;
  grande-tranche) grande_tranche ;;
  *) panne ;;
esac
exit $echecs
