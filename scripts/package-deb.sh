#!/usr/bin/env bash
# Builds the Debian package of the release binary with dpkg-deb and checks it
# with lintian: the program, a .desktop entry in Hebrew and English that
# opens game files, the game files' MIME type (shared-mime-info), and the
# logo in the hicolor icon theme.
#
# usage: package-deb.sh RELEASE_BUILD_DIR OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
out=$(realpath -m "$2")
version=$(sed -n 's/^project(pelorin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
root=$out/deb-root
rm -rf "$root"
mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/applications" \
  "$root/usr/share/doc/pelorin" "$root/usr/share/icons/hicolor/scalable/apps" \
  "$root/usr/share/mime/packages"

install -m 0755 -s "$build/pelorin" "$root/usr/bin/pelorin"
install -m 0644 packaging/debian/pelorin.desktop "$root/usr/share/applications/pelorin.desktop"
install -m 0644 packaging/debian/pelorin.xml "$root/usr/share/mime/packages/pelorin.xml"
install -m 0644 packaging/debian/copyright "$root/usr/share/doc/pelorin/copyright"
install -m 0644 web/img/logo.svg "$root/usr/share/icons/hicolor/scalable/apps/pelorin.svg"
for size in 16 24 32 48 64 128 256; do
  dir=$root/usr/share/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" web/img/logo.svg -o "$dir/pelorin.png"
  chmod 0644 "$dir/pelorin.png"
done
date=$(git log -1 --format=%aD 2>/dev/null || date -R)
{
  echo "pelorin ($version) stable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- Zelvane <packages@zelvane.example>  $date"
} | gzip -9n >"$root/usr/share/doc/pelorin/changelog.gz"
chmod 0644 "$root/usr/share/doc/pelorin/changelog.gz"

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
# The maker's site, when the build has one, is the package's home page.
site=$(cat "$build/site-url" 2>/dev/null || true)
homepage=${site:+Homepage: ${site%/}}
cat >"$root/DEBIAN/control" <<CONTROL
Package: pelorin
Version: $version
Architecture: $arch
Maintainer: Zelvane <packages@zelvane.example>
Installed-Size: $size
Depends: libc6 (>= 2.34), libgcc-s1, libstdc++6 (>= 12), zlib1g (>= 1:1.2.0)
Recommends: chromium | microsoft-edge-stable | google-chrome-stable, libcurl4, xdg-utils
Suggests: zenity
Section: education
Priority: optional
$homepage
Description: team game of ranked survey answers, in Hebrew
 Pelorin lets a teacher, a youth leader or a family write a team game of
 ranked survey answers and play it on a big screen, print a kit for it,
 save it as PDF or Word, and send it on as a self-contained web page.
 .
 It is a local web application: one process serves its own pages on the
 loopback address and shows them in an app window of Chromium or Edge.
CONTROL
# A build without a site leaves the home page line empty; a control file has
# no empty lines.
sed -i '/^$/d' "$root/DEBIAN/control"
chmod 0644 "$root/DEBIAN/control"
find "$root" -type d -exec chmod 0755 {} +

deb=$out/pelorin_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
rm -rf "$root"
echo "$deb"
# Errors fail the build; warnings are shown.
lintian --fail-on error --suppress-tags no-manual-page "$deb"
