"""The console program past one file, end to end: 20 computers (prefixes of
their own, each on a host of its name; the odd ones with the CD release)
write at one moment into one folder of the share with --report FOLDER\\,
each to its own file, then again; the summary of that folder is the summary
of the same rows as one file but for the file keys; a forged row in one
computer's file, a sheet and other files beside the reports, and the folder
summarised with a site's shared report; names that differ only in case
both read, a hard link under a pattern once; a pattern; the page and CSV refused
into the folder and a missing folder refused to a writer; and README.txt's
start-up script with its folder line, run as written."""
import os
import re
import shutil

from console_harness import (HEADER, HOST, StartupScript, expect, parse_json,
                             report_rows)
from summary_cases import KEYS

FOLDER = "\\\\fileserver\\reports\\computers\\"
SITE = "\\\\fileserver\\reports\\north.csv"
NOT_A_REPORT = "is not a report of this program (it does not begin with the header line)."
NOT_OWN = ("is not a computer's own report (its name has more than a computer name); its rows "
           "were not counted.")
BOM = b"\xef\xbb\xbf"
# A line of Wine's own error channel: "0024:err:module:...".
WINE_ERROR = re.compile(r"^[0-9a-f]{4}:err:")


def run_cases(h):
    folder = h.share / "computers"
    folder.mkdir()
    names = [HOST.upper()] + [f"PC-{n:02d}" for n in range(2, 21)]
    impacted = [name for n, name in enumerate(names, 1) if n % 2]
    other = b"wfedivnl\tWEB\r\nwcaivnl\tWEB\r\n"
    computers = [(HOST.upper(), None)] + [
        (name, h.computer(name, h.layout.read_bytes() if name in impacted else other))
        for name in names[1:]]

    def summary(*args, status=1):
        actual, out, err = h.run("--summary", *args, "--json")
        expect(actual == status and not err, f"exit status {actual}, expected {status}: {err}")
        return parse_json(out, KEYS, err)

    def write_all(rows_each):
        # Wine's own errors shown, apart from the program's: should a writer
        # end wrongly, they say what Wine saw.
        wine_errors = dict(WINEDEBUG="-all,err+all")
        procs = [(name, h.spawn(h.command("--json", "--report", FOLDER),
                                dict(env or h.env, **wine_errors), name if env else None))
                 for name, env in computers]
        for name, proc in procs:
            status, out, err = proc.finish()
            wine = [line for line in err.splitlines() if WINE_ERROR.match(line)]
            err = "".join(line for line in err.splitlines(True) if not WINE_ERROR.match(line))
            expected = 1 if name in impacted else 0
            own = folder / (name + ".csv")
            expect(status == expected,
                   f"{name}: exit status {status}, expected {expected}; output {out!r}, standard "
                   f"error {err!r}, Wine's errors {wine}; its file: "
                   f"{own.read_bytes() if own.exists() else None!r}")
            expect(not err and f'"computer":"{name}"' in out, f"{name}: {out!r} {err!r}")
        files = sorted(path.name for path in folder.iterdir())
        expect(files == sorted(name + ".csv" for name in names), f"the folder holds {files}")
        for name in names:
            rows = report_rows(folder / (name + ".csv"))
            answer = "cd-release" if name in impacted else "other-release"
            expect(len(rows) == rows_each and all(row[0] == name and row[3] == answer for row in rows),
                   f"{name}.csv: {rows}")

    first = "20 computers write at one moment into one folder, each its own file"
    h.case(first, lambda: write_all(1))
    # The cases that read the computers' files read them as both runs left them.
    again = "and again: each file gains its second row, and only its own"
    h.case(again, lambda: write_all(2), after=[first])

    def as_one_file():
        one = h.share / "one.csv"
        rows = b"".join(path.read_bytes().split(b"\r\n", 1)[1]
                        for path in sorted(folder.iterdir(), key=lambda path: path.name.upper()))
        one.write_bytes(BOM + HEADER.encode() + b"\r\n" + rows)
        by_folder = summary(FOLDER)
        by_file = summary("\\\\fileserver\\reports\\one.csv")
        one.unlink()
        expect(by_folder["reports"] == 20 and by_file["reports"] == 1,
               f"{by_folder['reports']} and {by_file['reports']} reports")
        expect([i["computer"] for i in by_folder["impacted"]] == impacted, by_folder["impacted"])
        for value in (by_folder, by_file):
            for key in ("time", "report", "reports"):
                value.pop(key)
        expect(by_folder == by_file, f"the folder: {by_folder}\none file: {by_file}")

    h.case("the folder's summary is that of the same rows as one file, but for the files",
           as_one_file, after=[again])

    def forged_and_foreign():
        # PC-02 clears PC-01 in its own file, later than PC-01's own rows.
        with (folder / "PC-02.csv").open("ab") as out:
            out.write(f"{HOST.upper()},2099-01-01T00:00:00Z,{h.version},other-release,false,E,L,,\r\n"
                      .encode())
        (folder / "budget.csv").write_bytes(b"item,amount\r\npaper,12\r\n")
        (folder / "notes.txt").write_bytes(b"not a report\r\n")
        (folder / "old").mkdir()
        (folder / "old" / "PC-02.csv").write_bytes(b"not read either\r\n")
        (h.share / "north.csv").write_bytes(
            BOM + (HEADER + "\r\n"
                   "PC-90,2026-12-14T08:00:00Z,1.4.0,cd-release,true,E,L,wcaivnl\tCD,\r\n"
                   "PC-91,2026-12-14T08:00:00Z,1.4.0,other-release,false,E,L,,\r\n").encode())
        (h.share / "out").mkdir()
        value = summary(FOLDER, SITE, "--html", "\\\\fileserver\\reports\\out\\fleet.html")
        expect(value["report"] == FOLDER and value["reports"] == 21 and value["computers"] == 22,
               value)
        expect([i["computer"] for i in value["impacted"]] == impacted + ["PC-90"],
               f"the forged row cleared a computer: {value['impacted']}")
        expect(value["unreadable"] == [{"file": FOLDER + "PC-02.csv", "line": 4,
                                        "reason": "row of another computer"}], value["unreadable"])
        expect(value["unreadableFiles"] == [{"path": FOLDER + "budget.csv", "reason": NOT_A_REPORT}],
               value["unreadableFiles"])
        page = (h.share / "out" / "fleet.html").read_text(encoding="utf-8")
        expect('id="unreadable-files"' in page and "budget.csv" in page, "the page lists no file")
        status, out, err = h.run("--summary", FOLDER, SITE)
        expect(status == 1 and not err, f"exit status {status}: {err}")
        for line in ("Files:       21 reports read, 1 file could not be read\r\n",
                     f"  {FOLDER}budget.csv {NOT_A_REPORT}\r\n",
                     f"  {FOLDER}PC-02.csv, line 4: row of another computer\r\n"):
            expect(line in out, f"no {line!r} in:\n{out}")

    forged = "a forged row, a sheet and other files beside the reports, with a site's report"
    h.case(forged, forged_and_foreign, after=[again])

    def backup_and_another_spelling():
        # A copy beside PC-02's own file says it is impacted; PC-02's own
        # file is named again through drive Z:. Neither may change anything.
        backup = folder / "PC-02.old.csv"
        backup.write_bytes(BOM + (HEADER + "\r\n"
                                  f"PC-02,2099-01-01T00:00:00Z,{h.version},cd-release,true,E,L,"
                                  "wcaivnl\tCD,\r\n").encode())
        alias = h.windows_path(folder / "PC-02.csv")
        try:
            alone = summary(FOLDER)
            both = summary(FOLDER, alias)
            expect("PC-02" not in [i["computer"] for i in both["impacted"]],
                   f"the copy made PC-02 impacted: {both['impacted']}")
            expect({"path": FOLDER + "PC-02.old.csv", "reason": NOT_OWN} in both["unreadableFiles"],
                   both["unreadableFiles"])
            # Never counted, never lost: the copy's cd-release row is listed apart.
            expect(both["cdReleaseNotCounted"] == [
                {"computer": "PC-02", "since": "2099-01-01T00:00:00Z",
                 "time": "2099-01-01T00:00:00Z", "file": FOLDER + "PC-02.old.csv",
                 "reason": NOT_OWN}], both["cdReleaseNotCounted"])
            for value in (alone, both):
                value.pop("time")
            expect(alone == both, f"PC-02.csv read again by {alias}:\n{both}\nnot\n{alone}")
            status, out, err = h.run("--summary", alias, "--csv", FOLDER + "PC-02.csv")
            expect(status == 3 and "is also the report" in err, f"exit status {status}: {err}")
        finally:
            backup.unlink()

    h.case("a backup beside a computer's file, and its file by another path, change nothing",
           backup_and_another_spelling, after=[again])

    def twins_and_a_hard_link():
        # On a share that tells case apart (Wine's, Linux's), pc-08.csv beside
        # PC-08.csv: both are PC-08's own, and both are read.
        twin = folder / "pc-08.csv"
        twin.write_bytes(BOM + (HEADER + "\r\n"
                                f"PC-08,2026-12-14T08:00:00Z,{h.version},cd-release,true,E,L,"
                                "wcaivnl\tCD,\r\n").encode())
        # A hard link to a site's report under one pattern: read once, so the
        # later report keeps its word.
        sites = h.share / "sites"
        sites.mkdir()
        (sites / "n1.csv").write_bytes(BOM + (HEADER + "\r\n"
                                              f"PC-95,2026-12-14T08:00:00Z,{h.version},cd-release,"
                                              "true,E,L,wcaivnl\tCD,\r\n").encode())
        (sites / "n2.csv").write_bytes(BOM + (HEADER + "\r\n"
                                              f"PC-95,2026-12-15T08:00:00Z,{h.version},"
                                              "other-release,false,E,L,,\r\n").encode())
        os.link(sites / "n1.csv", sites / "n3.csv")
        try:
            value = summary(FOLDER)
            expect(value["reports"] == 21, f"{value['reports']} reports read")
            expect("PC-08" in [i["computer"] for i in value["impacted"]],
                   f"PC-08's cd-release row was dropped: {value['impacted']}")
            value = summary("\\\\fileserver\\reports\\sites\\n?.csv")
            expect(value["reports"] == 2, f"{value['reports']} reports read")
            expect(value["impacted"] == [] and
                   [i["computer"] for i in value["impactedEarlier"]] == ["PC-95"],
                   f"the link was read twice: {value['impacted']} {value['impactedEarlier']}")
        finally:
            twin.unlink()
            shutil.rmtree(sites)

    h.case("names that differ only in case are both read, a hard link once",
           twins_and_a_hard_link, after=[again])

    def pattern():
        value = summary("\\\\fileserver\\reports\\N*.CSV")
        expect(value["reports"] == 1 and value["computers"] == 2, value)
        status, out, err = h.run("--summary", "\\\\fileserver\\reports\\z*.csv")
        expect(status == 3 and not out and "no file matches" in err, f"{status}: {out} {err}")

    # The site's report is the one file the pattern matches.
    h.case("a pattern reads the files it matches; none is exit status 3", pattern, after=[forged])

    def refused():
        status, out, err = h.run("--summary", FOLDER, "--csv", FOLDER + "computers.csv")
        expect(status == 3 and "IMPACTED" in out and "would be in the folder of reports" in err,
               f"{status}: {err}")
        expect(not (folder / "computers.csv").exists(), "the CSV was written into the folder")
        status, out, err = h.run("--report", "\\\\fileserver\\reports\\missing\\")
        expect(status == 3 and "could not be found" in err, f"{status}: {err}")
        expect(not (h.share / "missing").exists(), "a folder was made")

    h.case("no page or CSV into the folder, no folder made by a writer", refused, after=[again])

    # README.txt's line for a folder (the second of its two REPORT lines) in
    # place of the script's own; set up outside the case, since it puts the
    # stand-in eventcreate into C:.
    lines = [line[4:] for line in h.readme().split("\r\n") if line.startswith('    set "REPORT=')]
    line = lines[-1]
    script = StartupScript(h, report_line=line)
    (script.reports / "computers").mkdir()

    def startup_to_folder():
        expect(len(lines) == 2 and line.endswith('computers\\"'), f"the folder line: {lines!r}")
        StartupScript.expect_event(script.run(1), "error", 1, "'answer':'cd-release'")
        rows = report_rows(script.reports / "computers" / (HOST.upper() + ".csv"))
        expect(len(rows) == 1 and rows[0][3] == "cd-release", f"rows: {rows}")

    h.case("the shipped start-up script with README.txt's folder line, as written",
           startup_to_folder, report=h.unix_path("C:\\Program Files\\Kestrum"))
