#!/bin/bash
# Times separer-plans in paired runs (reference, program, reference, program...) against
# a plain copy of the same input and against its floor probe (plancher-separer: the
# program itself with the progress lines made by memset, so the same reads, split,
# writes and report writes), with its report sent to /dev/null, through a pipe to wc -c,
# and to a file; then reunir-plans the same way against its own probe, on the planes of
# the same image. Reports medians of the per-pair ratios, scaling with the pixel count,
# peak memory, images per second for many images at once and, where installed, other
# tools that split planes. Output files are removed, and the disk synced, before each
# run, outside the timing.
#
# Usage: bench/comparer.sh [PROGRAM] [RUNS]
#   PROGRAM  separer-plans to time (default: build/separer-plans); reunir-plans and the
#            probes plancher-separer and plancher-reunir are taken beside it (build the
#            probes with: cmake --build build --target plancher-separer plancher-reunir),
#            or the probe from $PLANCHER (to time an older build against it)
#   RUNS     pairs per figure (default: 7)
# Work files go to a fresh directory under ${TMPDIR:-/tmp}; set TMPDIR to bench another
# file system. Needs bash, coreutils, findutils, awk and GNU time (/usr/bin/time);
# ffmpeg, netpbm and ImageMagick are timed when present.
set -euo pipefail

programme=$(realpath "${1:-build/separer-plans}")
sonde=$(realpath "${PLANCHER:-$(dirname "$programme")/plancher-separer}")
reunir=$(realpath "$(dirname "$programme")/reunir-plans")
sonde_reunir=$(realpath "$(dirname "$programme")/plancher-reunir")
paires=${2:-7}
cote=4096
travail=$(mktemp -d "${TMPDIR:-/tmp}/separer-plans-bench.XXXXXX")
trap 'rm -rf "$travail"' EXIT
cd "$travail"
TIMEFORMAT=%R

echo "Making a ${cote}x${cote} image of random bytes..."
head -c $((3 * cote * cote)) /dev/urandom > img.pic
cat img.pic > /dev/null  # in the page cache, like every run after it

# Every output any timed command leaves, removed outside the timing.
nettoyer() {
  rm -f img.r img.v img.b img.ppm img.red img.grn img.blu img.0 img.1 img.2 zero.r zero.v zero.b copie.pic log
  rm -f plans.pic zeros.pic
  rm -f lot/*.r lot/*.v lot/*.b
  sync
}
# Wall seconds of one run of "$@", its output files removed before it starts.
chrono() { nettoyer; { time "$@" > /dev/null 2>&1; } 2>&1; }
copie() { cat img.pic > copie.pic; }
# The program or the probe ($1), its report to /dev/null, piped to wc -c, or to a file.
vers_nul() { "$1" img $cote $cote > /dev/null; }
vers_tube() { "$1" img $cote $cote | wc -c > "octets-${1##*/}.txt"; }
vers_fichier() { "$1" img $cote $cote > log; }
mediane() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Median over paired runs of (wall of "$@") / (wall of the copy), and its median wall.
comparer() { comparer_a copie "$@"; }

# The same against the reference command $1.
comparer_a() {
  local reference=$1 ratios=() temps=() a b
  shift
  chrono "$@" > /dev/null  # warm-up
  for ((i = 0; i < paires; i++)); do
    b=$(chrono $reference)
    a=$(chrono "$@")
    temps+=("$a")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')")
  done
  printf '%.2f %s\n' "$(printf '%s\n' "${ratios[@]}" | mediane)" "$(printf '%s\n' "${temps[@]}" | mediane)"
}

# Peak resident memory, in KiB, of the program $1 on an input of $2 x $3 pixels: zero.pic
# and its planes zero.r, zero.v, zero.b are links to /dev/zero, so that the split reads
# zero.pic and the join writes zeros.pic.
memoire() {
  nettoyer
  rm -f zeros.pic zeros.r zeros.v zeros.b
  for plan in r v b; do ln -s /dev/zero zeros.$plan; done
  case $1 in
    "$programme") /usr/bin/time -f %M "$1" zero "$2" "$3" 2>&1 > /dev/null | tail -n 1 ;;
    *) /usr/bin/time -f %M "$1" zeros "$2" "$3" 2>&1 > /dev/null | tail -n 1 ;;
  esac
}

ligne() { printf '| %-44s | %9s | %8s |\n' "$@"; }

echo
echo "Each ratio is the median of $paires paired runs against 'cat img.pic > copie.pic'."
echo
ligne "command (${cote}x${cote}, 50 MB)" "x copy" "wall s"
ligne "--------------------------------------------" "---------" "--------"
read -r r t < <(comparer copie); ligne "cat img.pic > copie.pic" "$r" "$t"
# GNU cat copies inside the kernel (copy_file_range); dd copies through a user buffer.
copie_dd() { dd if=img.pic of=copie.pic bs=192K status=none; }
read -r r t < <(comparer copie_dd); ligne "dd if=img.pic of=copie.pic bs=192K" "$r" "$t"
destination_de() {
  case $1 in
    nul) echo "output to /dev/null" ;;
    tube) echo "output piped to wc -c" ;;
    fichier) echo "output to a file" ;;
  esac
}
for destination in nul tube fichier; do
  quoi=$(destination_de $destination)
  read -r r t < <(comparer vers_$destination "$sonde"); ligne "floor probe, $quoi" "$r" "$t"
  read -r r t < <(comparer vers_$destination "$programme"); ligne "separer-plans, $quoi" "$r" "$t"
