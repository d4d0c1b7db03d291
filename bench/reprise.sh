#!/bin/bash
# The redo of a failed 4096 x 4096 split by lot-plans, against the same redo done by
# hand (the failed run's files removed, then separer-plans), and against a run that has
# nothing to remove; wall time of each, in rounds, synced and settled between runs, on
# the disk the work directory is on. The failed runs are made first, untimed: the real
# command, run through a stand-in that then fails, leaves its whole report (134 MB)
# and, run directly, its planes. Prints one line per round.
# Usage: bench/reprise.sh BUILD_DIR [ROUNDS]   (about 450 MB of disk per round, under
#   ${TMPDIR:-/tmp}; the time a file system takes to free the failed run's files is
#   what tells the first two columns apart)
set -euo pipefail
construction=$(realpath "$1")
tours=${2:-5}
export PATH=$construction:$PATH
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"
mkdir echoue
printf '#!/bin/sh\n%q "$@"\nexit 1\n' "$construction/separer-plans" > echoue/separer-plans
chmod +x echoue/separer-plans
head -c $((3 * 4096 * 4096)) /dev/urandom > image
preparer() {
  rm -rf lot main neuf && mkdir lot main neuf
  for ici in lot main neuf; do ln image "$ici/x.pic"; done
  PATH=$dossier/echoue:$PATH lot-plans 4096 4096 lot/x 2> /dev/null && { echo "the run meant to fail did not"; exit 1; }
  (cd main && PATH=$dossier/echoue:$PATH sh -c 'separer-plans x 4096 4096 > x.log') && exit 1
  sync
}
chrono() {
  sync
  sleep 2
  local debut=$EPOCHREALTIME
  eval "$1"
  awk -v a="$debut" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}
printf '%-8s %-22s %-22s %-22s\n' round "nothing to remove: s" "removed by hand: s" "lot-plans redo: s"
for ((i = 0; i < tours; i++)); do
  preparer
  neuf=$(chrono '(cd neuf && separer-plans x 4096 4096 > x.log)')
  main=$(chrono '(cd main && rm -f x.r x.v x.b x.log && separer-plans x 4096 4096 > x.log)')
  lot=$(chrono 'lot-plans 4096 4096 lot/x 2> /dev/null')
  printf '%-8s %-22s %-22s %-22s\n' "$i" "$neuf" "$main" "$lot"
  [[ $(tail -n 1 lot/x.log) == "Fin de la conversion" ]] || { echo "the redo did not complete"; exit 1; }
done
