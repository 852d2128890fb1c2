#!/usr/bin/env bash
# The resident program's two figures: the time from its start to its tray
# icon, and its resident memory once idle, with 50,000 stored mails. Runs
# on a private Xvfb with trayer; pinned to one core (QUILLON_BENCH_CPU,
# default 2; empty: not pinned); repeats 3 times.
# Usage: bench/program_startup.sh [BUILD_DIR] [MAILS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mails=${2:-50000}
cmake --build "$build" --target quillon bench_make_profile >/dev/null

work=$(mktemp -d /tmp/quillon-startup-XXXXXX)
cleanup() { kill "${trayer_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for n in $(seq 150 190); do [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
export DISPLAY=":$n"
trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 & trayer_pid=$!
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")' && break
  sleep 0.1
done

mkdir -p "$work/home/.config/quillon" "$work/run" && chmod 700 "$work/run"
"$build/bench/bench_make_profile" "$work/home/.config/quillon" "$mails"
echo "stored mails: $mails ($(du -h "$work/home/.config/quillon/Qulon.ifo" | cut -f1) data file)"

panel=$(xwininfo -root -tree | awk '/\("panel" "trayer"\)/ {print $1; exit}')
pin=()
[ -n "${QUILLON_BENCH_CPU-2}" ] && pin=(taskset -c "${QUILLON_BENCH_CPU-2}")
for i in 1 2 3; do
  rm -f "$work/report"
  t0=$(date +%s%N)
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" \
    QUILLON_STARTUP_REPORT="$work/report" "${pin[@]}" "$build/program/quillon" &
  pid=$!
  # Seen on the display: the icon's window embedded in trayer's panel.
  seen_ms="?"
  for _ in $(seq 600); do
    if xwininfo -tree -id "$panel" 2>/dev/null | grep -q '"quillon"'; then
      seen_ms=$(( ($(date +%s%N) - t0) / 1000000 )); break
    fi
    sleep 0.05
  done
  for _ in $(seq 300); do [ -s "$work/report" ] && break; sleep 0.1; done
  sleep 5  # idle: the first timers have run
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  echo "run $i: $(cat "$work/report" 2>/dev/null || echo 'tray_icon_ms ?') (start-up done), tray_icon_seen_ms $seen_ms, idle_rss_kb $rss"
  kill -TERM "$pid"; wait "$pid" || true
done
