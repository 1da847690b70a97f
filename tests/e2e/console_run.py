#!/usr/bin/env python3
"""The console program end to end under Wine: the check of a computer
(check_cases.py), the summary of a shared report (summary_cases.py) or
computers' own reports in a folder (folder_cases.py), each
in a prefix, on computers and a share of its own (console_harness.py). After
every case the layout file and the registry are as they were and nothing under
C: changed but the report the case writes.

Usage: console_run.py check|summary|folder x64|x86 CLI_EXE HOLDFILE_EXE EVENTCREATE_EXE CERTUTIL_EXE
"""
import os
import sys

import check_cases
import folder_cases
import summary_cases
from console_harness import Harness, in_own_namespace

MODES = {"check": check_cases, "summary": summary_cases, "folder": folder_cases}


def main():
    if len(sys.argv) != 7 or sys.argv[1] not in MODES:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    in_own_namespace(sys.argv)
    # Files the tests make, and those Wine makes for the programs, are for
    # their owner alone to write: the summary names any report others may
    # change, whatever the caller's mask.
    os.umask(0o022)
    mode, arch, cli, holdfile, eventcreate, certutil = sys.argv[1:7]
    h = Harness(arch, cli, holdfile, eventcreate, certutil)
    try:
        MODES[mode].run_cases(h)
    finally:
        h.cleanup()
    skipped = f", {h.skipped} skipped" if h.skipped else ""
    print(f"console program end to end, {mode}, {arch}: {h.passed} passed, {h.failures} failed"
          + skipped)
    # A filter that runs nothing is a mistake in the filter, never a pass.
    unmatched = h.unmatched()
    if unmatched:
        print(f"FAIL {mode}: {unmatched}", flush=True)
        return 1
    return 0 if h.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
