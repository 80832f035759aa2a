#!/usr/bin/env bash
# Measures the release build of Pelorin against nginx serving the same bytes:
#   - time from exec to the first answered "/" (median of STARTS fresh starts),
#   - resident memory of the idle process after it served the editor page,
#   - requests/s and p99 latency of "/" and of "/api/state" with SAVED saved
#     games, under wrk on loopback;
#   - a mixed load of MIXED_SECONDS (state, save, load, draft, "/" at once)
#     with resident memory each second: with saves of new games, with saves
#     into a fixed set of games, and without saves;
#   - a room of 60 simulated phones (bench/room.js).
# Needs cmake and a C compiler, node, curl, wrk and nginx (`make bench`
# installs the last two). Runs inside a private network namespace when it
# can, so the fixed port cannot collide with a Pelorin that is already up.
set -euo pipefail
SELF=$(realpath "$0")
cd "$(dirname "$SELF")/.."
ROOT=$PWD

STARTS=${STARTS:-20}
SAVED=${SAVED:-1000}
MIXED_SECONDS=${MIXED_SECONDS:-60}
# The long time-out keeps slow replies in the latency figures: wrk leaves
# requests that pass its time-out (2 s by default) out of the percentiles.
WRK_ARGS=(-t2 -c16 -d"${WRK_SECONDS:-5}"s --timeout 10s --latency)
PORT=47845 # the program's fixed port

if [[ -z "${PELORIN_BENCH_INSIDE:-}" && $(id -u) -eq 0 ]] && command -v unshare >/dev/null &&
  command -v ip >/dev/null && unshare -n true 2>/dev/null; then
  export PELORIN_BENCH_INSIDE=1
  # shellcheck disable=SC2016 # $0 is expanded by the inner shell
  exec unshare -n bash -c 'ip link set lo up && exec bash "$0"' "$SELF"
fi

for tool in cmake cc node curl wrk nginx; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin:/sbin
  command -v "$tool" >/dev/null || {
    echo "bench: $tool is missing (make bench installs what it needs)" >&2
    exit 1
  }
done

WORK=$(mktemp -d /tmp/pelorin-bench.XXXXXX)
chmod 755 "$WORK"
KEPT=() # process groups left running by first_answer --keep
cleanup() {
  local g
  for g in "${KEPT[@]+"${KEPT[@]}"}"; do kill -KILL -- "-$g" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "== building the release binary"
if ! { cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target pelorin -j "$(nproc)"; } \
  >"$WORK/build.log" 2>&1; then
  cat "$WORK/build.log" >&2
  echo "bench: the release build failed" >&2
  exit 1
fi
BIN=$ROOT/build/release/pelorin
cc -O2 -Wall -Wextra -o "$WORK/first_answer" bench/first_answer.c

# Stand-ins for every browser and desktop helper the program may start, so
# no window opens and nothing waits on a dialog.
FAKE=$WORK/fakebin
mkdir -p "$FAKE"
for name in microsoft-edge-stable microsoft-edge chromium chromium-browser google-chrome-stable \
  google-chrome xdg-open dbus-send zenity kdialog; do
  printf '#!/bin/sh\nexit 0\n' >"$FAKE/$name"
  chmod +x "$FAKE/$name"
done

port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A fresh user: HOME and XDG folders under DIR. Prints env assignments.
fresh_env() {
  local dir=$1
  mkdir -p "$dir/home" "$dir/data" "$dir/cache" "$dir/config"
  echo "HOME=$dir/home XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache XDG_CONFIG_HOME=$dir/config PATH=$FAKE:$PATH"
}

median() { sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.3f\n", (v[NR/2]+v[NR/2+1])/2}'; }

rss_kib() { awk '/^VmRSS:/{print $2}' "/proc/$1/status"; }
hwm_kib() { awk '/^VmHWM:/{print $2}' "/proc/$1/status"; }
# Resident memory of a process and all its children (nginx master + workers).
tree_rss_kib() {
  local total=0 p ppid
  total=$(rss_kib "$1")
  for p in /proc/[0-9]*; do
    ppid=$(awk '{print $4}' "$p/stat" 2>/dev/null) || continue
    [[ "$ppid" == "$1" ]] && total=$((total + $(rss_kib "${p#/proc/}" || echo 0)))
  done
  echo "$total"
}

# Runs wrk and prints "requests/s p99-ms errors".
run_wrk() {
  local out
  out=$(wrk "${WRK_ARGS[@]}" "$@")
  echo "$out" >>"$WORK/wrk.log"
  awk '
    /Requests\/sec:/ { rps = $2 }
    /^ +99%/ { v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v)
               p99 = (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : (u == "m") ? v * 60000 : v }
    /Non-2xx or 3xx responses:/ { err += $NF }
    /Socket errors:/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) { n = $i; sub(/,/, "", n); err += n } }
    END { printf "%s %.3f %d\n", rps, p99, err }' <<<"$out"
}

LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
if port_busy "$PORT"; then
  echo "bench: port $PORT is in use; stop the running Pelorin first" >&2
  exit 1
fi
NPORT=$((PORT + 1))
while port_busy "$NPORT"; do NPORT=$((NPORT + 1)); done

echo "== $STARTS starts of pelorin, time from exec to the first answered /"
p_starts=()
for i in $(seq "$STARTS"); do
  d=$WORK/start$i
  # shellcheck disable=SC2046
  p_starts+=("$(env $(fresh_env "$d") "$WORK/first_answer" "$PORT" "$BIN")")
  rm -rf "$d"
done
P_START=$(printf '%s\n' "${p_starts[@]}" | median)
echo "   ms: ${p_starts[*]}"

echo "== serving $SAVED saved games"
d=$WORK/serve
ENV=$(fresh_env "$d")
node bench/make_saved.js "$d/data/ZelvaneSurvey/saved" "$SAVED"
# shellcheck disable=SC2086
read -r _ PID < <(env $ENV "$WORK/first_answer" --keep "$PORT" "$BIN") || true
[[ -n "${PID:-}" ]] || exit 1
KEPT+=("$PID")
curl -sf -o "$WORK/index.html" "http://127.0.0.1:$PORT/"
TOKEN=$(sed -n 's/.*var TOKEN = "\([0-9a-f]*\)".*/\1/p' "$WORK/index.html" | head -n1)
[[ -n "$TOKEN" ]] || {
  echo "bench: no page token in the editor page" >&2
  exit 1
}
sleep 1 # let the process settle after serving the page
P_RSS=$(rss_kib "$PID")
P_RSS_PARTS=$(awk '/^(RssAnon|RssFile|RssShmem):/ {printf "%s %.1f MiB  ", $1, $2 / 1024}' "/proc/$PID/status")
curl -sf -H "X-Token: $TOKEN" -o "$WORK/state.json" "http://127.0.0.1:$PORT/api/state"
listed=$(grep -o '"summary"' "$WORK/state.json" | wc -l)
[[ "$listed" -eq "$SAVED" ]] || echo "   warning: /api/state lists $listed saved games, not $SAVED" >&2

# One request at a time, for the cost of a single listing without queueing.
P_STATE_ONE=$(for _ in $(seq 10); do
  curl -sf -o /dev/null -w '%{time_total}\n' -H "X-Token: $TOKEN" "http://127.0.0.1:$PORT/api/state"
done | awk '{print $1 * 1000}' | median)

read -r P_ROOT_RPS P_ROOT_P99 P_ROOT_ERR < <(run_wrk "http://127.0.0.1:$PORT/")
read -r P_STATE_RPS P_STATE_P99 P_STATE_ERR < <(run_wrk -H "X-Token: $TOKEN" "http://127.0.0.1:$PORT/api/state")
P_HWM=$(hwm_kib "$PID")

echo "== mixed load for ${MIXED_SECONDS}s: state, save, load, draft and / at once, with saves of new games, with saves into 50 games, then without saves"
MIXED=$(node bench/mixed_load.js "$PORT" "$TOKEN" "$PID" "$MIXED_SECONDS"
  node bench/mixed_load.js "$PORT" "$TOKEN" "$PID" "$MIXED_SECONDS" --resave
  node bench/mixed_load.js "$PORT" "$TOKEN" "$PID" "$MIXED_SECONDS" --no-save)
kill -KILL -- "-$PID"

echo "== nginx on port $NPORT with the same bytes as static files"
ND=$WORK/nginx
mkdir -p "$ND/www/api" "$ND/tmp"
cp "$WORK/index.html" "$ND/www/index.html"
cp "$WORK/state.json" "$ND/www/api/state"
chmod -R a+rX "$ND"
nginx_conf() { # $1: extra temp-path lines
  cat <<EOF
worker_processes auto;
daemon off;
pid $ND/nginx.pid;
error_log $ND/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nodelay on;
  keepalive_requests 1000000;
  client_body_temp_path $ND/tmp/body;
  proxy_temp_path $ND/tmp/proxy;
  $1
  server {
    listen 127.0.0.1:$NPORT;
    root $ND/www;
    add_header Cache-Control no-store;
    add_header X-Frame-Options DENY;
    location = / { default_type "text/html; charset=utf-8"; try_files /index.html =404; }
    location = /api/state { default_type "application/json"; }
  }
}
EOF
}
# uwsgi and scgi exist only in the fuller nginx builds; name their temp
# folders when the build knows them, since the default ones need root.
nginx_conf "fastcgi_temp_path $ND/tmp/fastcgi; uwsgi_temp_path $ND/tmp/uwsgi; scgi_temp_path $ND/tmp/scgi;" >"$ND/nginx.conf"
if ! nginx -t -p "$ND" -c "$ND/nginx.conf" -e "$ND/error.log" >/dev/null 2>&1; then
  nginx_conf "fastcgi_temp_path $ND/tmp/fastcgi;" >"$ND/nginx.conf"
  if ! nginx -t -p "$ND" -c "$ND/nginx.conf" -e "$ND/error.log" >/dev/null 2>&1; then
    nginx_conf "" >"$ND/nginx.conf"
  fi
