#!/usr/bin/env bash
# The first access of a box with many new mails, in the running program:
# how long the fetch took, how long the cycle's closing (ExitAllAccess:
# the lists updated, the new mails collected and ordered, the notices
# started) took by its own records, and how long the main loop stayed
# away, measured with hook pings sent every 100 ms from the command to
# 10 s after the closing (the balloon, message window and list that the
# new mail opens included); and the size of the system log at the end (its
# clean-up holds during the access). The box is a private dovecot's
# Maildir of small mails whose dates ascend as a box lists them (one mail a
# minute, one in four sharing its minute), the worst order for the
# exchange sort the new mails once had. Runs on a private Xvfb with
# trayer; the program pinned to one core (QUILLON_BENCH_CPU, default 2;
# empty: not pinned). QUILLON_BENCH_PERF=1: perf records the program's main
# thread over that time, and its top functions are listed.
# QUILLON_BENCH_KEEP=1: the scratch folder (the box, the program's logs and
# output, perf's data) is left in /tmp.
# Usage: bench/large_mailbox.sh [BUILD_DIR] [MAILS...]   (default 5000 50000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(5000 50000)
cmake --build "$build" --target quillon bench_make_profile >/dev/null

work=$(mktemp -d /tmp/quillon-largebox-XXXXXX)
chmod 755 "$work"
cleanup() {
  [ -n "${pid:-}" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  [ -n "${server_pid:-}" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  kill "${trayer_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
  [ -n "${QUILLON_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/display.sh"
start_bench_display
pin=()
[ -n "${QUILLON_BENCH_CPU-2}" ] && pin=(taskset -c "${QUILLON_BENCH_CPU-2}")

# The box's server: dovecot as scripts/bench-mail-road runs it, serving
# "alice" (password "secret") until this helper is stopped.
serve() {
  python3 - "$1" "$2" <<'PY' &
import importlib.machinery, importlib.util, os, signal, sys, time
box, port_file = sys.argv[1:]
loader = importlib.machinery.SourceFileLoader("road", "scripts/bench-mail-road")
spec = importlib.util.spec_from_loader("road", loader)
road = importlib.util.module_from_spec(spec)
loader.exec_module(road)
server = road.Dovecot({"alice": ("secret", box)})
signal.signal(signal.SIGTERM, lambda *_: (server.stop(), sys.exit(0)))
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.port))
os.rename(port_file + ".tmp", port_file)
while True:
    time.sleep(1)
PY
  server_pid=$!
}

for mails in "${sizes[@]}"; do
  box="$work/box-$mails"
  python3 - "$box" "$mails" <<'PY'
import datetime, os, sys
box, n = sys.argv[1], int(sys.argv[2])
os.makedirs(box)
start = datetime.datetime(2026, 1, 5, 9, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=9)))
for i in range(n):
    when = start + datetime.timedelta(minutes=i - i // 4)
    text = ("Date: %s\r\nFrom: Sender %d <sender%d@example.net>\r\nTo: alice@example.com\r\n"
            "Subject: notice number %d\r\nMessage-ID: <%d@example.net>\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
            "A short line of the body of notice %d.\r\nAnother line.\r\n"
            % (when.strftime("%a, %d %b %Y %H:%M:%S %z"), i % 977, i % 977, i, i, i))
    with open(os.path.join(box, "%07d.eml" % i), "w", newline="") as f:
        f.write(text)
PY
  rm -f "$work/port"
  serve "$box" "$work/port"
  for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
  port=$(cat "$work/port")

  home="$work/home-$mails"
  config="$home/.config/quillon"
  mkdir -p "$config" "$work/run-$mails" && chmod 700 "$work/run-$mails"
  # No automatic access: the first cycle is the command's.
  "$build/bench/bench_make_profile" "$config" --pop3 "$port" $'[AutoConnect]\nAutoConnect\t0'
  log="$config/_Log.txt"
  sock="$work/run-$mails/quillon.sock"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$work/run-$mails" QUILLON_TEST_HOOKS=1 \
    QUILLON_SOUND_SINK="fakesink sync=true" "${pin[@]}" "$build/program/quillon" >"$work/program-$mails.out" 2>&1 &
  pid=$!
  for _ in $(seq 300); do grep -q "InitInstance() - Finished" "$log" 2>/dev/null && break; sleep 0.1; done

  python3 - "$sock" "$log" "$pid" "${QUILLON_BENCH_PERF:-}" "$work/perf-$mails.data" "$mails" <<'PY'
import os, socket, subprocess, sys, time
sock, log, pid, perf, perf_data, mails = sys.argv[1:]

class Tail:
    """New text of the log as it grows; a clean-up that rewrites it
    shorter starts the reading over."""
    def __init__(self, path):
        self.path, self.at, self.carry = path, 0, ""
    def lines(self):
        try:
            size = os.path.getsize(self.path)
        except OSError:
            return []
        if size < self.at:
            self.at, self.carry = 0, ""
        with open(self.path, "rb") as f:
            f.seek(self.at)
            data = f.read()
        self.at += len(data)
        text = self.carry + data.decode("utf-8", "replace")
        parts = text.split("\n")
        self.carry = parts.pop()
        return parts

def send(line):
    # The hooks' socket may open a moment after the start-up's last line.
    for _ in range(100):
        try:
            with socket.socket(socket.AF_UNIX) as s:
                s.connect(sock)
                s.sendall(line.encode() + b"\n")
                return
        except OSError:
            time.sleep(0.1)
    sys.exit("the program's hooks do not answer")

tail = Tail(log)
tail.lines()
recorder = None
if perf:
    # The main thread (its id is the process's) from the command on.
    recorder = subprocess.Popen(["perf", "record", "-g", "-t", pid, "-o", perf_data],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
t0 = time.monotonic()
send("command 606")
# A ping every 100 ms from the command to 10 s after the cycle closed;
# each one's wait is the time from its sending to its answer in the log.
sent, answered = {}, {}
k = 0
ended = closed = None
closing_ms = 0
in_closing = False
while True:
    now = time.monotonic()
    if closed is None or now - closed < 10:
        k += 1
        sent[k] = now
        send("ping %d" % k)
    elif len(answered) >= len(sent) or now - closed > 600:
        break
    for l in tail.lines():
        at = l.find('test hook "ping ')
        if at >= 0:
            answered.setdefault(int(l[at + 16:].split('"')[0]), time.monotonic())
        elif "> CMainWnd::ExitAllAccess()..." in l:
            ended = time.monotonic()
            in_closing = True
        elif in_closing:
            # The record's own milliseconds since the one before it.
            try:
                closing_ms += int(l.split(",")[1])
            except (IndexError, ValueError):
                pass
            if "< CMainWnd::ExitAllAccess()...return" in l:
                in_closing = False
                closed = time.monotonic()
    if now - t0 > 3600:
        sys.exit("the cycle did not end within an hour")
    time.sleep(0.1)
if recorder:
    recorder.send_signal(2)
    recorder.wait()
def longest(since, until):
    waits = [(answered.get(n, until) - sent[n], sent[n] - t0) for n in sent if since <= sent[n] < until]
    return max(waits) if waits else (float("nan"), float("nan"))
during, after = longest(t0, ended), longest(ended, float("inf"))
print("%s new mails: the fetch %.1f s, the cycle's closing (ExitAllAccess) %d ms by its records; longest ping wait "
      "during the fetch %.2f s (sent %.1f s after the command), from the fetch's end to 10 s after the closing "
      "%.2f s (sent at %.1f s) (%d pings, %d answered); system log at the end %.1f MB"
      % (mails, ended - t0, closing_ms, during[0], during[1], after[0], after[1], len(sent), len(answered),
         os.path.getsize(log) / 1e6))
PY
  if [ -n "${QUILLON_BENCH_PERF:-}" ] && [ -s "$work/perf-$mails.data" ]; then
    perf report -i "$work/perf-$mails.data" --no-children --stdio --percent-limit 2 2>/dev/null \
      | grep -E '^ +[0-9]+\.[0-9]+%' | head -25
  fi
  kill -TERM "$pid"; wait "$pid" || true
  pid=
  kill -TERM "$server_pid"; wait "$server_pid" || true
  server_pid=
done
