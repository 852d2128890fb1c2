#!/usr/bin/env bash
# The mail window's figures in the running program: the time from the
# command to the HTML page shown, the resident memory of the program and of
# WebKit's processes before the window opens, while it is open and after it
# closes (the web process's memory should be given back within 10 s), the
# CPU that the program and its web processes take in the first 8 s after
# the page showed (its first painting) and then while the window stands
# open and idle, and the time the first window took to open the web
# engine's module. Rows:
#   html-100KB.eml   a 100 KB HTML mail
#   html-8.7MB.eml   the 8.7 MB HTML mail of scripts/bench-mail-road as the
#                    program shows it: the text views join the first
#                    LimitBodyLines (10,000) body lines, so its page is that
#                    head of the document (the size is printed)
#   whole page       the same mail with LimitBodyLines at its highest
#                    (1,000,000): the page whole, in a program of its own
# Runs on a private Xvfb with trayer; the program pinned to one core
# (QUILLON_BENCH_CPU, default 2; empty: not pinned); 3 runs per row.
# QUILLON_BENCH_IDLE_S: the seconds the idle CPU is measured over (10).
# Usage: bench/mail_window.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target quillon >/dev/null

work=$(mktemp -d /tmp/quillon-mailwindow-XXXXXX)
cleanup() {
  [ -n "${pid:-}" ] && kill -TERM "$pid" 2>/dev/null || true
  kill "${trayer_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/display.sh"
start_bench_display

# The two mails: the large one as scripts/bench-mail-road makes it, and a
# 100 KB one from the same parts.
python3 - "$work" <<'PY'
import importlib.machinery, importlib.util, os, random, sys
out = sys.argv[1]
loader = importlib.machinery.SourceFileLoader("road", "scripts/bench-mail-road")
spec = importlib.util.spec_from_loader("road", loader)
road = importlib.util.module_from_spec(spec)
loader.exec_module(road)
tools = road.shared_tools()
road.big_mails(tools, out)
sys.path.insert(0, tools)
import gen_corpus as g
rng = random.Random("mail-window:100k")
html = g.html_doc(rng, "en", g.paragraphs(rng, "en", 3), hostile=0.4, target=100 * 1024, title="Notice")
head = [("Date", "Mon, 05 Jan 2026 09:00:00 +0900"), ("From", "Sender <sender@example.net>"), ("To", g.ME),
        ("Subject", "Notice"), ("Message-ID", "<100k@example.net>"), ("MIME-Version", "1.0"),
        ("Content-Type", "text/html; charset=utf-8"), ("Content-Transfer-Encoding", "8bit")]
with open(os.path.join(out, "html-100KB.eml"), "wb") as f:
    f.write(g.serialize(head, html.encode("utf-8")).replace(b"\n", b"\r\n"))
PY

# How much of the 8.7 MB page the program's default shows: the document's
# first 10,000 lines after the header.
python3 - "$work/html-8.7MB.eml" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
body = data[data.index(b"\r\n\r\n") + 4:]
lines = body.split(b"\r\n")
head = b"\r\n".join(lines[:10000])
print("html-8.7MB.eml: %.1f MB, its page %d lines (%.2f MB); the program's default shows the first 10,000 lines "
      "(%.0f KB)" % (len(data) / 1e6, len(lines), len(body) / 1e6, len(head) / 1e3))
PY

pin=()
[ -n "${QUILLON_BENCH_CPU-2}" ] && pin=(taskset -c "${QUILLON_BENCH_CPU-2}")
idle_s=${QUILLON_BENCH_IDLE_S:-10}

# The program with one account on a port where nothing listens (no first
# start's sheet) and the settings' lines given.
start_program() {
  rm -rf "$work/home" "$work/run"
  mkdir -p "$work/home/.config/quillon" "$work/run" && chmod 700 "$work/run"
  python3 - "$work/home/.config/quillon/Qulon.ini" "$1" <<'PY'
import sys
ini = ('[MailAccount]\r\n"bench@example.com"\t"127.0.0.1"\t"bench"\t""\t1\t0\t0\t1\t0\t'
       '"0A1B2C3D-0000-4000-8000-000000000001"\t0\r\n') + sys.argv[2]
open(sys.argv[1], "wb").write(b"\xff\xfe" + ini.encode("utf-16-le"))
PY
  log="$work/home/.config/quillon/_Log.txt"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" QUILLON_TEST_HOOKS=1 \
    "${pin[@]}" "$build/program/quillon" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 300); do grep -q "InitInstance() - Finished" "$log" 2>/dev/null && break; sleep 0.1; done
  for _ in $(seq 50); do [ -S "$work/run/quillon.sock" ] && break; sleep 0.1; done
  sleep 2  # the start's own timers have run
}
stop_program() {
  ask exit
  wait "$pid" || true
  pid=
}

ask() { python3 - "$work/run/quillon.sock" "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall((sys.argv[2] + "\n").encode()); s.close()
PY
}
count() { grep -c "$1" "$log" 2>/dev/null || true; }
# Resident kB of the program and of the processes it started (WebKit's).
rss_of() { awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
web_pids() {
  local child
  for child in $(pgrep -P "$pid" 2>/dev/null); do echo "$child"; pgrep -P "$child" 2>/dev/null || true; done
}
web_rss() {
  local total=0 p
  for p in $(web_pids); do total=$(( total + $(rss_of "$p") )); done
  echo "$total"
}
# CPU clock ticks (user + system) of the processes given.
ticks() {
  local total=0 p
  for p in "$@"; do
    total=$(( total + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0) ))
  done
  echo "$total"
}
# The program's resident memory parted into its heap and other anonymous
# pages, and the pages of mapped files (the libraries).
rss_split() {
  awk '/^RssAnon/ {a=$2} /^RssFile/ {f=$2} END {printf "anon %.1f, file %.1f", a / 1024, f / 1024}' "/proc/$1/status"
}
hz=$(getconf CLK_TCK)
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

run_row() {
  local mail=$1 label=$2 i
  for i in 1 2 3; do
    local before_prog before_web before t0 shown_ms open_prog open_web p0 w0 p1 w1 given_back_s after_prog after_web
    before_prog=$(rss_of "$pid"); before_web=$(web_rss)
    [ "$i" = 1 ] && echo "$label: before the first run the program's MB: $(rss_split "$pid")"
    before=$(count "the page's load ended")
    t0=$(date +%s%N)
    ask "mailfile $work/$mail"
    shown_ms="?"
    for _ in $(seq 1500); do
      if [ "$(count "the page's load ended")" -gt "$before" ]; then
        shown_ms=$(( ($(date +%s%N) - t0) / 1000000 )); break
      fi
      sleep 0.02
    done
    # The page's first painting goes on for a few seconds after its load
    # has ended (WebKit draws its tiles; the program shows them): the CPU
    # of the first 8 s, then the idle window's over idle_s.
    local webs s0 t0w
    webs=$(web_pids | tr '\n' ' ')
    s0=$(ticks "$pid"); t0w=$(ticks $webs)
    sleep 2
    open_prog=$(rss_of "$pid"); open_web=$(web_rss)
    sleep 6
    p0=$(ticks "$pid"); w0=$(ticks $webs)
    sleep "$idle_s"
    p1=$(ticks "$pid"); w1=$(ticks $webs)
    ask "mailclose"
    given_back_s="?"
    for s in $(seq 0 10); do
      sleep 1
      if [ "$(web_rss)" -le $(( open_web / 2 )) ]; then given_back_s=$s; break; fi
    done
    sleep 2
    after_prog=$(rss_of "$pid"); after_web=$(web_rss)
    echo "$label run $i: shown_ms $shown_ms; program MB before $(mb "$before_prog"), open $(mb "$open_prog")," \
         "after close $(mb "$after_prog") (kept $(mb $(( after_prog - before_prog ))); $(rss_split "$pid")); web MB before $(mb "$before_web")," \
         "open $(mb "$open_web"), after close $(mb "$after_web") (halved after ${given_back_s}s);" \
         "CPU in the first 8 s: program $(awk -v t=$(( p0 - s0 )) -v hz="$hz" 'BEGIN {printf "%.1f", 100 * t / hz / 8}')%," \
         "web $(awk -v t=$(( w0 - t0w )) -v hz="$hz" 'BEGIN {printf "%.1f", 100 * t / hz / 8}')%;" \
         "idle CPU open after that: program $(awk -v t=$(( p1 - p0 )) -v hz="$hz" -v s="$idle_s" 'BEGIN {printf "%.1f", 100 * t / hz / s}')%," \
         "web $(awk -v t=$(( w1 - w0 )) -v hz="$hz" -v s="$idle_s" 'BEGIN {printf "%.1f", 100 * t / hz / s}')% of a core"
  done
}

start_program ""
run_row html-100KB.eml "html-100KB.eml"
run_row html-8.7MB.eml "html-8.7MB.eml (first 10,000 lines)"
# The first window also opened the web engine's module (and WebKit with it).
echo "first window: $(grep -o 'web engine module loaded in [0-9]* ms' "$log" || echo 'no web engine module loaded')"
stop_program
start_program $'[Settings]\r\nLimitBodyLines\t1000000\r\n'
run_row html-8.7MB.eml "html-8.7MB.eml whole page"
stop_program
