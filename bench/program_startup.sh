#!/usr/bin/env bash
# The resident program's figures: the time from its start to its tray
# icon, its resident memory once idle with 50,000 stored mails (with the
# heap's pages among the anonymous ones), and its
# resident memory once idle again after the settings sheet has been opened
# and closed once (through the program's test hooks, as tests/program/
# drives it). Runs on a private Xvfb with trayer; pinned to one core
# (QUILLON_BENCH_CPU, default 2; empty: not pinned); repeats 3 times.
# QUILLON_BENCH_DISPLAY: the display number to use (default: the first free
# one from 150). QUILLON_BENCH_FILES=N: each run also lists the N mapped
# files with the most resident pages in the idle program, from its smaps:
# the file's own pages and, beside them, its private copies (relocated
# data, counted in RssAnon), in kB.
#
# The first run is the first GTK program on that new display: a program
# with GDK's GL on would probe the display's GL visuals then (Mesa's
# software renderer and LLVM loaded into the process, some 56 MB) and keep
# its answer on the root window (GDK_VISUALS) for every later program. The
# program starts GTK with its GL off, so the first run shows the same
# figure as the others; its line still says which run it is.
# Usage: bench/program_startup.sh [BUILD_DIR] [MAILS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mails=${2:-50000}
cmake --build "$build" --target quillon bench_make_profile >/dev/null

work=$(mktemp -d /tmp/quillon-startup-XXXXXX)
cleanup() { kill "${trayer_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$0")/display.sh"
start_bench_display

config="$work/home/.config/quillon"
mkdir -p "$config" "$work/run" && chmod 700 "$work/run"
"$build/bench/bench_make_profile" "$config" "$mails"
echo "stored mails: $mails ($(du -h "$config/Qulon.ifo" | cut -f1) data file)"

# A hook line to the running program; waits for its answer in the system
# log (the window may still be on its way): 0 once it answered ok.
hook() {
  /usr/bin/python3 - "$work/run/quillon.sock" "$config/_Log.txt" "$1" <<'EOF'
import socket, sys, time
path, log, line = sys.argv[1:]
asked = 'test hook "%s": ' % line
def count(text):
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            return f.read().count(text)
    except OSError:
        return 0
oks = count(asked + "ok")
until = time.monotonic() + 20
while time.monotonic() < until:
    with socket.socket(socket.AF_UNIX) as s:
        s.connect(path)
        s.sendall(line.encode() + b"\n")
    for _ in range(20):
        time.sleep(0.1)
        if count(asked + "ok") > oks:
            sys.exit(0)
sys.exit(1)
EOF
}
send() {
  /usr/bin/python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(sys.argv[2].encode() + b"\n"); s.close()' \
    "$work/run/quillon.sock" "$1"
}
memory() {
  local heap
  heap=$(awk '/\[heap\]$/ {h=1; next} h && /^Rss:/ {print $2; exit}' "/proc/$1/smaps")
  awk -v heap="${heap:-0}" '/^VmRSS/ {r=$2} /^RssAnon/ {a=$2} /^RssFile/ {f=$2}
    END {printf "%d (anon %d, file %d, heap %d)", r, a, f, heap}' "/proc/$1/status"
}

panel=$(xwininfo -root -tree | awk '/\("panel" "trayer"\)/ {print $1; exit}')
pin=()
[ -n "${QUILLON_BENCH_CPU-2}" ] && pin=(taskset -c "${QUILLON_BENCH_CPU-2}")
for i in 1 2 3; do
  rm -f "$work/report"
  t0=$(date +%s%N)
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" QUILLON_TEST_HOOKS=1 \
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
  idle=$(memory "$pid")
  files=""
  if [ -n "${QUILLON_BENCH_FILES:-}" ]; then
    files=$(awk '/^[0-9a-f]+-[0-9a-f]+ / {f = ($6 ~ /^\//) ? $6 : ""; next}
                 f != "" && /^Rss:/ {rss[f] += $2}
                 f != "" && /^Anonymous:/ {anon[f] += $2}
                 END {for (k in rss) printf "  %8d file %6d copied  %s\n", rss[k] - anon[k], anon[k], k}' \
              "/proc/$pid/smaps" | sort -rn | head -n "$QUILLON_BENCH_FILES")
  fi
  # The tray menu's settings command (301) opens the sheet; its cancel
  # button closes it without a change.
  sheet="?"
  send "command 301"
  if hook "probe sheet" && hook "click sheet CANCEL"; then
    sleep 5
    sheet=$(memory "$pid")
  fi
  first=""
  [ "$i" = 1 ] && first=" (the display's first GTK program)"
  echo "run $i$first: $(cat "$work/report" 2>/dev/null || echo 'tray_icon_ms ?') (start-up done)," \
    "tray_icon_seen_ms $seen_ms, idle_rss_kb $idle, after_sheet_rss_kb $sheet"
  [ -n "$files" ] && echo "$files"
  kill -TERM "$pid"; wait "$pid" || true
done
