#!/bin/bash
# The redo of a failed 4096 x 4096 split by lot-plans, against a direct run of
# separer-plans on the same image, in pairs: wall time and peak memory of each.
# The failed runs (an image one byte short, fixed afterwards) are made first, untimed.
# Usage: bench/reprise.sh BUILD_DIR [PAIRS]   (needs about 250 MB of disk per pair)
set -euo pipefail
construction=$(realpath "$1")
paires=${2:-5}
export PATH=$construction:$PATH
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"
head -c $((3 * 4096 * 4096)) /dev/urandom > image
for ((i = 0; i < paires; i++)); do
  mkdir "echec$i" "direct$i"
  head -c $((3 * 4096 * 4096 - 1)) image > "echec$i/x.pic"
  lot-plans 4096 4096 "echec$i/x" 2> /dev/null && { echo "the run meant to fail did not"; exit 1; }
  ln -f image "echec$i/x.pic"
  ln image "direct$i/x.pic"
done
mesurer() { /usr/bin/time -f '%e %M' "$@" 2>&1 > /dev/null | tail -n 1; }
printf '%-6s %-22s %-22s\n' pair "direct: s, KiB" "lot-plans redo: s, KiB"
for ((i = 0; i < paires; i++)); do
  direct=$(cd "direct$i" && mesurer sh -c 'exec separer-plans x 4096 4096 > x.log')
  reprise=$(mesurer lot-plans 4096 4096 "echec$i/x")
  printf '%-6s %-22s %-22s\n' "$i" "$direct" "$reprise"
  [[ $(tail -n 1 "echec$i/x.log") == "Fin de la conversion" ]] || { echo "the redo did not complete"; exit 1; }
done
