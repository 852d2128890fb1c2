# Sourced by the benchmark scripts: a private Xvfb (the first free display
# from 150, or QUILLON_BENCH_DISPLAY) with trayer as tray host, up before
# the program starts. Sets DISPLAY, xvfb_pid and trayer_pid; the caller's
# cleanup kills both.
start_bench_display() {
  local n=${QUILLON_BENCH_DISPLAY:-}
  if [ -z "$n" ]; then
    for n in $(seq 150 190); do [ -e "/tmp/.X$n-lock" ] || break; done
  fi
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
  trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 & trayer_pid=$!
  for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")' && break
    sleep 0.1
  done
}
