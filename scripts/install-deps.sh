#!/usr/bin/env bash
# Installs what building, running and testing Pelorin needs on Debian 12.
# Safe to run again: it only asks apt and npm for what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  build-essential cmake pkg-config clang clang-format
  libboost-dev nlohmann-json3-dev libcurl4-openssl-dev zlib1g-dev
  libgtest-dev googletest
  chromium fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji
  librsvg2-bin poppler-utils nodejs npm curl
  unzip libxml2-utils libreoffice-writer-nogui
  python3 openssl
  # The Windows program (cross-built, tested under 64-bit Wine) and the
  # packages of both systems.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev binutils-mingw-w64-x86-64
  wine wine64 nsis lintian zip shared-mime-info
)
if [[ "${1:-}" == "--bench" ]]; then
  DEB_PACKAGES+=(wrk nginx-light)
fi

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine may carry its own node and npm; then Debian's are not needed.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ -f package-lock.json ]]; then
  if [[ ! -d node_modules ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund
  fi
fi
