#!/usr/bin/env bash
# The program's icon: a game cartridge with a two-way arrow on its label. Needs ImageMagick (convert).
#   ui/make-icon.sh                   regenerates ui/zarvo.ico: 16x16, 32x32 and 48x48, 32-bit colour with alpha
#   ui/make-icon.sh --png DIR SIZE... writes DIR/SIZExSIZE/zarvo-address.png for each size, for the Linux
#                                     desktop's larger icons (the build does this)
set -euo pipefail
png_dir=""
if [ "${1:-}" = --png ]; then
  [ $# -ge 3 ] || { echo "usage: $0 [--png DIR SIZE...]" >&2; exit 2; }
  png_dir=$(realpath -m -- "$2")
  shift 2
fi
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The picture is drawn on a 48-unit grid, eight times over, then scaled down to
# each size so that the small images stay smooth.
s=8
p() { # p X Y: one grid point in pixels of the 384x384 master
  echo "$(( $1 * s )),$(( $2 * s ))"
}

convert -size 384x384 xc:none \
  -fill '#3a4150' -stroke '#1c2029' -strokewidth 12 \
  -draw "polygon $(p 7 4) $(p 41 4) $(p 41 40) $(p 37 44) $(p 11 44) $(p 7 40)" \
  -stroke none -fill '#4d5668' \
  -draw "rectangle $(p 10 6) $(p 38 8)" \
  -fill '#2a303c' \
  -draw "rectangle $(p 13 38) $(p 15 43)" -draw "rectangle $(p 18 38) $(p 20 43)" \
  -draw "rectangle $(p 23 38) $(p 25 43)" -draw "rectangle $(p 28 38) $(p 30 43)" \
  -draw "rectangle $(p 33 38) $(p 35 43)" \
  -fill '#f2f2ea' -stroke '#c9c9bd' -strokewidth 6 \
  -draw "roundrectangle $(p 11 11) $(p 37 34) 24,24" \
  -stroke none -fill '#e8731c' \
  -draw "polygon $(p 14 22) $(p 20 16) $(p 20 20) $(p 28 20) $(p 28 16) $(p 34 22) $(p 28 28) $(p 28 24) $(p 20 24) $(p 20 28)" \
  "$work/master.png"

if [ -n "$png_dir" ]; then
  for size in "$@"; do
    [[ $size =~ ^[1-9][0-9]*$ ]] || { echo "make-icon.sh: '$size' is not a size" >&2; exit 2; }
    mkdir -p "$png_dir/${size}x$size"
    # Without the time chunks, so that every build writes the same bytes.
    convert "$work/master.png" -filter Lanczos -resize "${size}x$size" -strip \
      -define png:color-type=6 "PNG32:$png_dir/${size}x$size/zarvo-address.png"
  done
  exit 0
fi

for size in 16 32 48; do
  convert "$work/master.png" -filter Lanczos -resize ${size}x${size} \
    -define png:color-type=6 "PNG32:$work/$size.png"
done
# Uncompressed 32-bit images: every Windows version reads those.
convert "$work/16.png" "$work/32.png" "$work/48.png" -compress None zarvo.ico
echo "wrote $(pwd)/zarvo.ico"
