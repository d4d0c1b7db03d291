#!/bin/bash
# Times separer-plans against a plain copy of the same input, in paired runs (copy,
# program, copy, program...), and reports medians of the per-pair ratios, peak memory,
# scaling with the pixel count and, where installed, other tools that split planes.
# Output files are removed, and the disk synced, before each run, outside the timing.
#
# Usage: bench/comparer.sh [PROGRAM] [RUNS]
#   PROGRAM  the executable to time (default: build/separer-plans)
#   RUNS     pairs per figure (default: 7)
# Work files go to a fresh directory under ${TMPDIR:-/tmp}; set TMPDIR to bench another
# file system. Needs bash, coreutils, awk and GNU time (/usr/bin/time); ffmpeg, netpbm
# and ImageMagick are timed when present.
set -euo pipefail

programme=$(realpath "${1:-build/separer-plans}")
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
nettoyer() { rm -f img.r img.v img.b img.ppm img.red img.grn img.blu img.0 img.1 img.2 zero.r zero.v zero.b copie.pic; sync; }
# Wall seconds of one run of "$@", its output files removed before it starts.
chrono() { nettoyer; { time "$@" > /dev/null 2>&1; } 2>&1; }
copie() { cat img.pic > copie.pic; }
vers_tube() { "$programme" img $cote $cote | wc -c > octets.txt; }
mediane() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Median over paired runs of (wall of "$@") / (wall of the copy), and its median wall.
comparer() {
  local ratios=() temps=() a b
  chrono "$@" > /dev/null  # warm-up
  for ((i = 0; i < paires; i++)); do
    b=$(chrono copie)
    a=$(chrono "$@")
    temps+=("$a")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')")
  done
  printf '%s %s\n' "$(printf '%s\n' "${ratios[@]}" | mediane)" "$(printf '%s\n' "${temps[@]}" | mediane)"
}

# Peak resident memory, in KiB, of the program on an input of $1 x $2 pixels.
memoire() {
  nettoyer
  /usr/bin/time -f %M "$programme" zero "$1" "$2" 2>&1 > /dev/null | tail -n 1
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
read -r r t < <(comparer "$programme" img $cote $cote); ligne "separer-plans, output to /dev/null" "$r" "$t"
read -r r t < <(comparer vers_tube); ligne "separer-plans, output piped to wc -c" "$r" "$t"
echo "   (wc -c counted $(cat octets.txt) bytes)"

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
for c in 1024 4096 8192; do
  ligne "$((c * c)) pixels" "$(memoire $c $c)" ""
done
