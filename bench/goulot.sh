#!/bin/bash
# Whether the batch runner is the bottleneck: COUNT images of SIDE x SIDE converted JOBS
# at a time on the processors CPUS, their results removed before each run, in paired
# runs (bench/paires.sh), reports to files:
#   bare      xargs -0 -P JOBS -n 64 nus SIDE SIDE           (the least a batch costs:
#             each image spawned and waited for, `separer-plans NAME SIDE SIDE > NAME.log`)
#   runner    lot-plans -j JOBS -a LIST SIDE SIDE
#   short     lot-plans -c -j JOBS -a LIST SIDE SIDE         (short reports)
#   parallel  parallel -0 -X -j JOBS lot-plans -j 1 SIDE SIDE
#   xargs     xargs -0 -P JOBS -n 64 lot-plans -j 1 SIDE SIDE
#   floor     plancher-lot JOBS SIDE SIDE < LIST               (the steps a safe job
#             requires and nothing more, JOBS at a time from one thread)
# then the runner's own CPU per image (all its threads, its children excluded: the
# library soi preloaded), and that of plancher-lot.
# Usage: bench/goulot.sh BUILD_DIR COUNT SIDE JOBS CPUS [PAIRS]
#   e.g. bench/goulot.sh build 100000 16 4 11-14 3. Work files go to a fresh directory
#   under ${TMPDIR:-/dev/shm} (a tmpfs: the disk is not what is measured). Needs the
#   targets nus, plancher-lot and soi built, GNU parallel, findutils and taskset.
set -euo pipefail
construction=$(realpath "$1")
nombre=$2 cote=$3 taches=$4 processeurs=$5 paires=${6:-3}
export PATH=$construction:$PATH
ici=$(dirname "$(realpath "$0")")
travail=$(mktemp -d "${TMPDIR:-/dev/shm}/separer-plans-goulot.XXXXXX")
trap 'rm -rf "$travail"' EXIT
cd "$travail"
mkdir images && cd images
head -c $((3 * cote * cote)) /dev/urandom > ../modele
for ((i = 0; i < nombre; i++)); do cp ../modele "i$i.pic"; done
find . -name '*.pic' -print0 > ../noms
sed -z 's/\.pic$//' ../noms > ../bases
nettoyer="find . -name '*.lot' -prune -exec rm -rf {} + ; find . \\( -name '*.[rvb]' -o -name '*.log' \\) -delete"
sur="taskset -c $processeurs"
echo "== $nombre images of $cote x $cote, $taches jobs on processors $processeurs, $paires pairs"
"$ici/paires.sh" "$paires" "$nettoyer" \
  "$sur xargs -0 -P $taches -n 64 nus $cote $cote < ../bases" \
  "$sur lot-plans -j $taches -a ../noms $cote $cote 2> /dev/null" \
  "$sur lot-plans -c -j $taches -a ../noms $cote $cote 2> /dev/null" \
  "$sur parallel -0 -X -j $taches lot-plans -j 1 $cote $cote < ../bases 2> /dev/null" \
  "$sur xargs -0 -P $taches -n 64 lot-plans -j 1 $cote $cote < ../bases 2> /dev/null" \
  "SEPARER_PLANS=$construction/separer-plans $sur plancher-lot $taches $cote $cote < ../bases"
# The runner's own CPU, all its threads, its children excluded, and the floor probe's.
propre() {  # propre NAME COMMAND...: the CPU per image that COMMAND used itself
  local nom=$1
  shift
  eval "$nettoyer"
  $sur env SOI="$travail/soi" LD_PRELOAD="$construction/libsoi.so" "$@" > /dev/null 2>&1 < ../bases
  awk -v n="$nombre" -v nom="$nom" '{ printf "%s: %.1f us per image (user %.1f, sys %.1f)\n", nom, 1e6 * ($1 + $2) / n, 1e6 * $1 / n, 1e6 * $2 / n }' "$travail/soi"
}
propre "runner's own CPU" lot-plans -j "$taches" -a ../noms "$cote" "$cote"
SEPARER_PLANS=$construction/separer-plans propre "floor probe's own CPU" plancher-lot "$taches" "$cote" "$cote"
