#!/usr/bin/env bash
# Renders the logo for the packages: the Windows icon (committed as
# packaging/windows/pelorin.ico) and the hicolor PNGs of the Debian package
# (into the folder given, default build/icons).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/icons}
mkdir -p "$out"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" web/img/logo.svg -o "$out/logo-$size.png"
done
python3 scripts/make-ico.py packaging/windows/pelorin.ico \
  "$out"/logo-{16,24,32,48,64,128,256}.png
