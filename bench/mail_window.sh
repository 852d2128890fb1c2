#!/usr/bin/env bash
# The mail window's figures in the running program: the time from the
# command to the HTML page shown, for a 100 KB HTML mail and for the 8.7 MB
# one of scripts/bench-mail-road, and the resident memory of the program
# and of WebKit's processes while the window is open and after it closes
# (the web process's memory should be given back within 10 s), and the
# time the first window took to open the web engine's module. Runs on a
# private Xvfb with trayer; the program pinned to one core
# (QUILLON_BENCH_CPU, default 2; empty: not pinned); 3 runs per mail.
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

mkdir -p "$work/home/.config/quillon" "$work/run" && chmod 700 "$work/run"
# One account on a port where nothing listens (no first start's sheet).
python3 - "$work/home/.config/quillon/Qulon.ini" <<'PY'
import sys
ini = ('[MailAccount]\r\n"bench@example.com"\t"127.0.0.1"\t"bench"\t""\t1\t0\t0\t1\t0\t'
       '"0A1B2C3D-0000-4000-8000-000000000001"\t0\r\n')
open(sys.argv[1], "wb").write(b"\xff\xfe" + ini.encode("utf-16-le"))
PY
log="$work/home/.config/quillon/_Log.txt"
pin=()
[ -n "${QUILLON_BENCH_CPU-2}" ] && pin=(taskset -c "${QUILLON_BENCH_CPU-2}")
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" QUILLON_TEST_HOOKS=1 \
  "${pin[@]}" "$build/program/quillon" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 300); do grep -q "InitInstance() - Finished" "$log" 2>/dev/null && break; sleep 0.1; done

ask() { python3 - "$work/run/quillon.sock" "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall((sys.argv[2] + "\n").encode()); s.close()
PY
}
count() { grep -c "$1" "$log" 2>/dev/null || true; }
# Resident kB of the program and of the processes it started (WebKit's).
rss_of() { awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
web_rss() {
  local total=0 child
  for child in $(pgrep -P "$pid" 2>/dev/null); do
    total=$(( total + $(rss_of "$child") ))
    for grand in $(pgrep -P "$child" 2>/dev/null); do total=$(( total + $(rss_of "$grand") )); done
  done
  echo "$total"
}

for mail in html-100KB.eml html-8.7MB.eml; do
  for i in 1 2 3; do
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
    sleep 2
    open_prog=$(rss_of "$pid"); open_web=$(web_rss)
    ask "mailclose"
    given_back_s="?"
    for s in $(seq 0 10); do
      sleep 1
      if [ "$(web_rss)" -le $(( open_web / 2 )) ]; then given_back_s=$s; break; fi
    done
    echo "$mail run $i: shown_ms $shown_ms, open rss_kb program $open_prog web $open_web," \
         "after close program $(rss_of "$pid") web $(web_rss) (web halved after ${given_back_s}s)"
  done
done
# The first window also opened the web engine's module (and WebKit with it).
echo "first window: $(grep -o 'web engine module loaded in [0-9]* ms' "$log" || echo 'no web engine module loaded')"
ask exit
wait "$pid" || true
pid=
