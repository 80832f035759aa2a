#!/usr/bin/env bash
# Runs the given make targets (default: the four test stages) in a network
# namespace and a temporary folder of their own, so that several checkouts
# on one machine can test at once without meeting on the fixed port.
# Build first, outside: the namespace has no network for installing.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
((${#targets[@]})) || targets=(test-cc test-fuzz test-js test-e2e test-windows)
tmp=$(mktemp -d /tmp/pelorin-isolated-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
unshare -n bash -c 'ip link set lo up && TMPDIR="$0" make --no-print-directory "${@:1}"' "$tmp" "${targets[@]}"