fi
NGINX=(nginx -p "$ND" -c "$ND/nginx.conf" -e "$ND/error.log")

n_starts=()
for i in $(seq "$STARTS"); do
  n_starts+=("$("$WORK/first_answer" "$NPORT" "${NGINX[@]}")")
done
N_START=$(printf '%s\n' "${n_starts[@]}" | median)

read -r _ NPID < <("$WORK/first_answer" --keep "$NPORT" "${NGINX[@]}") || true
[[ -n "${NPID:-}" ]] || {
  cat "$ND/error.log" >&2
  exit 1
}
KEPT+=("$NPID")
cmp -s "$WORK/index.html" <(curl -sf "http://127.0.0.1:$NPORT/") || echo "   warning: nginx serves other bytes" >&2
sleep 1
N_RSS=$(tree_rss_kib "$NPID")
read -r N_ROOT_RPS N_ROOT_P99 N_ROOT_ERR < <(run_wrk "http://127.0.0.1:$NPORT/")
read -r N_STATE_RPS N_STATE_P99 N_STATE_ERR < <(run_wrk "http://127.0.0.1:$NPORT/api/state")
kill -KILL -- "-$NPID"

# ---- report -----------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
verdict() { awk "BEGIN { print ($1) ? \"met\" : \"MISSED\" }"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
row() { printf '%-34s %12s %12s %8s   %-26s %s\n' "$@"; }

echo
printf 'load average before the run: %s (figures are noisy when the machine is busy)\n' "$LOAD"
printf 'page %s bytes, /api/state %s bytes with %s saved games; wrk %s on loopback\n' \
  "$(wc -c <"$WORK/index.html")" "$(wc -c <"$WORK/state.json")" "$SAVED" "${WRK_ARGS[*]}"
row "measure" "pelorin" "nginx" "ratio" "target" ""
row "first answer after exec (ms, med)" "$P_START" "$N_START" "$(ratio "$P_START" "$N_START")" \
  "within 20 ms" "$(verdict "$P_START <= 20")"
row "resident when idle (MiB)" "$(mib "$P_RSS")" "$(mib "$N_RSS")" "$(ratio "$P_RSS" "$N_RSS")" \
  "under 10 MiB" "$(verdict "$P_RSS < 10240")"
row "/ requests/s" "$P_ROOT_RPS" "$N_ROOT_RPS" "$(ratio "$P_ROOT_RPS" "$N_ROOT_RPS")" \
  "nginx within 1.5x (>=0.67)" "$(verdict "$N_ROOT_RPS <= 1.5 * $P_ROOT_RPS")"
row "/ p99 latency (ms)" "$P_ROOT_P99" "$N_ROOT_P99" "$(ratio "$P_ROOT_P99" "$N_ROOT_P99")" "" ""
row "/api/state requests/s" "$P_STATE_RPS" "$N_STATE_RPS" "$(ratio "$P_STATE_RPS" "$N_STATE_RPS")" "" ""
row "/api/state p99 latency (ms)" "$P_STATE_P99" "$N_STATE_P99" "$(ratio "$P_STATE_P99" "$N_STATE_P99")" \
  "under 50 ms" "$(verdict "$P_STATE_P99 < 50")"
echo
echo "pelorin idle resident by kind: $P_RSS_PARTS"
echo "/api/state one request at a time: $P_STATE_ONE ms (median of 10)"
echo "pelorin peak resident after the load: $(mib "$P_HWM") MiB; nginx rows serve the same bytes as static files"
echo "mixed load (target: no growth after the first 10 s, no errors):"
echo "$MIXED"
errs=$((P_ROOT_ERR + P_STATE_ERR + N_ROOT_ERR + N_STATE_ERR))
if ((errs > 0)); then
  cat "$WORK/wrk.log" >&2
  echo "warning: $errs failed or non-2xx requests under wrk (wrk output above)" >&2
fi

echo
echo "== the room: 60 simulated phones on 127.0.0.2 (buzz to board, view to phones, memory)"
PELORIN_BINARY=$BIN node bench/room.js
