#!/bin/bash
# Small images: images per second for 1,000 images of 256 x 256 and 64 of 1024 x 1024,
# one process at a time and one per core, each report to /dev/null, in paired runs of
# the program and of the floor probe (the program with only its progress formatting
# replaced by memset, so the same planes and report writes, built the same way). Also
# the start-up: the program with no argument against a trivial C++ program
# (int main() { return 1; }, g++ -O2), with hyperfine -N when installed. Reports medians
# of the per-pair ratios.
#
# Usage: bench/petites.sh PROGRAM PROBE [RUNS]
#   PROGRAM  the executable to time, e.g. build/separer-plans
#   PROBE    the floor probe, e.g. build/plancher-separer (the program with its progress
#            lines made by memset: cmake --build build --target plancher-separer)
#   RUNS     pairs per figure (default: 5)
# Work files go to a fresh directory under ${TMPDIR:-/tmp}. Needs bash, coreutils,
# findutils, sed and awk; g++ and hyperfine for the start-up figure.
set -euo pipefail

programme=$(realpath "$1")
sonde=$(realpath "$2")
paires=${3:-5}
coeurs=$(nproc)
travail=$(mktemp -d "${TMPDIR:-/tmp}/separer-plans-petites.XXXXXX")
trap 'rm -rf "$travail"' EXIT
cd "$travail"
TIMEFORMAT=%R
mediane() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# lot COUNT SIDE: COUNT images of SIDE x SIDE random bytes in lot-SIDE/, and the list of
# their generic names, NUL-separated, so that xargs starts the program without a shell.
lot() {
  mkdir "lot-$2"
  head -c $((3 * $2 * $2)) /dev/urandom > "lot-$2/modele"
  for ((n = 0; n < $1; n++)); do cp "lot-$2/modele" "lot-$2/image $n.pic"; done
  rm "lot-$2/modele"
  find "lot-$2" -name '*.pic' -print0 | sed -z 's/\.pic$//' > "noms-$2"
  cat "lot-$2"/*.pic > /dev/null  # in the page cache, like every run after it
}
# Wall seconds for the whole batch: COMMAND SIDE PROCESSES, planes removed beforehand.
chrono() {
  find "lot-$2" ! -name '*.pic' -type f -delete
  sync
  { time xargs -0 -n 1 -P "$3" -I {} "$1" {} "$2" "$2" < "noms-$2" > /dev/null 2>&1; } 2>&1
}

echo "| images | processes at once | program images/s | probe images/s | × probe |"
echo "|---|---|---|---|---|"
for lot in "1000 256" "64 1024"; do
  read -r nombre cote <<< "$lot"
  lot "$nombre" "$cote"
  for processus in 1 "$coeurs"; do
    rapports=() t_prog=() t_sonde=()
    for ((i = 0; i < paires; i++)); do
      s=$(chrono "$sonde" "$cote" "$processus")
      p=$(chrono "$programme" "$cote" "$processus")
      t_sonde+=("$s") t_prog+=("$p")
      rapports+=("$(awk -v p="$p" -v s="$s" 'BEGIN { print p / s }')")
    done
    mp=$(printf '%s\n' "${t_prog[@]}" | mediane)
    ms=$(printf '%s\n' "${t_sonde[@]}" | mediane)
    printf '| %s of %s × %s | %s | %.0f | %.0f | %.2f |\n' "$nombre" "$cote" "$cote" "$processus" \
      "$(awk -v t="$mp" -v n="$nombre" 'BEGIN { print n / t }')" \
      "$(awk -v t="$ms" -v n="$nombre" 'BEGIN { print n / t }')" \
      "$(printf '%s\n' "${rapports[@]}" | mediane)"
  done
  rm -rf "lot-$cote"
done

if command -v hyperfine > /dev/null && command -v g++ > /dev/null; then
  echo 'int main() { return 1; }' > trivial.cpp
  g++ -O2 trivial.cpp -o trivial
  rapports=()
  for ((i = 0; i < paires; i++)); do
    # One series each time, 500 runs of each, the order swapped from one to the next.
    if ((i % 2)); then ordre=("$programme" ./trivial); else ordre=(./trivial "$programme"); fi
    hyperfine -N -i --warmup 50 --runs 500 --export-csv demarrage.csv "${ordre[@]}" > /dev/null 2>&1
    rapports+=("$(awk -F, '$1 ~ /trivial$/ { t = $4 } $1 !~ /trivial$/ && NR > 1 { p = $4 }
                           END { print p / t }' demarrage.csv)")
  done
  printf '\nStart-up, no argument, median time per run × the trivial program: %.2f\n' \
    "$(printf '%s\n' "${rapports[@]}" | mediane)"
fi
