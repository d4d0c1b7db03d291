#!/bin/bash
# Paired whole-process timing: runs the reference command and each other command in
# turn, RUNS times, the order swapped from one round to the next, with the preparation
# command (removing the outputs, say) run before each and outside the timing. Prints,
# for each command, the median wall time and the median of its per-round ratio to the
# reference, with the lowest and highest ratio.
#
# Usage: bench/paires.sh RUNS 'PREPARATION' 'REFERENCE' 'COMMAND' [...]
#   Each command is a line of bash, its redirections included, e.g.
#   bench/paires.sh 15 'rm -f img.r img.v img.b' \
#     'minimal-separer img 4096 4096 > /dev/null' 'build/separer-plans img 4096 4096 > /dev/null'
# Needs bash 5 (EPOCHREALTIME), sort and awk.
set -euo pipefail

tours=$1 preparation=$2
shift 2
commandes=("$@")
mediane() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Wall seconds of one run of command $1, prepared first.
chrono() {
  eval "$preparation"
  local debut=$EPOCHREALTIME
  eval "${commandes[$1]}"
  awk -v a="$debut" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}

declare -A temps
for ((c = 0; c < ${#commandes[@]}; c++)); do chrono "$c" > /dev/null; done  # warm-up
for ((t = 0; t < tours; t++)); do
  ordre=$(seq 0 $((${#commandes[@]} - 1)))
  ((t % 2)) && ordre=$(tac <<< "$ordre")
  for c in $ordre; do temps[$c,$t]=$(chrono "$c"); done
done

printf '%-8s %-8s %-8s %-8s %s\n' "x ref" "min" "max" "wall s" "command"
for ((c = 0; c < ${#commandes[@]}; c++)); do
  ratios=$(for ((t = 0; t < tours; t++)); do awk -v a="${temps[$c,$t]}" -v b="${temps[0,$t]}" 'BEGIN { print a / b }'; done)
  murs=$(for ((t = 0; t < tours; t++)); do echo "${temps[$c,$t]}"; done)
  printf '%-8.3f %-8.3f %-8.3f %-8.4f %s\n' "$(mediane <<< "$ratios")" "$(sort -g <<< "$ratios" | head -1)" \
    "$(sort -g <<< "$ratios" | tail -1)" "$(mediane <<< "$murs")" "${commandes[$c]}"
done
