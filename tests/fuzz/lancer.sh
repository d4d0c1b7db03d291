#!/bin/bash
# Runs every fuzz target for SECONDS seconds (default 20) from the checked-in seed
# corpus; new inputs go to a scratch directory, not into the repository. Fails on the
# first crash or mismatch. Build first: cmake --workflow --preset fuzz
# Usage, from the repository root: tests/fuzz/lancer.sh [SECONDS]
set -euo pipefail

secondes=${1:-20}
racine=$(cd "$(dirname "$0")/../.." && pwd)
binaires=$racine/build-fuzz/tests/fuzz
travail=$(mktemp -d "${TMPDIR:-/tmp}/separer-plans-fuzz.XXXXXX")
trap 'rm -rf "$travail"' EXIT

for binaire in "$binaires"/fuzz-*; do
  cible=${binaire##*/fuzz-}
  mkdir -p "$travail/$cible"
  echo "== fuzz-$cible, ${secondes}s"
  # Crash reproducers land in the scratch directory too, and are printed here.
  if ! "$binaire" -max_total_time="$secondes" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$travail/" "$travail/$cible" "$racine/tests/fuzz/corpus/$cible" \
      > "$travail/$cible.log" 2>&1; then
    tail -n 40 "$travail/$cible.log"
    for reproducteur in "$travail"/crash-* "$travail"/leak-* "$travail"/timeout-*; do
      [ -e "$reproducteur" ] && { echo "input ($reproducteur):"; od -A d -t x1 "$reproducteur" | head -20; }
    done
    exit 1
  fi
  grep -E "^Done|stat::number_of_executed_units|stat::new_units_added" "$travail/$cible.log"
done
