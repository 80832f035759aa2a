#!/usr/bin/env bash
# Builds the Windows packages from a Windows build: the per-user installer
# (NSIS) and the portable zip.
#
# usage: package-windows.sh WINDOWS_BUILD_DIR OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
out=$(realpath -m "$2")
version=$(sed -n 's/^project(pelorin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p "$out"
exe=$out/pelorin.exe
cp "$build/pelorin.exe" "$exe"
x86_64-w64-mingw32-strip "$exe"

# The licences of the program and of what is linked into it, in Windows
# line endings so that Notepad shows them right.
licences=$out/licences.txt
sed 's/$/\r/' packaging/debian/copyright >"$licences"

installer=$out/pelorin-for-windows.exe
makensis -V2 -DVERSION="$version" -DEXE="$exe" -DLICENCES="$licences" -DOUT="$installer" \
  -DICON="$PWD/packaging/windows/pelorin.ico" packaging/windows/installer.nsi
echo "$installer"

portable=$out/pelorin-portable.zip
stage=$(mktemp -d)
mkdir "$stage/Pelorin"
cp "$exe" "$stage/Pelorin/pelorin.exe"
cp "$licences" "$stage/Pelorin/licences.txt"
rm -f "$portable"
(cd "$stage" && zip -qX -r "$portable" Pelorin)
rm -rf "$stage" "$exe" "$licences"
echo "$portable"
