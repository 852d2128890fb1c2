#!/usr/bin/env bash
# What the settings sheet costs the resident program, with 10 accounts
# (switched on) and 50,000 stored mails: for the first opening and each reopening, the time
# from the tray menu's settings command to the sheet on the display, the
# CPU time the opening took (until the program is idle again), and the
# resident memory before, while the sheet is open and after it closed
# (Cancel), also without the file pages (libraries, fonts) read in on
# first use. A last opening visits every tab before it closes. The program
# is driven through its test hooks on a private Xvfb with trayer; pinned
# to one core (QUILLON_BENCH_CPU, default 2; empty: not pinned).
# Usage: bench/settings_sheet.sh [BUILD_DIR] [MAILS] [ACCOUNTS] [OPENINGS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mails=${2:-50000}
accounts=${3:-10}
openings=${4:-5}
cmake --build "$build" --target quillon bench_make_profile >/dev/null

work=$(mktemp -d /tmp/quillon-sheet-XXXXXX)
cleanup() {
  # A program that has died already is no reason to leave the display up.
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  kill "${trayer_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/display.sh"
start_bench_display

data="$work/home/.config/quillon"
mkdir -p "$data" "$work/run" && chmod 700 "$work/run"
"$build/bench/bench_make_profile" "$data" "$mails" "$accounts" on
echo "accounts: $accounts, stored mails: $mails ($(du -h "$data/Qulon.ifo" | cut -f1) data file)"

pin=()
[ -n "${QUILLON_BENCH_CPU-2}" ] && pin=(taskset -c "${QUILLON_BENCH_CPU-2}")
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" QUILLON_TEST_HOOKS=1 \
  QUILLON_STARTUP_REPORT="$work/report" "${pin[@]}" "$build/program/quillon" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 300); do [ -s "$work/report" ] && break; sleep 0.1; done

send() {
  /usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall((sys.argv[2] + "\n").encode())
s.close()' "$work/run/quillon.sock" "$1"
}
# Sends the request and waits for the next top-level window the program
# maps (the sheet: the bench's display has no window manager); prints the
# milliseconds in between, "?" after 30 s.
cat >"$work/shown.py" <<'EOF'
import ctypes, ctypes.util, socket, sys, time
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
MAP_NOTIFY, SUBSTRUCTURE_NOTIFY = 19, 1 << 19
d = x.XOpenDisplay(None)
x.XSelectInput(d, x.XDefaultRootWindow(d), SUBSTRUCTURE_NOTIFY)
x.XFlush(d)
event = (ctypes.c_char * 192)()
t0 = time.monotonic()
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall((sys.argv[2] + "\n").encode())
s.close()
while time.monotonic() < t0 + 30:
    if not x.XPending(d):
        time.sleep(0.001)
        continue
    x.XNextEvent(d, event)
    # XMapEvent: type at 0, override_redirect at 48 (LP64).
    if int.from_bytes(event[0:4], "little") == MAP_NOTIFY and not int.from_bytes(event[48:52], "little"):
        print(round((time.monotonic() - t0) * 1000))
        sys.exit(0)
print("?")
EOF
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
# The heap and other private memory, without the pages of libraries and
# fonts read in on their first use (shared, and the system's to drop).
anon_kb() { awk '/RssAnon/ {print $2}' "/proc/$pid/status"; }
tick_ms=$((1000 / $(getconf CLK_TCK)))
# Idle: no CPU time for 0.4 s on end.
wait_idle() {
  local last now still=0
  last=$(ticks)
  for _ in $(seq 200); do
    sleep 0.1
    now=$(ticks)
    if [ "$now" = "$last" ]; then still=$((still + 1)); [ $still -ge 4 ] && return; else still=0; fi
    last=$now
  done
}
sheet_id() { xwininfo -root -tree | awk '/"Quillon - 設定"/ {print $1; exit}'; }

sleep 3
wait_idle
for i in $(seq "$openings"); do
  visit=$([ "$i" = "$openings" ] && echo yes || echo no)
  rss0=$(rss_kb); anon0=$(anon_kb); t0=$(ticks)
  shown=$(/usr/bin/python3 "$work/shown.py" "$work/run/quillon.sock" "command 301")
  wait_idle
  t1=$(ticks)
  if [ "$visit" = yes ]; then
    for tab in 1 2 3 4 5 6 7 0; do send "tab sheet $tab"; sleep 0.3; done
    wait_idle
  fi
  t2=$(ticks); rss1=$(rss_kb); anon1=$(anon_kb)
  send "click sheet CANCEL"
  for _ in $(seq 200); do [ -z "$(sheet_id)" ] && break; sleep 0.05; done
  wait_idle
  t3=$(ticks); rss2=$(rss_kb); anon2=$(anon_kb)
  what=$([ "$i" = 1 ] && echo "first opening" || echo "reopening $((i - 1))")
  [ "$visit" = yes ] && what="$what, every tab"
  echo "$what: shown_ms $shown, open_cpu_ms $(((t1 - t0) * tick_ms))$([ "$visit" = yes ] && echo ", tabs_cpu_ms $(((t2 - t1) * tick_ms))"), close_cpu_ms $(((t3 - t2) * tick_ms)), rss_kb before $rss0 open $rss1 (+$((rss1 - rss0))) closed $rss2 (+$((rss2 - rss0))), of it anonymous: open +$((anon1 - anon0)) closed +$((anon2 - anon0))"
done
send exit
wait "$pid" || true
pid=
