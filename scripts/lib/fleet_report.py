#!/usr/bin/env python3
"""Writes a fleet's shared report as kestrum-cli --report makes it (no field
here needs quoting), for the benchmark and for trying the summary: COMPUTERS
computers, each answering RUNS times, once a day up to yesterday, the runs in
the order a start-up script at every boot would give.
Most computers have another release; every 17th has had the CD release, and
from the middle of the runs on they are reinstalled one a day, but for the
last of them; one had it only in its first runs, and one could not be tested
in its last run. With --expect LIST, also the list of the
computers that should report: all of them and one that never did. With
--folder, REPORT is a folder that gets each computer's own report instead,
COMPUTER.csv, as --report FOLDER makes them: the same rows.

Usage: fleet_report.py REPORT --computers N --runs R [--expect LIST] [--folder]
"""
import argparse
import os
from datetime import datetime, timedelta, timezone

HEADER = "computer,time,version,answer,impacted,engine_path,layout_file,matched_line,error"
ENGINE = "C:\\Program Files (x86)\\Oxbrenn\\Varnelle Basic Edition 2008\\Engine\\"
LAYOUT = "C:\\Program Files (x86)\\Oxbrenn\\Varnelle Basic Edition 2008\\insttype.lyt"
BUSY = "32: The process cannot access the file because it is being used by another process."


def name(number):
    return f"PC-{number:05d}"


def row(computer, moment, answer):
    impacted = {"cd-release": "true", "other-release": "false", "no-installation-record": "false"}
    engine, layout = (ENGINE, LAYOUT) if answer != "no-installation-record" else ("", LAYOUT)
    matched = "wcaivnl\tCD" if answer == "cd-release" else ""
    error = BUSY if answer == "not-performed" else ""
    return (f"{computer},{moment:%Y-%m-%dT%H:%M:%SZ},1.3.0,{answer},{impacted.get(answer, '')},"
            f"{engine},{layout},{matched},{error}\r\n")


def answer(number, run, runs, last):
    if number == 7:  # reinstalled: impacted earlier
        return "cd-release" if run < runs // 2 else "other-release"
    if number == 11 and run == runs - 1:
        return "not-performed"
    if number % 17 == 3:
        fixed = runs // 2 + number // 17
        return "cd-release" if run < fixed or number + 17 > last else "other-release"
    if number % 13 == 5:
        return "no-installation-record"
    return "other-release"


def rows_of(number, start, args):
    return "".join(row(name(number), start + timedelta(days=run, seconds=number),
                       answer(number, run, args.runs, args.computers)) for run in range(args.runs))


def main():
    options = argparse.ArgumentParser()
    options.add_argument("report")
    options.add_argument("--computers", type=int, required=True)
    options.add_argument("--runs", type=int, required=True)
    options.add_argument("--expect")
    options.add_argument("--folder", action="store_true")
    args = options.parse_args()
    # Days up to yesterday: a summary takes a time after its own as a wrong clock.
    today = datetime.now(timezone.utc).replace(tzinfo=None, hour=7, minute=0, second=0, microsecond=0)
    start = today - timedelta(days=args.runs)
    if args.folder:
        os.makedirs(args.report, exist_ok=True)
        for number in range(1, args.computers + 1):
            path = os.path.join(args.report, name(number) + ".csv")
            with open(path, "w", encoding="utf-8-sig", newline="") as out:
                out.write(HEADER + "\r\n" + rows_of(number, start, args))
    else:
        with open(args.report, "w", encoding="utf-8-sig", newline="") as out:
            out.write(HEADER + "\r\n")
            for run in range(args.runs):
                out.write("".join(
                    row(name(number), start + timedelta(days=run, seconds=number),
                        answer(number, run, args.runs, args.computers))
                    for number in range(1, args.computers + 1)))
    if args.expect:
        with open(args.expect, "w", encoding="utf-8", newline="") as out:
            out.write("".join(name(number) + "\r\n" for number in range(1, args.computers + 2)))


if __name__ == "__main__":
    main()