done
echo "   (wc -c counted $(cat "octets-${programme##*/}.txt") bytes from the program," \
  "$(cat "octets-${sonde##*/}.txt") from the probe)"

if command -v ffmpeg > /dev/null; then
  par_ffmpeg() {
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s ${cote}x${cote} -i img.pic \
      -filter_complex 'extractplanes=r+g+b[r][g][b]' \
      -map '[r]' -f rawvideo img.r -map '[g]' -f rawvideo img.v -map '[b]' -f rawvideo img.b
  }
  read -r r t < <(comparer par_ffmpeg); ligne "ffmpeg extractplanes" "$r" "$t"
fi
if command -v rawtoppm > /dev/null && command -v ppmtorgb3 > /dev/null; then
  netpbm() { rawtoppm $cote $cote img.pic > img.ppm && ppmtorgb3 img.ppm; }
  read -r r t < <(comparer netpbm); ligne "netpbm rawtoppm + ppmtorgb3" "$r" "$t"
fi
imagemagick=$(command -v convert-im6.q16 || command -v convert || true)
if [ -n "$imagemagick" ] && "$imagemagick" -version 2>/dev/null | grep -q ImageMagick; then
  magick() { "$imagemagick" -size ${cote}x${cote} -depth 8 rgb:img.pic -separate gray:img.%d; }
  read -r r t < <(comparer magick); ligne "ImageMagick convert -separate" "$r" "$t"
fi

# contre_sonde RUN PROBE PROGRAM: the program against its probe, each run by the RUN_nul,
# RUN_tube and RUN_fichier functions, and the bytes wc -c counted from each.
contre_sonde() {
  local run=$1 sonde=$2 programme=$3 destination
  ligne "${programme##*/} (${cote}x${cote})" "x probe" "wall s"
  for destination in nul tube fichier; do
    sonde_ici() { ${run}_$destination "$sonde"; }
    read -r r t < <(comparer_a sonde_ici ${run}_$destination "$programme")
    ligne "$(destination_de $destination)" "$r" "$t"
  done
  echo "   (wc -c counted $(cat "octets-${programme##*/}.txt") bytes from the program," \
    "$(cat "octets-${sonde##*/}.txt") from the probe)"
}

echo
echo "Against the floor probe, each the median of $paires paired runs (probe, program...):"
contre_sonde vers "$sonde" "$programme"

# The way back, on the planes of the same image: made once, kept apart from img's own.
nettoyer
"$programme" img $cote $cote > /dev/null
for plan in r v b; do mv img.$plan plans.$plan; done
reunir_nul() { "$1" plans $cote $cote > /dev/null; }
reunir_tube() { "$1" plans $cote $cote | wc -c > "octets-${1##*/}.txt"; }
reunir_fichier() { "$1" plans $cote $cote > log; }
echo
echo "reunir-plans against its floor probe, each the median of $paires paired runs:"
contre_sonde reunir "$sonde_reunir" "$reunir"
read -r r t < <(comparer reunir_nul "$reunir"); ligne "x copy, output to /dev/null" "$r" "$t"

echo
echo "Scaling, output to /dev/null, input from /dev/zero (a link named zero.pic):"
ligne "pixels" "ms / Mpx" "wall s"
ln -sf /dev/zero zero.pic
for c in 1024 4096 8192; do
  read -r r t < <(comparer "$programme" zero $c $c)
  ligne "$((c * c))" "$(awk -v t="$t" -v n=$((c * c)) 'BEGIN { printf "%.2f", t * 1000 / (n / 1048576) }')" "$t"
done

echo
echo "Peak resident memory (GNU time, KiB):"
ligne "pixels" "separer" "reunir"
for c in 1024 4096 8192; do
  ligne "$((c * c))" "$(memoire "$programme" $c $c)" "$(memoire "$reunir" $c $c)"
done

# Many images at once: xargs -P over 64 images of 1024 x 1024, one process
# at a time and one per core. Names with a space and a line feed are among them.
echo
echo "Many images: 64 images of 1024x1024, output to /dev/null (median of $paires runs):"
mkdir lot
head -c $((3 * 1024 * 1024)) /dev/urandom > lot/modele.pic
for ((n = 0; n < 64; n++)); do cp lot/modele.pic "lot/image $n"$'\n'"ligne.pic"; done
rm lot/modele.pic
lot() {
  find lot -name '*.pic' -print0 |
    xargs -0 -n 1 -P "$1" sh -c 'exec "$0" "${1%.pic}" 1024 1024 > /dev/null' "$programme"
}
ligne "processes at once" "images/s" "wall s"
for processus in 1 "$(nproc)"; do
  temps=()
  for ((i = 0; i < paires; i++)); do temps+=("$(chrono lot "$processus")"); done
  t=$(printf '%s\n' "${temps[@]}" | mediane)
  ligne "$processus" "$(awk -v t="$t" 'BEGIN { printf "%.0f", 64 / t }')" "$t"
done
