#!/bin/sh
# Renders the menu icons from flowmon.svg (rsvg-convert: Debian's librsvg2-bin).
set -e
cd "$(dirname "$0")"
for size in 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" ../flowmon.svg -o "flowmon-$size.png"
done
