"""The console program's --summary end to end: a report on a share written
by 20 processes of the program itself (x64: on two computers, PC-01 with the
CD release and PC-02 with another; x86: on PC-01 alone, since 32-bit
processes of several prefixes contending for one lock are killed under
qemu-i386) and by hand (repeats, a lower-case and a dotted name, a path
holding <script>, a foreign row, a torn last line), summarised as text, as
JSON and as a page that headless Chromium opens from disk: its DOM must hold
the counts and every listed name, no script and nothing from outside the
file, and its picture must show the chart. Then: summaries taken while
writers append see only whole rows; two reports held past a minute cost one
minute for both and are named; a foreign file and a page over a foreign file
are refused; a report Everyone may change (world-writable: Wine shows rights
as mode bits) is named in every form."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from datetime import date, datetime, timedelta, timezone

from console_harness import (HEADER, HOST, ROOT, expect, hand_rows, parse_json, read_csv,
                             readme_block, report_rows)

KEYS = ["tool", "version", "time", "report", "reports", "rows", "unreadableRows", "computers",
        "counts", "impacted", "impactedEarlier", "notPerformed", "recordGone", "notAnswered",
        "missing",
        "unexpected",
        "unreadable", "unreadableFiles", "rights", "cdReleaseNotCounted", "days", "exitCode"]
CSV_HEADER = ("computer,status,answer,time,runs,first_cd_release,last_cd_release,layout_file,"
              "matched_line,error,expected,cd_release_ended")
SHARE_REPORT = "\\\\fileserver\\reports\\cd.csv"
SHARE_PAGE = "\\\\fileserver\\reports\\fleet.html"
SHARE_CSV = "\\\\fileserver\\reports\\computers.csv"
SHARE_BIG = "\\\\fileserver\\reports\\big.csv"
SHARE_ALTERNATING = "\\\\fileserver\\reports\\alternating.csv"
# Rows of the smaller alternating report; the larger has four times as many.
ALTERNATING_ROWS = 500_000


# --- The page in a real browser ----------------------------------------------
def chromium(*args):
    profile = tempfile.mkdtemp()
    try:
        done = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + profile, *args],
            capture_output=True, timeout=120)
        return done.stdout.decode("utf-8", "replace")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def png_pixels(path):
    """The pixels of an 8-bit RGB or RGBA PNG as (r, g, b) tuples, row by
    row; and its width."""
    data = path.read_bytes()
    expect(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.setdefault(kind, b"")
        chunks[kind] += data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    expect(depth == 8 and colour in (2, 6), f"PNG of depth {depth}, colour type {colour}")
    step = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(chunks[b"IDAT"]), width * step
    pixels, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up, corner = previous[x], previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        pixels.extend(tuple(line[x:x + 3]) for x in range(0, stride, step))
        previous = line
    return pixels, width


def check_page(page, summary, shot):
    """The page as a browser shows it: DOM, no script, nothing from outside,
    the counts and names, and a picture with the chart's colours in it."""
    dom = chromium("--dump-dom", page.as_uri())
    expect("<body>" in dom, f"no DOM: {dom[:200]!r}")
    expect("<script" not in dom.lower(), "a script element")
    # The SVG namespace is the one URL, a name rather than a reference.
    bare = dom.replace('xmlns="http://www.w3.org/2000/svg"', "")
    for reference in ("src=", "href=", "url(", "@import", "http://", "https://"):
        expect(reference not in bare.lower(), f"a reference outside the file: {reference}")
    for label, count in [("computers", summary["computers"]), ("rows", summary["rows"])] + \
            list(summary["counts"].items()):
        expect(f"<th>{label}</th><td class=\"n\">{count}</td>" in dom, f"count {label}={count}")
    names = [item["computer"] for key in ("impacted", "impactedEarlier", "notPerformed")
             for item in summary[key]] + (summary["missing"] or []) + (summary["unexpected"] or [])
    for name in names:
        expect(f"<td>{name}</td>" in dom, f"name {name} not in a table")
    expect("&lt;script&gt;alert(1)&lt;/script&gt;" in dom, "the path with <script> is not shown as text")
    # First seen impacted, beside the times; a bar a day, each with its date.
    expect("<th>First seen impacted</th>" in dom, "no since column")
    for item in summary["impacted"]:
        expect(f"<td>{item['computer']}</td><td>{item['time']}</td><td>{item['since']}</td>" in dom,
               f"no since for {item['computer']}")
    days = summary["days"][-90:]
    expect(dom.count("<g><title>") == len(days), f"{dom.count('<g><title>')} bars, {len(days)} days")
    for day in days:
        expect(f"<g><title>{day['date']}: {day['computers']} computer" in dom, f"no bar of {day['date']}")
    # Tall enough for the verdict, the counts and the day chart below them.
    chromium("--screenshot=" + str(shot), "--window-size=900,1400", page.as_uri())
    expect(shot.exists(), "no screenshot")
    pixels, width = png_pixels(shot)
    expect(len(set(pixels)) > 20, f"the picture is blank ({len(set(pixels))} colours)")
    red = [at // width for at, pixel in enumerate(pixels) if pixel == (0xC6, 0x28, 0x28)]
    expect(red, "no cd-release bar in the picture")
    # The day chart lies below the counts: red there too.
    expect(any(y > 700 for y in red), f"no red below the counts (lowest at {max(red)})")


# --- Memory ---------------------------------------------------------------------
def write_alternating(path, rows):
    """A report of one computer whose answer alternates on every row
    (cd-release first), one second apart from a midnight on, ending before
    yesterday; written in one call. That midnight."""
    first = datetime.now(timezone.utc).replace(tzinfo=None, hour=0, minute=0, second=0,
                                               microsecond=0) - timedelta(days=rows // 86400 + 2)
    # A day of rows after their date, made once: the days differ by it alone.
    answers = (b"1.8.0,cd-release,true,E,L,wcaivnl\tCD,\r\n", b"1.8.0,other-release,false,E,L,,\r\n")
    day = [b"T%02d:%02d:%02dZ," % (s // 3600, s // 60 % 60, s % 60) + answers[s % 2]
           for s in range(86400)]
    text = [b"\xef\xbb\xbf" + HEADER.encode() + b"\r\n"]
    for n in range(0, rows, 86400):
        start = b"PC-00001,%s" % f"{first + timedelta(seconds=n):%Y-%m-%d}".encode()
        text += [start, start.join(day[:rows - n])]
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        written = os.writev(fd, text)
    finally:
        os.close(fd)
    expect(written == sum(map(len, text)), f"{written} bytes of the report written")
    return first


# Runs a command, then writes its Unix status and Linux's peak resident size
# of its process (KiB) to the file its first argument names. A process of its
# own, small, as scripts/bench's peak_rss: a program started from this large
# process would count this one's peak as its own.
PEAK = """import resource, subprocess, sys
status = subprocess.run(sys.argv[2:], stdin=subprocess.DEVNULL, timeout=600).returncode
open(sys.argv[1], "w").write(f"{status} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")"""


def run_for_peak(h, *args):
    """The program with ARGS, started straight from its loader, so that the
    process Wine runs it in is the one measured (from cmd /c, Wine starts it
    apart): its Unix status, standard output and error, and its peak
    resident size in KiB."""
    figures = h.work / "peak.txt"
    figures.unlink(missing_ok=True)
    _, out, err = h.spawn(["python3", "-c", PEAK, str(figures), h.loader, h.cli, *args],
                          h.env).finish()
    expect(figures.exists(), f"not run to its end: standard error {err!r}")
    status, peak = (int(figure) for figure in figures.read_text().split())
    return status, out, err, peak


def run_cases(h):
    report = h.share / "cd.csv"
    page = h.share / "fleet.html"
    other = b"wfedivnl\tWEB\r\nwcaivnl\tWEB\r\n"
    writers = [(HOST.upper(), h.env)]
    if h.arch == "x64":
        writers.append(("PC-02", h.computer("PC-02", other)))

    def write(count_each):
        """COUNT_EACH processes a computer, all at once; each must answer for
        its own computer and leave standard error empty."""
        procs = []
        for _ in range(count_each):
            for name, env in writers:
                command = h.command("--json", "--report", SHARE_REPORT)
                procs.append((name, h.spawn(command, env, None if env is h.env else name)))
        return procs

    def finish(procs):
        for name, proc in procs:
            status, out, err = proc.finish()
            expected = 1 if name == HOST.upper() else 0
            expect(status == expected, f"{name}: exit status {status}, expected {expected}; "
                   f"output {out!r}, standard error {err!r}")
            expect(not err, f"{name}: standard error {err!r}")
            expect(f'"computer":"{name}"' in out, f"{name}: {out!r}")

    def fleet_report():
        finish(write(20 // len(writers)))
        if len(writers) == 1:  # x86: the other computer by hand
            with report.open("ab") as out:
                out.write(f"PC-02,2026-12-14T08:00:00Z,{h.version},other-release,false,E,L,,\r\n".encode())
        rows = report_rows(report)
        expect(len(rows) >= 20, f"{len(rows)} rows")
        # By hand: a lower-case name with a path holding <script>, a dotted
        # name, a computer impacted earlier, one not in the list, a foreign
        # row and a torn last line.
        with report.open("ab") as out:
            out.write(
                ("pc-03,2026-12-14T08:00:00Z,1.2.0,cd-release,true,E,"
                 "\"C:\\<script>alert(1)</script>\\insttype.lyt\",\"wcaivnl\tCD\",\r\n"
                 "pc-04.corp.example,2026-12-14T09:00:00Z,1.2.0,not-performed,,E,L,,\"5: Access is denied.\"\r\n"
                 "PC-05,2026-12-10T08:00:00Z,1.2.0,cd-release,true,E,L,x,\r\n"
                 "hello,world\r\n"
                 "pc-05,2026-12-11T08:00:00Z,1.2.0,other-release,false,E,L,,\r\n"
                 "PC-99,2026-12-11T08:00:00Z,1.2.0,no-installation-record,false,,,,\r\n"
                 "PC-06,2026-12-15T08:00:00Z,1.2.0,cd-rel").encode())
        (h.share / "list.txt").write_bytes(
            "\ufeffPC-01\r\npc-02\r\nPC-03.corp.example\r\n  PC-04  \r\nPC-05\r\nPC-07\r\nPC-01\r\n"
            .encode("utf-16-le"))
        expect(not (h.share / "fleet.html").exists(), "a page already")

    fleet = f"20 processes on {', '.join(n for n, _ in writers)} write the report"
    h.case(fleet, fleet_report)
    written = {}

    def first_report():
        """The report as the first case left it, and its lines after the
        header (the last one torn). Read by the first case that needs it,
        which comes before any case that appends to it."""
        if not written:
            data = report.read_bytes()
            written.update(data=data, rows=len(data.split(b"\n")) - 1)
        return written["data"], written["rows"]

    state = {}

    def as_text():
        _, total_rows = first_report()
        status, out, err = h.run("--summary", SHARE_REPORT, "--expect", "\\\\fileserver\\reports\\list.txt")
        expect(status == 1, f"exit status {status}: {err}")
        expect(not err, f"standard error: {err}")
        for line in ("IMPACTED: 2 computers have Basic Edition CD1 2008 Release 1 installed now and 1 had it earlier.",
                     "Report:      " + SHARE_REPORT,
                     "Computers:   6, from",
                     "  PC-03  2026-12-14T08:00:00Z  2026-12-14T08:00:00Z  C:\\<script>alert(1)</script>\\insttype.lyt  wcaivnl\tCD\r\n",
                     "  PC-05  2026-12-10T08:00:00Z  2026-12-10T08:00:00Z  other-release  "
                     "2026-12-11T08:00:00Z (other-release)\r\n",
                     "  date          reported   impacted   not performed\r\n",
                     "  PC-04  2026-12-14T09:00:00Z  5: Access is denied.\r\n",
                     "Missing (expected, never reported):\r\n  PC-07\r\n",
                     "Unexpected (reported, not in the expected list):\r\n  PC-99\r\n",
                     f"  line {total_rows - 2}: wrong number of fields\r\n",
                     f"  line {total_rows + 1}: last line cut short\r\n"):
            expect(line in out, f"no {line!r} in:\n{out}")
        # The day table ends with the summary's own day: the whole fleet.
        today = out.split("Summarised:  ", 1)[1][:10]
        expect(out.endswith(f"  {today}           6          2               1\r\n"), f"days:\n{out}")

    def as_json_and_page():
        report_bytes, total_rows = first_report()
        status, out, err = h.run("/summary:" + SHARE_REPORT, "--expect", "\\\\fileserver\\reports\\list.txt",
                                 "--json", "--html", SHARE_PAGE, "--csv", SHARE_CSV)
        expect(status == 1 and not err, f"exit status {status}: {err}")
        summary = parse_json(out, KEYS, err)
        state["summary"] = summary
        expect(summary["report"] == SHARE_REPORT, summary["report"])
        expect(summary["rows"] == total_rows, f"rows {summary['rows']}, expected {total_rows}")
        expect(summary["unreadableRows"] == 2 and summary["computers"] == 6, out)
        expect(summary["counts"] == {"cd-release": 2, "other-release": 2, "no-installation-record": 1,
                                     "not-performed": 1}, summary["counts"])
        expect([i["computer"] for i in summary["impacted"]] == ["PC-01", "PC-03"], summary["impacted"])
        expect(summary["impacted"][1]["since"] == "2026-12-14T08:00:00Z", summary["impacted"][1])
        first_cd = [row[1] for row in report_rows_of(HOST.upper()) if row[3] == "cd-release"][0]
        expect(summary["impacted"][0]["since"] == first_cd, summary["impacted"][0])
        expect(summary["impacted"][0]["layoutFile"] == h.env["SAMPLE_LAYOUT"], summary["impacted"][0])
        expect(summary["impacted"][0]["matchedLine"] == "wcaivnl\tCD", summary["impacted"][0])
        expect(summary["impactedEarlier"] == [{"computer": "PC-05", "time": "2026-12-10T08:00:00Z",
                                               "since": "2026-12-10T08:00:00Z",
                                               "answer": "other-release",
                                               "end": {"time": "2026-12-11T08:00:00Z",
                                                       "answer": "other-release",
                                                       "recordRead": "2026-12-11T08:00:00Z"}}],
               summary["impactedEarlier"])
        expect(summary["recordGone"] == [], summary["recordGone"])
        expect(summary["notPerformed"] == [{"computer": "PC-04", "time": "2026-12-14T09:00:00Z",
                                            "error": "5: Access is denied."}], summary["notPerformed"])
        expect(summary["missing"] == ["PC-07"] and summary["unexpected"] == ["PC-99"], out)
        expect(summary["reports"] == 1 and summary["unreadableFiles"] == [], out)
        expect(summary["unreadable"] == [
            {"file": SHARE_REPORT, "line": total_rows - 2, "reason": "wrong number of fields"},
            {"file": SHARE_REPORT, "line": total_rows + 1, "reason": "last line cut short"}],
            summary["unreadable"])
        expect(summary["exitCode"] == 1, out)
        check_days(summary)
        check_csv(summary)
        expect(report.read_bytes() == report_bytes, "the report changed")
        expect(page.read_bytes().startswith(b"<!DOCTYPE html>"), "no page")
        check_page(page, summary, h.work / "page.png")

    def report_rows_of(name):
        return [row for row in hand_rows(report) if len(row) > 3 and row[0] == name]

    def check_days(summary):
        """Every day from the first hand-written row's to today's, each
        computer by its last row of the day: the 10th is PC-05's alone."""
        days = summary["days"]
        today = datetime.strptime(summary["time"][:10], "%Y-%m-%d").date()
        dates = [(date(2026, 12, 10) + timedelta(days=n)).isoformat()
                 for n in range((today - date(2026, 12, 10)).days + 1)]
        expect([day["date"] for day in days] == dates, f"days {[d['date'] for d in days]}")
        expect(days[0] == {"date": "2026-12-10", "computers": 1,
                           "counts": {"cd-release": 1, "other-release": 0,
                                      "no-installation-record": 0, "not-performed": 0}}, days[0])
        for day in days:
            expect(sum(day["counts"].values()) == day["computers"], day)
        expect(days[-1]["computers"] == 6 and days[-1]["counts"] == summary["counts"], days[-1])

    def check_csv(summary):
        """One line a computer, read back by Python's csv."""
        lines = read_csv(h.share / "computers.csv", CSV_HEADER)
        expect([line[0] for line in lines] ==
               ["PC-01", "PC-02", "PC-03", "PC-04", "PC-05", "PC-07", "PC-99"], lines)
        by_name = {line[0]: line for line in lines}
        expect([by_name[n][1] for n in sorted(by_name)] ==
               ["impacted", "clear", "impacted", "not-performed", "impacted-earlier", "missing",
                "clear"], lines)
        expect(by_name["PC-03"] == ["PC-03", "impacted", "cd-release", "2026-12-14T08:00:00Z", "1",
                                    "2026-12-14T08:00:00Z", "2026-12-14T08:00:00Z",
                                    "C:\\<script>alert(1)</script>\\insttype.lyt", "wcaivnl\tCD", "",
                                    "yes", ""], by_name["PC-03"])
        expect(by_name["PC-05"][2:7] == ["other-release", "2026-12-11T08:00:00Z", "2",
                                         "2026-12-10T08:00:00Z", "2026-12-10T08:00:00Z"],
               by_name["PC-05"])
        expect(by_name["PC-05"][-1] == "2026-12-11T08:00:00Z", by_name["PC-05"])
        expect(by_name["PC-07"] == ["PC-07", "missing"] + [""] * 8 + ["yes", ""], by_name["PC-07"])
        expect(by_name["PC-99"][-2] == "no", by_name["PC-99"])
        expect(by_name["PC-01"][4] == str(len(report_rows_of(HOST.upper()))), by_name["PC-01"])
        expect(summary["computers"] + len(summary["missing"]) == len(lines), "a line a computer")

    h.case("summary as text, with a UTF-16 list", as_text, after=[fleet])
    as_json = "summary as JSON, a page read in Chromium and a CSV read by Python"
    h.case(as_json, as_json_and_page, after=[fleet])

    def while_writers_append():
        _, total_rows = first_report()
        procs = write(10 // len(writers))
        seen = []
        while any(proc.running() for _, proc in procs) or len(seen) < 3:
            status, out, err = h.run("--summary", SHARE_REPORT, "--json")
            expect(status == 1 and not err, f"exit status {status}: {err}")
            summary = parse_json(out, KEYS, err)
            # A half-written row would be one more unreadable row.
            expect(summary["unreadableRows"] == 2, f"unreadable: {summary['unreadable']}")
            seen.append(summary["rows"])
        finish(procs)
        expect(seen == sorted(seen), f"rows went back: {seen}")
        after = hand_rows(report)
        expect(len(after) == total_rows + 10, f"{len(after)} rows after the header")
        expect(after[-1][0] in (HOST.upper(), "PC-02"), after[-1])
        print(f"     rows seen by the summaries: {seen}", flush=True)

    h.case("summaries taken while 10 writers append see only whole rows", while_writers_append,
           after=[fleet])

    def held_past_a_minute():
        # Two reports held without sharing: one wait for both, both named,
        # and the summary goes on with what it could read.
        second = h.share / "held.csv"
        shutil.copyfile(report, second)
        before = report.read_bytes()
        holders = [h.hold(SHARE_REPORT), h.hold("\\\\fileserver\\reports\\held.csv")]
        started = time.monotonic()
        status, out, err = h.run("--summary", SHARE_REPORT, "\\\\fileserver\\reports\\held.csv",
                                 "--json")
        waited = time.monotonic() - started
        h.release.touch()
        for holder in holders:
            holder.finish(timeout=60)
        second.unlink()
        expect(status == 2, f"exit status {status}: {err}")
        # One minute for both, not one each; the rest is a loaded qemu-i386.
        expect(60 <= waited < 110, f"gave up after {waited:.0f} s")
        summary = parse_json(out, KEYS, err)
        busy = ("was still in use by others when the summary's wait of 60 seconds was spent; "
                "it was not read.")
        expect(summary["unreadableFiles"] == [
            {"path": SHARE_REPORT, "reason": busy},
            {"path": "\\\\fileserver\\reports\\held.csv", "reason": busy}],
            summary["unreadableFiles"])
        expect(summary["reports"] == 0 and summary["computers"] == 0, summary)
        expect(report.read_bytes() == before, "the report changed")

    h.case("two reports held past a minute cost one minute, both named", held_past_a_minute,
           after=[fleet])

    def refusals():
        status, out, err = h.run("--summary", h.env["SAMPLE_LAYOUT"], "--json")
        expect(status == 3 and "is not a report of this program" in err and out == "", f"{status}: {err}")
        notes = h.share / "notes.html"
        notes.write_bytes(b"<html>the administrator's own notes</html>")
        status, out, err = h.run("--summary", SHARE_REPORT, "--html", "\\\\fileserver\\reports\\notes.html")
        expect(status == 3, f"exit status {status}")
        expect("is not a page written by this program" in err, f"standard error: {err}")
        expect("IMPACTED" in out, "the summary is still printed")
        expect(notes.read_bytes() == b"<html>the administrator's own notes</html>", "the notes changed")
        status, out, err = h.run("--summary", SHARE_REPORT, "--html", SHARE_REPORT)
        expect(status == 3 and "is also the report" in err, f"{status}: {err}")
        status, out, err = h.run("--summary", "C:\\no such folder\\cd.csv")
        expect(status == 3 and "could not be opened" in err, f"{status}: {err}")
        status, out, err = h.run("--html", "x.html")
        expect(status == 4 and "option '--html' needs '--summary'" in err, f"{status}: {err}")
        status, out, err = h.run("--summary", SHARE_REPORT, "--csv",
                                 "\\\\fileserver\\reports\\notes.html")
        expect(status == 3 and "is not a CSV written by this program" in err, f"{status}: {err}")
        expect("IMPACTED" in out, "the summary is still printed")
        expect(notes.read_bytes() == b"<html>the administrator's own notes</html>", "the notes changed")
        before = report.read_bytes()
        status, out, err = h.run("--summary", SHARE_REPORT, "--csv", SHARE_REPORT)
        expect(status == 3 and "is also the report" in err, f"{status}: {err}")
        expect(report.read_bytes() == before, "the report changed")
        status, out, err = h.run("--csv", "x.csv")
        expect(status == 4 and "option '--csv' needs '--summary'" in err, f"{status}: {err}")
        files = sorted(path.name for path in h.share.iterdir())
        expect(files == ["cd.csv", "computers.csv", "fleet.html", "list.txt", "notes.html"],
               f"the share holds {files}")

    # The share is to hold what the summary as JSON wrote there, and no more.
    h.case("a foreign report, a page over a foreign file and usage errors are refused", refusals,
           after=[as_json])


    def blocks_read_whole():
        # Whole rows of the report, again and again, past three blocks of the
        # program's reading.
        report_bytes, _ = first_report()
        whole = report_bytes.split(b"\r\n", 1)[1].rsplit(b"\r\n", 1)[0] + b"\r\n"
        copies = 3 * (1 << 20) // len(whole) + 2
        big = h.share / "big.csv"
        big.write_bytes(report_bytes.split(b"\r\n", 1)[0] + b"\r\n" + whole * copies)
        status, out, err = h.run("--summary", SHARE_BIG, "--json")
        seconds = h.seconds
        expect(status == 1 and not err, f"exit status {status}: {err}")
        summary = parse_json(out, KEYS, err)
        expect(summary["rows"] == copies * whole.count(b"\r\n"), f"{summary['rows']} rows")
        # No handle is left behind: the process ends at once, and the report
        # may be deleted the moment it has.
        expect(seconds < 60, f"the summary took {seconds:.0f} s")
        proc = h.spawn(["wine", "cmd", "/c", "del", SHARE_BIG], h.env)
        status, out, err = proc.finish()
        expect(status == 0 and not big.exists(), f"not deleted: {status} {out!r} {err!r}")
        print(f"     {copies * len(whole) >> 10} KiB summarised in {seconds:.1f} s", flush=True)

    h.case("a report of several blocks is read whole, and nothing is left open", blocks_read_whole,
           after=[fleet])


    def rights_named():
        # Wine shows a file's rights as its mode bits: a world-writable
        # report reads back as one Everyone may write and delete.
        folder = h.share / "rights"
        folder.mkdir()
        head = b"\xef\xbb\xbf" + HEADER.encode() + b"\r\n"
        for name, mode in (("PC-01", 0o644), ("PC-02", 0o666)):
            path = folder / f"{name}.csv"
            path.write_bytes(head + f"{name},2026-12-10T08:00:00Z,{h.version},other-release,false,,,,"
                             "\r\n".encode())
            path.chmod(mode)
        share_folder = "\\\\fileserver\\reports\\rights"
        page = "\\\\fileserver\\reports\\rights.html"
        status, out, err = h.run("--summary", share_folder, "--json")
        summary = parse_json(out, KEYS, err)
        expect(status == 2 and summary["exitCode"] == 2, f"exit status {status}: {err}")
        expected = [{"path": share_folder + "\\PC-02.csv", "accounts": ["Everyone"], "error": None}]
        expect(summary["rights"] == expected, f"rights: {summary['rights']}")
        expect(summary["computers"] == 2 and summary["unreadableFiles"] == [],
               f"counted: {summary['computers']}, unreadable files {summary['unreadableFiles']}")
        status, out, err = h.run("--summary", share_folder, "--html", page)
        expect(status == 2 and not err, f"exit status {status}: {err}")
        line = f"  {share_folder}\\PC-02.csv: Everyone may overwrite, delete or take it over.\r\n"
        expect(line in out and "PC-01.csv:" not in out, f"the text: {out}")
        html = (h.share / "rights.html").read_text(encoding="utf-8")
        expect("<td>Everyone may overwrite, delete or take it over.</td>" in html
               and "rights\\PC-02.csv</td>" in html and "rights\\PC-01.csv" not in html,
               "the page does not name the file Everyone may change, or names the sound one")
        # Only its owner may write it again: nothing to say.
        (folder / "PC-02.csv").chmod(0o644)
        status, out, err = h.run("--summary", share_folder, "--json")
        summary = parse_json(out, KEYS, err)
        expect(status == 0 and summary["rights"] == [], f"exit status {status}: {summary['rights']}")

    h.case("a report Everyone may change is named in every form, and only that one", rights_named)


    def new_report():
        # A period as kestrum-new-period.ps1 leaves it on the file server's
        # drive D: (the report and the computers' folder archived, new ones
        # made), then README.txt's summary of it, as written: each part is
        # named, so the archived report is read as a shared report, never as
        # the own file of a computer named "cd-check".
        report_bytes, _ = first_report()
        drive = h.work / "server-d"
        old = report_bytes[:report_bytes.rindex(b"\r\n") + 2]  # without the torn last line
        period = drive / "Archive" / "2026-12"
        for folder in (period / "computers", period / "refused", drive / "Archive" / "computers",
                       drive / "Archive" / "refused"):
            folder.mkdir(parents=True)
        (period / "cd-check.csv").write_bytes(old)
        (drive / "Reports" / "computers").mkdir(parents=True)
        fresh = drive / "Reports" / "cd-check.csv"
        fresh.write_bytes(b"")
        server = h.prefix / "dosdevices" / "unc" / "server"
        server.mkdir(exist_ok=True)
        (server / "reports").symlink_to(drive / "Reports")
        (server / "archive").symlink_to(drive / "Archive")
        status, out, err = h.run("--report", "\\\\server\\reports\\cd-check.csv")
        expect(status == 1 and not err, f"exit status {status}: {err}")
        expect(len(report_rows(fresh)) == 1, "no row in the new report")
        command = readme_block(h.readme(), "those that do:")
        words = command.replace("^\r\n", " ").split()
        expect(words[:2] == ["kestrum-cli.exe", "--summary"] and len(words) == 9, command)
        status, out, err = h.run(*words[1:], "--json")
        summary = parse_json(out, KEYS, err)
        expect(status == 1 and summary["reports"] == 2, f"exit status {status}: {out}")
        expect(summary["rows"] == old.count(b"\n") - 1 + 1, f"rows: {summary['rows']}")
        named = {i["computer"] for key in ("impacted", "impactedEarlier", "notPerformed")
                 for i in summary[key]}
        expect("CD-CHECK" not in named and not summary["unreadableFiles"], out)
        latest = [i for i in summary["impacted"] if i["computer"] == HOST.upper()]
        expect(latest and latest[0]["time"] == report_rows(fresh)[0][1], f"impacted: {latest}")

    h.case("README.txt's summary of an archived period and the new reports, as written",
           new_report, after=[fleet])


    def alternating_rows():
        # A computer whose answer changes on every row: its summary's memory
        # is bounded by computers and days, not rows (a computer's changes of
        # a day are one record), so four times the rows take no more.
        path = h.share / "alternating.csv"

        def moment(first, row):
            return f"{first + timedelta(seconds=row):%Y-%m-%dT%H:%M:%SZ}"

        other = {"cd-release": 0, "other-release": 1, "no-installation-record": 0,
                 "not-performed": 0}
        peaks = []
        try:
            for rows in (ALTERNATING_ROWS, 4 * ALTERNATING_ROWS):
                first = write_alternating(path, rows)
                status, out, err, peak = run_for_peak(h, "--summary", SHARE_ALTERNATING, "--json")
                # A 32-bit process may be killed as it ends, its answer whole
                # (see the harness's command).
                expect(status == 1 or (h.arch == "x86" and status == -9),
                       f"{rows} rows: exit status {status}: {err}")
                expect(not err, f"{rows} rows: standard error {err!r}")
                try:
                    summary = json.loads(out)
                except ValueError as error:
                    raise AssertionError(f"{rows} rows: not JSON ({error}): {out[:1000]!r}")
                expect(summary["exitCode"] == 1 and summary["rows"] == rows
                       and summary["computers"] == 1 and summary["impacted"] == []
                       and summary["counts"] == other, f"{rows} rows: {out[:1000]}")
                # Its last cd-release row is the one before the last; the
                # last, a second later, read the record without it.
                last = moment(first, rows - 1)
                expect(summary["impactedEarlier"] == [
                    {"computer": "PC-00001", "time": moment(first, rows - 2),
                     "since": moment(first, 0), "answer": "other-release",
                     "end": {"time": last, "answer": "other-release", "recordRead": last}}],
                    f"{rows} rows: {summary['impactedEarlier']}")
                # Every day ends on other-release.
                days = summary["days"]
                expect(days and days[0]["date"] == f"{first:%Y-%m-%d}"
                       and all(day["computers"] == 1 and day["counts"] == other for day in days),
                       f"{rows} rows: days {days}")
                peaks.append(peak)
        finally:
            path.unlink(missing_ok=True)
        print(f"     peak resident size: {peaks[0]} KiB of {ALTERNATING_ROWS} rows, {peaks[1]} KiB "
              f"of {4 * ALTERNATING_ROWS}", flush=True)
        expect(peaks[1] - peaks[0] < 8 * 1024,
               f"{3 * ALTERNATING_ROWS} rows more took {peaks[1] - peaks[0]} KiB more")

    h.case("alternating rows: four times the rows, the same memory", alternating_rows)

    def agents_exports():
        """The device's own lines, in every form the agents' tools write,
        summarise to the same answer as the rows of its history file: a
        device impacted earlier, one that printed its line, one pending, one
        whose line the agent cut."""
        sys.path.insert(0, str(ROOT / "scripts" / "lib"))
        import agent_exports
        from pathlib import Path

        # PC-03, a computer of its own: the CD release, then another release.
        env = pc03["env"]
        prefix = Path(env["WINEPREFIX"])
        history = "C:\\kestrum\\history\\"
        h.unix_path(history, prefix).mkdir(parents=True)

        def device(*args):
            return h.spawn(h.command(*args), env, "PC-03").finish()

        status, out, err = device("--report", history, "--agent-line")
        expect(status == 1 and not err, f"the CD release: exit status {status}: {err}")
        first = out.rstrip("\r\n").split("\r\n")[-1]
        time.sleep(1.1)  # only a row of a later second shows the record read
        layout = h.unix_path(h.env["SAMPLE_LAYOUT"], prefix)
        layout.unlink()
        layout.write_bytes(b"wfedivnl\tWEB\r\nwcaivnl\tWEB\r\n")
        status, out, err = device("--json", "--report", history, "--agent-line")
        expect(status == 0 and not err, f"another release: exit status {status}: {err}")
        expect(out.count("\r\n") == 2 and out.endswith("\r\n"), f"not two lines: {out!r}")
        line = out.rstrip("\r\n").split("\r\n")[-1]
        expect(line.startswith("kestrum-agent-line,1,PC-03,") and line.endswith(",end")
               and len(line.encode()) <= 2048, f"the line: {line!r}")

        # The rows the lines were made from, as a computer's own file.
        rows = h.share / "agents-rows"
        rows.mkdir()
        shutil.copy(h.unix_path(history + "PC-03.csv", prefix), rows / "PC-03.csv")
        status, out, err = h.run("--summary", "\\\\fileserver\\reports\\agents-rows\\", "--json")
        expected = parse_json(out, KEYS, err)
        expect(status == 1 and len(expected["impactedEarlier"]) == 1,
               f"the rows: exit status {status}: {expected['impactedEarlier']}")
        earlier = expected["impactedEarlier"]
        expect(earlier[0]["end"]["recordRead"] is not None, f"no end: {earlier}")

        now = "2026-12-20T08:00:00Z"
        cut = line[:-10]
        devices = [{"device": "pc-03.corp.example", "output": line, "state": "success", "time": now},
                   {"device": "PC-04", "output": line, "state": "success", "time": now},
                   {"device": "PC-05", "output": "", "state": "pending", "time": now},
                   {"device": "PC-06", "output": cut, "state": "success", "time": now}]
        folder = h.share / "agents"
        agent_exports.write_forms(folder, devices)
        for number, page in enumerate(agent_exports.graph_pages(devices, 2)):
            (folder / f"page-{number}.json").write_bytes(page)
        forms = [[f"\\\\fileserver\\reports\\agents\\{form}"] for form in agent_exports.FORMS]
        forms.append(["\\\\fileserver\\reports\\agents\\page-*.json"])
        for paths in forms:
            status, out, err = h.run("--summary", *paths, "--json")
            summary = parse_json(out, KEYS, err)
            expect(status == 1, f"{paths}: exit status {status}: {err}")
            expect(summary["impactedEarlier"] == earlier,
                   f"{paths}: {summary['impactedEarlier']}, from the rows {earlier}")
            reasons = [row["reason"] for row in summary["unreadable"]]
            expect(len(reasons) == 2 and reasons[0] == "device PC-04 printed PC-03's line"
                   and "PC-06" in reasons[1], f"{paths}: unreadable {reasons}")
            answered = [(d["computer"], d["state"]) for d in summary["notAnswered"]]
            expect([name for name, _ in answered] == ["PC-04", "PC-05", "PC-06"]
                   and answered[1][1] in ("pending", "Pending", "exit 0"), f"{paths}: {answered}")
            expect(summary["rights"] == [] and summary["computers"] == 1,
                   f"{paths}: rights {summary['rights']}, computers {summary['computers']}")

        # A month of exports: the first day's line, impacted, and the last's.
        devices[0]["output"] = first
        (folder / "day-1.json").write_bytes(agent_exports.graph_ps7(devices[:1]))
        devices[0]["output"] = line
        (folder / "day-2.json").write_bytes(agent_exports.graph_ps51(devices[:1]))
        status, out, err = h.run("--summary", "\\\\fileserver\\reports\\agents\\day-*.json",
                                 "--json")
        summary = parse_json(out, KEYS, err)
        expect(status == 1 and summary["impactedEarlier"] == earlier
               and summary["notAnswered"] == [], f"two days: {summary['impactedEarlier']}")

    pc03 = {}

    def pc03_computer():
        pc03["env"] = h.computer("PC-03", h.unix_path(h.env["SAMPLE_LAYOUT"]).read_bytes())

    h.case("the agents' exports of the device's lines give the answer of its rows",
           agents_exports, arrange=pc03_computer)
