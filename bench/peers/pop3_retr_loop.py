#!/usr/bin/env python3
"""pop3_retr_loop.py fetch|check HOST PORT USER PASSWORD [UIDLFILE]

The peer figure of the fetch rows: a bare POP3 client with poplib.
  fetch  logs in, takes UIDL, RETRs every message in order (each reply is
         dropped once it is whole) and quits; with UIDLFILE it writes the
         listed UIDLs there, one a line.
  check  logs in, takes UIDL, counts the UIDLs not in UIDLFILE and quits.
Prints one JSON object: mails, new, bytes, seconds, cpu_seconds (this process's), mails_per_s, MB_per_s,
peak_MB (the process's peak resident size; MB are 10^6 bytes). Timed from the connect to the
end of QUIT.
"""
import json
import poplib
import resource
import sys
import time


def uidls(box):
    listing = {}
    for line in box.uidl()[1]:
        number, uid = line.split(None, 1)
        listing[int(number)] = uid.decode("ascii", "replace")
    return listing


def peak_mb():
    # VmHWM starts anew at exec; ru_maxrss would carry the starting
    # script's own peak.
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024 / 1e6
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 / 1e6


def main(argv):
    if len(argv) < 6 or argv[1] not in ("fetch", "check"):
        sys.exit(__doc__)
    mode, host, port, user, password = argv[1], argv[2], int(argv[3]), argv[4], argv[5]
    uidl_file = argv[6] if len(argv) > 6 else None
    if mode == "check" and not uidl_file:
        sys.exit("check needs the UIDLFILE of a fetch")
    known = set()
    if mode == "check":
        with open(uidl_file, encoding="ascii") as f:
            known = {line.strip() for line in f if line.strip()}

    start = time.perf_counter()
    cpu_start = time.process_time()
    box = poplib.POP3(host, port, timeout=60)
    box.user(user)
    box.pass_(password)
    listing = uidls(box)
    fetched = 0
    octets = 0
    new = sum(1 for uid in listing.values() if uid not in known)
    if mode == "fetch":
        for number in sorted(listing):
            _, lines, size = box.retr(number)
            octets += size
            fetched += 1
            del lines
    box.quit()
    seconds = time.perf_counter() - start
    cpu_seconds = time.process_time() - cpu_start

    if mode == "fetch" and uidl_file:
        with open(uidl_file, "w", encoding="ascii") as f:
            f.write("".join(listing[n] + "\n" for n in sorted(listing)))
    peak = peak_mb()
    print(json.dumps({"mails": fetched if mode == "fetch" else len(listing), "new": new, "bytes": octets,
                      "seconds": seconds, "cpu_seconds": cpu_seconds, "mails_per_s": (fetched or len(listing)) / seconds,
                      "MB_per_s": octets / seconds / 1e6, "peak_MB": peak}))


if __name__ == "__main__":
    main(sys.argv)
