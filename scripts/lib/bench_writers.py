#!/usr/bin/env python3
"""The append side of scripts/bench: COMPUTERS computers (prefixes of their
own, each on a host of its name) start the x64 console program at one
moment, first all on one shared report, then each on its own file in one
folder (--report FOLDER\\). Prints, for each: the rows written, the exit
statuses, the seconds from start to the last end, and the waits: the
writers' pauses for one another (calls of Sleep, which the program makes
only while another holds the report), counted in Wine's relay trace.

Usage: bench_writers.py KESTRUM_CLI_EXE [COMPUTERS]
"""
import sys
import time
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
from console_harness import HOST, Harness, in_own_namespace, report_rows  # noqa: E402


def main():
    in_own_namespace(sys.argv)
    cli = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    h = Harness("x64", cli, holdfile=None)
    try:
        # Traced in the first prefix, so in every copy of it.
        h.shell("wine_trace_calls kernel32.Sleep && wineserver -w")
        computers = [(HOST.upper(), None)]
        computers += [(f"PC-{n:02d}", h.computer(f"PC-{n:02d}", h.layout.read_bytes()))
                      for n in range(2, count + 1)]
        (h.share / "computers").mkdir()
        for label, target, files in (
                ("one report", "\\\\fileserver\\reports\\one.csv", lambda: [h.share / "one.csv"]),
                ("a folder", "\\\\fileserver\\reports\\computers\\",
                 lambda: sorted((h.share / "computers").iterdir()))):
            started = time.monotonic()
            procs = [(name, h.spawn([h.loader, h.cli, "--report", target],
                                    dict(env or h.env, WINEDEBUG="+relay"), name if env else None))
                     for name, env in computers]
            ends = [(name, *proc.finish()) for name, proc in procs]
            seconds = time.monotonic() - started
            statuses = Counter(status for _, status, _, _ in ends)
            pauses = [err.count("Call KERNEL32.Sleep(") for _, _, _, err in ends]
            rows = sum(len(report_rows(path)) for path in files())
            own = all(all(row[0] == path.stem for row in report_rows(path)) for path in files()) \
                if label == "a folder" else True
            print(f"{label}: {rows} rows in {len(files())} files, statuses "
                  f"{', '.join(f'{n} x {s}' for s, n in sorted(statuses.items()))}, "
                  f"{seconds:.1f} s, {sum(pauses)} waits by {sum(1 for p in pauses if p)} writers"
                  f"{'' if own else ', A ROW IN ANOTHER COMPUTER FILE'}", flush=True)
    finally:
        h.cleanup()


if __name__ == "__main__":
    main()
