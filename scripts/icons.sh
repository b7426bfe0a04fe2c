#!/usr/bin/env bash
# Renders the program icon's PNG sizes from its drawing, resources/icons/kvt-lablix.svg. The PNGs are kept in
# the repository, so a build needs no renderer; run this after changing the drawing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
icons="$here/resources/icons"
for size in 48 64 128 256; do
    out="$icons/kvt-lablix-$size.png"
    if command -v rsvg-convert >/dev/null; then
        rsvg-convert -w "$size" -h "$size" "$icons/kvt-lablix.svg" -o "$out"
    else
        convert -background none -density 384 "$icons/kvt-lablix.svg" -resize "${size}x${size}" "$out"
    fi
    echo "$out"
done
