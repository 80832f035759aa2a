#!/usr/bin/env bash
# Runs the process-level tests of pelorin.exe under 64-bit Wine, in a Wine
# prefix of its own (made once with wineboot) and a HOME of its own, so that
# nothing of the machine's own Wine or desktop is read or changed.
#
# usage: wine-test.sh BUILD_DIR   (the Windows build, with pelorin.exe,
#                                 record_call.exe and platform_probe.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/windows}")
export WINEARCH=win64
export WINEDEBUG=-all
export WINEPREFIX=$build/wine/prefix
export HOME=$build/wine/home
# No desktop: Wine's own dialogs and the menu builder have nowhere to go.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mshtml=d;mscoree=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"

wine=$(command -v wine64 || command -v wine || true)
[[ -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64
if [[ -z "$wine" ]]; then
  echo "wine-test: Wine is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
export PELORIN_WINE=$wine

if [[ ! -f "$WINEPREFIX/.made" ]]; then
  rm -rf "$WINEPREFIX"
  echo "wine-test: making the Wine prefix"
  timeout 300 "$wine" wineboot -i
  timeout 60 wineserver -w
  touch "$WINEPREFIX/.made"
fi

status=0
PELORIN_EXE=$build/pelorin.exe PELORIN_RECORD_CALL=$build/record_call.exe \
  PELORIN_PLATFORM_PROBE=$build/platform_probe.exe \
  timeout 900 node --test --test-concurrency=1 tests/wine/ || status=$?
timeout 30 wineserver -k || true
exit $status
