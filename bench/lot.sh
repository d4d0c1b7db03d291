#!/bin/bash
# A batch on one machine: images per second of lot-plans running its conversions itself
# (-j JOBS), against GNU parallel -X running lot-plans one conversion at a time in
# JOBS jobs, in one series of paired runs (bench/paires.sh), on 1,000 images of
# 256 x 256 and on 8 of 4096 x 4096, their results removed before each run:
#   runner    find ... -print0 | lot-plans -j JOBS -a - DIM DIM
#   parallel  find ... -print0 | parallel -0 -X -j JOBS lot-plans -j 1 DIM DIM {.}
# Usage: bench/lot.sh BUILD_DIR [JOBS] [RUNS]   (JOBS: default, the processors here;
#   RUNS: pairs, default 5). Work files (about 0.6 GB, and as much again during a run)
#   go to a fresh directory under ${TMPDIR:-/dev/shm}, a tmpfs on Linux: the disk's
#   speed is not what is measured. Needs GNU parallel, coreutils, findutils and awk.
set -euo pipefail
construction=$(realpath "$1")
taches=${2:-$(nproc)}
paires=${3:-5}
export PATH=$construction:$PATH
travail=$(mktemp -d "${TMPDIR:-/dev/shm}/separer-plans-lot.XXXXXX")
trap 'rm -rf "$travail"' EXIT
ici=$(dirname "$(realpath "$0")")

serie() {  # serie COUNT SIDE
  local n=$1 cote=$2 i
  mkdir "$travail/$cote" && cd "$travail/$cote"
  for ((i = 0; i < n; i++)); do head -c $((3 * cote * cote)) /dev/urandom > "i$i.pic"; done
  local nettoyer="rm -rf ./*.lot ./*.log ./*.[rvb]"
  local trouver="find . -name '*.lot' -prune -o -type f -name '*.pic' -print0"
  echo "== $n images of $cote x $cote, $taches jobs, $paires pairs"
  "$ici/paires.sh" "$paires" "$nettoyer" \
    "$trouver | parallel -0 -X -j $taches lot-plans -j 1 $cote $cote {.} 2> /dev/null" \
    "$trouver | lot-plans -j $taches -a - $cote $cote 2> /dev/null" |
    awk -v n="$n" 'NR == 1 { print "images/s  " $0; next } { printf "%-9.1f %s\n", n / $4, $0 }'
  cd "$travail"
  rm -rf "$travail/$cote"
}
serie 1000 256
serie 8 4096
