#!/bin/sh
# Draws docs/mire.png: the sample image beside its red, green and blue planes, as split
# by the program itself. Needs netpbm (Debian package netpbm) and a build in build/.
# Usage, from the repository root: examples/vignette.sh
set -eu

programme=build/separer-plans
largeur=128
hauteur=96
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT

cp examples/mire.pic "$travail/"
"$programme" "$travail/mire" $largeur $hauteur > /dev/null

# Each picture doubled in size, with a white margin, then all four side by side.
agrandir() { pamscale 2 | pnmpad -white -left 8 -right 8 -top 8 -bottom 8; }
rawtoppm $largeur $hauteur "$travail/mire.pic" | agrandir > "$travail/0.ppm"
i=1
for plan in r v b; do
  rawtopgm $largeur $hauteur "$travail/mire.$plan" | agrandir > "$travail/$i.pgm"
  i=$((i + 1))
done
pnmcat -white -lr "$travail/0.ppm" "$travail/1.pgm" "$travail/2.pgm" "$travail/3.pgm" | pnmtopng > docs/mire.png
