"""The console program's check of a computer, end to end: each answer as text
and as JSON, its exit status and an empty standard error; a double-byte folder
at code page 932; a report held open by another process, let go in time and
not; a foreign file and a missing folder refused; usage errors; many
processes on several computers appending to one report on a share; the
start-up script and the end-of-incident script as a zip ships them, run by
Wine's cmd: for each exit status and a program that appears late, running
only its fresh copy from a folder for SYSTEM and Administrators alone, and
only when its SHA-256 is the one stamped in the script (never one planted in
%TEMP%, nor an older copy, nor anything when the copy, the hash or the output
fails, nor anything while REPORT is not set), one run at a time, giving up on
a program never reachable; and the line a management agent keeps, last, with
the device's history across a change of release, and at its bound."""
import csv
import re
import shutil
import subprocess
import time

from pathlib import Path

from console_harness import HEADER, HOST, ROOT, TIME, StartupScript, expect, parse_json, report_rows

KEYS = ["tool", "version", "computer", "time", "answer", "impacted", "exitCode", "enginePath",
        "layoutFile", "matchedLine", "error"]
HERE = HOST.upper()
SHARE_REPORT = "\\\\fileserver\\reports\\cd.csv"
# The agent line's fields between its tag and format and its last, "end".
AGENT_FIELDS = ["computer", "time", "version", "answer", "exit", "runs", "first_cd", "last_cd",
                "end_time", "end_answer", "record_read", "gone_since", "layout_file",
                "matched_line", "error", "history"]
# A line of Wine's relay trace: the program opening the held report.
HELD_OPEN = re.compile(r"Call KERNEL32\.CreateFileW\(.*held\.csv")


def run_cases(h):
    engine, layout = h.env["SAMPLE_ENGINE"], h.env["SAMPLE_LAYOUT"]
    common = {"tool": "kestrum", "version": h.version, "computer": HERE, "enginePath": engine,
              "layoutFile": layout}
    reports = h.unix_path("C:\\reports")
    reports.mkdir(parents=True)

    def check(args, status, env=None):
        """Runs the program: its exit status must be STATUS; its output and
        error as text."""
        actual, out, err = h.run(*args, env=env)
        expect(actual == status, f"exit status {actual}, expected {status}; standard error: {err}")
        return out, err

    def quiet(err):
        expect(err == "", f"standard error: {err}")

    def has(text, part, where="output"):
        expect(part in text, f"no {part!r} in the {where}:\n{text}")

    def json_of(out, err, **fields):
        value = parse_json(out, KEYS, err)
        for key, expected in fields.items():
            expect(value[key] == expected, f"{key}: {value[key]!r}, expected {expected!r}")
        return value

    # --- The four answers, as text and as JSON ---------------------------------
    def answers(kind, label, text_status, verdict, json_flag, fields, text_extra=None):
        def text():
            out, err = check([], text_status)
            quiet(err)
            has(out, verdict)
            if text_extra:
                has(out, text_extra)

        def as_json():
            out, err = check([json_flag], text_status)
            quiet(err)
            json_of(out, err, **common, **fields)
        h.install(kind)
        h.case(f"{label}, text", text)
        h.case(f"{label}, JSON ({json_flag})", as_json)

    answers("cd", "CD release", 1, "IMPACTED: Basic Edition CD1 2008 Release 1 was installed.", "--json",
            {"answer": "cd-release", "impacted": True, "exitCode": 1,
             "matchedLine": "wcaivnl\tCD", "error": None},
            text_extra="Matched line: wcaivnl\tCD")
    answers("other", "other release", 0, "Not impacted: Basic Edition CD1 2008 Release 1 was not installed.",
            "/JSON", {"answer": "other-release", "impacted": False, "exitCode": 0,
                      "matchedLine": None, "error": None})
    answers("none", "no installation record", 0, "Not impacted: no installation record", "--json",
            {"answer": "no-installation-record", "impacted": False, "exitCode": 0,
             "error": None})

    # A folder where the layout file should be: every open fails for a minute.
    h.install("none")
    h.layout.mkdir()
    failed = reports / "failed.csv"

    def not_performed():
        out, err = check(["--json", "--report", "C:\\reports\\failed.csv"], 2)
        quiet(err)
        value = json_of(out, err, **common, answer="not-performed", impacted=None, exitCode=2,
                        matchedLine=None)
        error = value["error"]
        expect(isinstance(error, dict) and list(error) == ["code", "message"] and
               error["code"] == 5 and error["message"], f"error: {error}")
        expect(h.seconds >= 60, f"gave up after {h.seconds:.0f} s")
        rows = report_rows(failed)
        expect(len(rows) == 1, f"rows: {rows}")
        row = rows[0]
        expect(row[:1] == [HERE] and TIME.fullmatch(row[1]) and
               row[2:8] == [h.version, "not-performed", "", engine, layout, ""] and
               row[8].startswith("5: "), f"row: {row}")

    h.case("test not performed, JSON and a report row", not_performed, report=failed)
    h.layout.rmdir()

    # --- Text outside ASCII ----------------------------------------------------
    # A product installed in a folder with double-byte characters, one of whose
    # second bytes at code page 932 has a backslash's value. Wine maps file names
    # through the C library's locale, which must exist (localedef).
    locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if any(re.fullmatch(r"ja_JP\.utf-?8", name, re.I) for name in locales):
        folder = "C:\\日本表"
        japanese = {"LC_ALL": "ja_JP.UTF-8"}
        (h.unix_path(folder) / "Engine").mkdir(parents=True)
        (h.unix_path(folder) / "insttype.lyt").write_bytes(b"wcaivnl\tCD\r\n")
        key = "HKLM\\Software\\Wow6432Node\\Oxbrenn\\Varnelle Basic Edition 2008\\Engine"
        subprocess.run(["wine", "reg", "add", key, "/v", "Path", "/t", "REG_SZ", "/d",
                        folder + "\\Engine\\", "/f"], env=dict(h.env, **japanese), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ja_report = reports / "ja.csv"

        def double_byte_json():
            out, err = check(["--json", "--report", "C:\\reports\\ja.csv"], 1, japanese)
            quiet(err)
            json_of(out, err, enginePath=folder + "\\Engine\\",
                    layoutFile=folder + "\\insttype.lyt")
            rows = report_rows(ja_report)
            expect(len(rows) == 1 and rows[0][5:7] == [folder + "\\Engine\\",
                                                        folder + "\\insttype.lyt"], f"rows: {rows}")

        def double_byte_text():
            out, err = check([], 1, japanese)
            has(out, "Engine path:  " + folder + "\\Engine\\")

        h.case("code page 932: a double-byte folder, JSON and report", double_byte_json,
               report=ja_report)
        h.case("code page 932: text through a pipe is UTF-8", double_byte_text)
        subprocess.run(["rm", "-rf", str(h.unix_path(folder))], check=True)
    else:
        h.failures += 1
        print("FAIL code page 932: the locale ja_JP.UTF-8 is missing: "
              "localedef -i ja_JP -f UTF-8 ja_JP.UTF-8", flush=True)

    # --- A registry value that a spreadsheet would run -------------------------
    # Whoever administers one computer chooses its registry: its report cells
    # are written as text, while the JSON gives the value as it is.
    formula = "=SUM(1+2)\\Engine\\"
    key = "HKLM\\Software\\Wow6432Node\\Oxbrenn\\Varnelle Basic Edition 2008\\Engine"
    subprocess.run(["wine", "reg", "add", key, "/v", "Path", "/t", "REG_SZ", "/d", formula, "/f"],
                   env=h.env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    formula_report = reports / "formula.csv"

    def formula_cells():
        out, err = check(["--json", "--report", "C:\\reports\\formula.csv"], 0)
        quiet(err)
        value = json_of(out, err, enginePath=formula, answer="no-installation-record")
        cells = [line for line in formula_report.read_bytes().decode("utf-8-sig").split("\r\n")[1:]
                 if line]
        expect(len(cells) == 1 and ",'=SUM(1+2)\\Engine\\," in cells[0],
               f"the row as written: {cells}")
        expect(report_rows(formula_report)[0][5] == "'" + formula, "the cell as Excel reads it")
        expect(not value["layoutFile"].startswith(("=", "'")), value["layoutFile"])

    h.case("an engine path that a spreadsheet would run is written as text", formula_cells,
           report=formula_report)

    # --- Refusals ----------------------------------------------------------------
    h.install("cd")

    def layout_as_report():
        out, err = check(["--report", layout], 3)
        has(err, "is not a report of this program", "standard error")
        has(out, "IMPACTED")

    def missing_folder():
        out, err = check(["--json", "--report", "C:\\no such folder\\cd.csv"], 3)
        has(err, "could not be opened", "standard error")
        json_of(out, err, answer="cd-release", exitCode=3)
        expect(not h.unix_path("C:\\no such folder").exists(), "the folder was created")

    def unknown_option():
        out, err = check(["--json", "--frobnicate"], 4)
        has(err, "kestrum-cli: unknown option '--frobnicate'", "standard error")
        has(err, "Usage: kestrum-cli", "standard error")
        expect(out == "", f"output: {out}")

    def report_without_file():
        out, err = check(["--report"], 4)
        has(err, "kestrum-cli: option '--report' needs a file name", "standard error")

    h.case("the layout file given as the report", layout_as_report)
    h.case("a report in a missing folder", missing_folder)
    h.case("an unknown option", unknown_option)
    h.case("a report option without its file", report_without_file)

    # --- A report held open by another program ---------------------------------
    # The report is held open without sharing by another process; it is let go
    # once the program has tried twice to open it (as its relay trace shows),
    # or only when the program has ended.
    held = reports / "held.csv"
    held.write_bytes(("\ufeff" + HEADER + "\r\n").encode())

    def held_run(let_go):
        """The program's status, output, error without the trace, and the
        number of its attempts to open the report."""
        holder = h.hold("C:\\reports\\held.csv")
        started = time.monotonic()
        program = h.spawn(h.command("--json", "--report", "C:\\reports\\held.csv"),
                          dict(h.env, WINEDEBUG="-all,+relay"))
        if let_go:
            for _ in range(1200):
                trace = program.err.read_bytes().decode("utf-8", "replace")
                if len(HELD_OPEN.findall(trace)) >= 2 or not program.running():
                    break
                time.sleep(0.1)
            h.release.touch()
        status, out, err = program.finish()
        h.seconds = time.monotonic() - started
        h.release.touch()
        holder.finish(timeout=60)
        attempts = len(HELD_OPEN.findall(err))
        # What is left on standard error besides the trace is the program's own.
        own = "".join(line for line in err.splitlines(keepends=True)
                      if not re.match(r"[0-9a-f]{4,}:", line))
        return status, out, own, attempts

    def held_then_let_go():
        status, out, err, attempts = held_run(True)
        expect(status == 1, f"exit status {status}; standard error: {err}")
        quiet(err)
        json_of(out, err, answer="cd-release", exitCode=1)
        expect(attempts >= 2, f"{attempts} attempts to open the report")
        rows = report_rows(held)
        expect(len(rows) == 1, f"rows: {rows}")

    def held_past_a_minute():
        before = held.read_bytes()
        status, out, err, _ = held_run(False)
        expect(status == 3, f"exit status {status}; standard error: {err}")
        has(err, "stayed in use by another program for 60 seconds", "standard error")
        json_of(out, err, answer="cd-release", exitCode=3)
        expect(h.seconds >= 60, f"gave up after {h.seconds:.0f} s")
        expect(held.read_bytes() == before, "the held report changed")

    h.case("a held report is waited for, then written", held_then_let_go, report=held)
    h.case("a report held past a minute is given up", held_past_a_minute, report=held)

    # --- Many computers, one report on a share -----------------------------------
    # Share modes do not cross Wine's prefixes, byte-range locks do, as between
    # the clients of a file server. 32-bit processes of several prefixes
    # contending for one lock are killed under qemu-i386 for a reason outside
    # the program, so the x86 build is run on one computer.
    computers = [(HERE, None)]
    if h.arch == "x64":
        computers.append(("PC-02", h.computer("PC-02", h.layout.read_bytes())))
    each = 20 // len(computers)

    def share():
        procs = []
        for _ in range(each):
            for name, env in computers:
                command = h.command("--json", "--report", SHARE_REPORT)
                procs.append((name, h.spawn(command, env or h.env, name if env else None)))
        for name, proc in procs:
            status, out, err = proc.finish()
            expect(status == 1, f"{name}: exit status {status}; standard error: {err}")
            quiet(err)
            json_of(out, err, computer=name)
        rows = report_rows(h.share / "cd.csv")
        expect(len(rows) == 20, f"{len(rows)} rows, by computer: "
               f"{sorted((n, sum(r[0] == n for r in rows)) for n in {r[0] for r in rows})}")
        for name, _ in computers:
            complete = [row for row in rows if row[0] == name and TIME.fullmatch(row[1]) and
                        row[2:] == [h.version, "cd-release", "true", engine, layout,
                                    "wcaivnl\tCD", ""]]
            expect(len(complete) == each,
                   f"{len(complete)} complete rows of {name}; the rows not complete: "
                   f"{[row for row in rows if row[0] == name and row not in complete]}")
        files = sorted(path.name for path in h.share.iterdir())
        expect(files == ["cd.csv"], f"the share holds {files}")

    h.case(f"20 processes on {', '.join(name for name, _ in computers)} append to one report "
           "on a share", share)


    # --- The start-up script, as a zip ships it ---------------------------------
    script = StartupScript(h)
    startup_report = script.reports / "cd-check.csv"
    event = StartupScript.expect_event
    # What the script changes on C:, and no more.
    kestrum = h.unix_path("C:\\Program Files\\Kestrum")
    protected = script.protected
    copy = protected / "kestrum-cli.exe"
    lock = kestrum / "startup.lock"
    # What a run leaves in its folder, and nothing else.
    own_files = ["kestrum-cd-check.err", "kestrum-cd-check.out", "kestrum-cd-check.sha",
                 "kestrum-cli.exe"]

    def rows_now():
        return len(report_rows(startup_report)) if startup_report.exists() else 0

    def ran_nothing(rows):
        """Nothing was run: no row more, no copy of a program left."""
        expect(rows_now() == rows, f"a row was written: {rows_now()} rows, {rows} before")
        expect(not copy.exists(), "a copy of the program was left in the protected folder")

    def startup_impacted():
        event(script.run(1, late=True), "error", 1, "CD check, exit status 1: {'tool':'kestrum'",
              "'answer':'cd-release'", "(no message)")
        rows = report_rows(startup_report)
        expect(len(rows) == 1 and rows[0][0] == HERE and rows[0][3] == "cd-release", f"rows: {rows}")
        expect(copy.read_bytes() == Path(h.cli).read_bytes(), "the copy is not the program")

    def startup_clear():
        # Older Windows print the hash with its byte pairs apart.
        expect(script.run(0, env={"KESTRUM_CERTUTIL_FORM": "spaced"}) == [],
               "an event for a computer that needs nothing")
        expect(len(report_rows(startup_report)) == 2, "no second row")

    def startup_not_performed():
        event(script.run(2), "warning", 2, "'answer':'not-performed'")
        expect(report_rows(startup_report)[-1][3] == "not-performed", "no not-performed row")

    def startup_report_refused(kind, number, answer):
        # Impacted, its row not written: an error with ID 1, which an event
        # filter for errors sees; any other answer stays a warning, ID 3.
        event(script.run(3), kind, number, f"'answer':'{answer}'", "is not a report of this program")
        expect(startup_report.read_bytes() == b"the administrator's own notes\r\n",
               "the notes changed")

    # The script makes its folder itself; a clear computer's row is the
    # report's second.
    impacted = "the start-up script waits for its program, records an impacted computer"
    h.case(impacted, startup_impacted, report=kestrum, arrange=lambda: h.install("cd"))
    h.case("the start-up script records nothing for a clear computer (older certutil's form)",
           startup_clear, report=kestrum, after=[impacted], arrange=lambda: h.install("other"))
    h.install("none")
    h.layout.mkdir()
    h.case("the start-up script records a test not performed", startup_not_performed,
           report=kestrum)
    h.layout.rmdir()
    notes = startup_report.read_bytes() if startup_report.exists() else None
    startup_report.write_bytes(b"the administrator's own notes\r\n")
    h.install("cd")
    h.case("the start-up script records an impacted computer whose row was not written as an "
           "error", lambda: startup_report_refused("error", 1, "cd-release"), report=kestrum)
    h.install("other")
    h.case("the start-up script records another answer whose row was not written",
           lambda: startup_report_refused("warning", 3, "other-release"), report=kestrum)
    startup_report.unlink()
    if notes is not None:
        startup_report.write_bytes(notes)

    # A folder of computers' own reports: REPORT ends in \, which the script
    # must not hand on as an escaped quote; a folder that is missing is not
    # made (exit status 3 from the program).
    (script.reports / "computers").mkdir()

    def startup_to_folder():
        event(script.run(1, REPORT="\\\\server\\reports\\computers\\"), "error", 1,
              "'answer':'cd-release'")
        rows = report_rows(script.reports / "computers" / (HERE + ".csv"))
        expect(len(rows) == 1 and rows[0][3] == "cd-release", f"rows: {rows}")

    def startup_folder_missing():
        event(script.run(3, REPORT="\\\\server\\reports\\no such folder\\"), "warning", 3,
              "'answer':'other-release'", "could not be found")
        expect(not (script.reports / "no such folder").exists(), "the folder was made")

    h.install("cd")
    h.case("the start-up script writes to a computer's own file in a folder", startup_to_folder,
           report=kestrum)
    h.install("other")
    h.case("the start-up script records a report folder that is missing", startup_folder_missing,
           report=kestrum)
    h.install("cd")

    # Run as SYSTEM, the script must run nothing from, and write nothing to, a
    # folder that users can write: SYSTEM's %TEMP% is such a folder.
    # %TEMP% of the prefix's user (Wine keeps it in the profile itself).
    users = h.prefix / "drive_c" / "users"
    temps = list(users.glob("*/Temp")) + list(users.glob("*/AppData/Local/Temp"))
    # The event log's stand-in, planted as a program: were it run, it would
    # record its arguments as one more event.
    planted = h.eventcreate

    def startup_runs_only_its_fresh_copy():
        expect(temps, "no %TEMP% folder found in the prefix")
        for temp in temps:
            for name in ("kestrum-cli.exe", "kestrum-cd-check.exe"):
                shutil.copy(planted, temp / name)
        # An older copy, and what another left in the folder before it was
        # the script's: a file and a folder of files.
        (protected / "left" / "deeper").mkdir(parents=True, exist_ok=True)
        shutil.copy(planted, copy)
        (protected / "planted.cmd").write_bytes(b"@echo planted\r\n")
        (protected / "left" / "deeper" / "planted.txt").write_bytes(b"planted\r\n")
        event(script.run(1), "error", 1, "'answer':'cd-release'")
        expect(copy.read_bytes() == Path(h.cli).read_bytes(),
               "the copy in the protected folder is not the program")
        left = sorted(path.name for path in protected.iterdir())
        expect(left == own_files, f"the folder was not made anew: it holds {left}")
        out = (protected / "kestrum-cd-check.out").read_text()
        expect('"answer":"cd-release"' in out, f"the answer in the protected folder: {out!r}")
        for temp in temps:
            left = sorted(path.name for path in temp.glob("kestrum-c*"))
            expect(left == ["kestrum-cd-check.exe", "kestrum-cli.exe"], f"%TEMP% holds {left}")
        expect(report_rows(startup_report)[-1][3] == "cd-release", "no row written")

    fresh = ("the start-up script runs a fresh copy from a folder it makes anew for SYSTEM and "
             "Administrators alone, never one planted in %TEMP% or left in the folder")
    h.case(fresh, startup_runs_only_its_fresh_copy, report=[kestrum] + temps)

    # It runs nothing when it cannot copy the program (here a folder of its
    # name), when the copy is not the program it was stamped for, when it
    # was never stamped, when REPORT is not set, when its output cannot be
    # written, or when its folder or lock cannot be made anew; the older
    # copy is gone all the same.
    # Another program beside the script: the event log's stand-in, which
    # would record one more event were it run.
    broken = h.work / "a folder named kestrum-cli.exe"
    broken.mkdir()
    source = Path(ROOT / "package" / "scripts" / StartupScript.SCRIPT).read_bytes()
    # REPORT set, so that only the missing stamp stops it.
    unstamped = StartupScript.edited(source.replace(b"\n", b"\r\n"), REPORT=script.report)
    # What a zip holds, REPORT as shipped: not edited.
    as_shipped = (script.shipped / StartupScript.SCRIPT).read_bytes()

    def plant_output_folder():
        # While the script waits for its program, in the folder it made.
        (protected / "kestrum-cd-check.out").mkdir()

    def hold_a_file_in_the_folder():
        protected.mkdir(parents=True)
        (protected / "held.txt").write_bytes(b"")
        holder = h.hold("C:\\Program Files\\Kestrum\\startup\\held.txt")

        def let_go():
            h.release.touch()
            holder.finish()
        return let_go

    def plant_lock_folder():
        lock.mkdir(parents=True)
        return lock.rmdir

    def tidy():
        # What an earlier case left in the folder goes before this one.
        shutil.rmtree(kestrum, ignore_errors=True)

    # LABEL, how the script is run, what is planted before (a function that
    # may give back another, run after the script to undo it), the event's
    # ID and text. An older copy is planted where the script gets as far as
    # its folder and nothing else is planted; a script refused for its stamp
    # or REPORT makes nothing.
    refusals = [
        ("a program that cannot be copied", {"program": broken}, None, 5, "could not be copied"),
        ("a program of other bytes than its stamp", {"program": planted}, None, 6,
         "is not the program this script was made for"),
        ("output that cannot be written", {"meanwhile": plant_output_folder}, None, 5,
         "output could not be written"),
        ("a folder it cannot empty", {}, hold_a_file_in_the_folder, 5,
         "could not be made anew for SYSTEM and Administrators alone"),
        ("a folder in place of its lock file", {}, plant_lock_folder, 5,
         "could not be made anew for SYSTEM and Administrators alone"),
        ("a script that was never stamped", {"script": unstamped}, None, 6, "carries no SHA-256"),
        ("a stamp that is not hexadecimal", {"SHA256": "g" * 64}, None, 6, "carries no SHA-256"),
        ("REPORT not set, as shipped", {"script": as_shipped}, None, 5,
         "REPORT is not set in the script"),
        ("REPORT of spaces alone", {"REPORT": "   "}, None, 5, "REPORT is not set in the script"),
    ]
    for label, how, plant, number, text in refusals:
        early = "script" in how or "SHA256" in how or "REPORT" in how

        def refused(how=how, plant=plant, number=number, text=text, early=early):
            if not early and not plant and "meanwhile" not in how:
                protected.mkdir(parents=True, exist_ok=True)
                shutil.copy(planted, copy)  # an older copy
            undo = plant() if plant else None
            rows = rows_now()
            try:
                event(script.run(5, **how), "error", number, text)
            finally:
                if undo:
                    undo()
            ran_nothing(rows)
            if early:
                expect(not kestrum.exists(), "the folder was made by a script that runs nothing")

        h.case(f"the start-up script runs nothing for {label}", refused, report=kestrum,
               arrange=tidy)

    # The program never reachable: a short WAIT, the one place where a test
    # changes the script; %TIME% as Wine gives it (no seconds: each wait
    # counts as the sleep's own) and as Windows does (the clock read, here
    # held still at a time whose fields begin with 0).
    for label, env in (("Wine's clock", {}), ("a clock of Windows' form", {"TIME": " 8:09:08.09"})):
        def unreachable(env=env):
            rows = rows_now()
            event(script.run(6, program=False, env=env, WAIT="4"), "warning", 4,
                  "was not reachable within 4 seconds")
            expect(4 <= script.seconds < 60, f"gave up after {script.seconds:.0f} s")
            ran_nothing(rows)

        h.case(f"the start-up script gives up on a program never reachable, {label}",
               unreachable, report=kestrum, arrange=tidy)

    # One run at a time (a scheduled task at start-up beside the start-up
    # script): a run that finds the lock held runs nothing, touches nothing
    # and records no alarm; a lock let go, its file left behind, holds no
    # later run back.
    def startup_lock_held():
        protected.mkdir(parents=True)
        shutil.copy(planted, copy)  # an older copy, which it must not touch
        lock.write_bytes(b"")
        holder = h.hold(script.lock)
        rows = rows_now()
        try:
            event(script.run(7), "information", 7, "another run of this script is in progress")
        finally:
            h.release.touch()
            holder.finish()
        expect(rows_now() == rows, "a row was written")
        expect(copy.read_bytes() == Path(planted).read_bytes(), "the folder was changed")
        event(script.run(1), "error", 1, "'answer':'cd-release'")
        expect(rows_now() == rows + 1, "no row written once the lock was let go")

    def startup_twice_at_once():
        rows = rows_now()
        # The second starts while the first waits for its program.
        events = script.run(1, meanwhile=lambda: script.again(7))
        expect(sorted(args[7] for args in events) == ["1", "7"], f"events: {events}")
        event([args for args in events if args[7] == "7"], "information", 7,
              "another run of this script is in progress")
        event([args for args in events if args[7] == "1"], "error", 1, "'answer':'cd-release'")
        expect(rows_now() == rows + 1, f"{rows_now() - rows} rows written")
        left = sorted(path.name for path in protected.iterdir())
        expect(left == own_files, f"the folder holds {left}")

    h.case("the start-up script runs nothing while another run holds its lock, and runs once it "
           "is let go", startup_lock_held, report=kestrum, arrange=tidy)
    h.case("two runs of the start-up script at once: the second runs nothing", startup_twice_at_once,
           report=kestrum, arrange=tidy)

    # --- The end of the incident ------------------------------------------------
    source_key = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\kestrum"
    deployed = kestrum / "kestrum-cli.exe"

    def end_incident(keep, source_there, held=False):
        def body():
            # The event source as eventcreate makes it, and the start-up
            # script's folder with its copy and output in it.
            if source_there:
                subprocess.run(["wine", "reg", "add", source_key, "/v", "EventMessageFile", "/t",
                                "REG_EXPAND_SZ", "/d", "%SystemRoot%\\System32\\EventCreate.exe",
                                "/f"], env=h.env, check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
            if keep:
                # What Intune or Configuration Manager deployed there.
                shutil.copy(h.cli, deployed)
            steps = h.work / "kestrum-end-incident.cmd"
            steps.write_bytes((script.shipped / "kestrum-end-incident.cmd").read_bytes())
            # A start-up run still going: it holds the lock.
            holder = h.hold(script.lock) if held else None
            try:
                status, out, err = h.spawn(["wine", "cmd", "/c", h.windows_path(steps)],
                                           h.env).finish()
            finally:
                if holder:
                    h.release.touch()
                    holder.finish()
            if held:
                expect(status == 1 and "could not be taken" in out,
                       f"exit status {status}: {out!r} {err!r}")
                left = sorted(path.name for path in protected.iterdir())
                expect(left == own_files and lock.exists(),
                       f"removed under a run: the folder holds {left}, the lock "
                       f"{'is' if lock.exists() else 'is not'} there")
            else:
                expect(status == 0, f"exit status {status}: {out!r} {err!r}")
                expect(not protected.exists(), "the start-up script's folder is still there")
                expect(not lock.exists(), "the start-up script's lock file is still there")
                if keep:
                    expect(deployed.read_bytes() == Path(h.cli).read_bytes(),
                           "the deployed program is gone")
                else:
                    expect(not kestrum.exists(), "the empty Kestrum folder is still there")
            query = subprocess.run(["wine", "reg", "query", source_key], env=h.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            expect(query.returncode != 0, "the event source is still there")
        return body

    def ran_once():
        # The start-up script's folder, with the copy and its output in it.
        shutil.rmtree(kestrum, ignore_errors=True)
        script.run(1)

    h.case("the end of the incident removes the start-up script's folder and the event source, "
           "and keeps a deployed program", end_incident(True, True), report=kestrum,
           arrange=ran_once)
    h.case("the end of the incident removes an empty Kestrum folder", end_incident(False, True),
           report=kestrum, arrange=ran_once)
    h.case("the end of the incident finds nothing left to remove", end_incident(False, False),
           report=kestrum, arrange=lambda: shutil.rmtree(kestrum, ignore_errors=True))
    h.case("the end of the incident removes nothing of the start-up script's while a run of it "
           "holds its lock", end_incident(False, True, held=True), report=kestrum,
           arrange=ran_once)

    # --- The line a management agent keeps ------------------------------------
    # A device's own history in the folder the agents' scripts make, read back
    # as the summary reads it: the line printed last carries its whole story.
    history = h.unix_path("C:\\ProgramData\\Kestrum\\history")
    own = history / (HERE + ".csv")
    agent_args = ["--report", "C:\\ProgramData\\Kestrum\\history\\", "--agent-line"]

    def agent_line(out, err):
        """The agent line, last on standard output, read as the summary's
        reader does (the one ' before a formula-looking field taken off)."""
        expect(out.endswith("\r\n"), f"the output does not end in CRLF: {out!r}")
        line = out[:-2].split("\r\n")[-1]
        expect(len(line.encode("utf-8")) <= 2048, f"{len(line.encode())} bytes: {line}")
        expect(not re.search(r"[\x00-\x1f\x7f]", line), f"a control character: {line!r}")
        fields = next(csv.reader([line], strict=True))
        fields = [field[1:] if field.startswith("'") else field for field in fields]
        expect(len(fields) == 19 and fields[:2] == ["kestrum-agent-line", "1"]
               and fields[-1] == "end", f"not a whole agent line: {line!r}; standard error {err!r}")
        return dict(zip(AGENT_FIELDS, fields[2:-1]))

    def fresh_history(kind):
        def arrange():
            shutil.rmtree(history.parent, ignore_errors=True)
            history.mkdir(parents=True)
            history.chmod(0o755)  # for administrators to change: Wine's rights are the mode bits
            h.install(kind)
        return arrange

    first_run = {}

    def agent_impacted():
        out, err = check(["--json"] + agent_args, 1)
        quiet(err)
        value = json_of(out[:out.index("\r\n") + 2], err, answer="cd-release", exitCode=1)
        line = agent_line(out, err)
        expect(line == dict(
            computer=HERE, time=value["time"], version=h.version, answer="cd-release", exit="1",
            runs="1", first_cd=value["time"], last_cd=value["time"], end_time="", end_answer="",
            record_read="", gone_since="", layout_file=layout, matched_line="wcaivnl CD",
            error="", history=""), f"the line: {line}")
        expect(len(report_rows(own)) == 1, "no row in the history")
        first_run.update(line)

    def agent_after_the_cd_release():
        time.sleep(1)  # the record is read at a later second than the CD release was
        out, err = check(agent_args, 0)
        quiet(err)
        has(out, "Not impacted: Basic Edition CD1 2008 Release 1 was not installed.")
        line = agent_line(out, err)
        first = first_run.get("time") or report_rows(own)[0][1]
        expect(TIME.fullmatch(line["time"]) and line["time"] > first, f"time: {line['time']}")
        expect(line == dict(
            computer=HERE, time=line["time"], version=h.version, answer="other-release",
            exit="0", runs="2", first_cd=first, last_cd=first, end_time=line["time"],
            end_answer="other-release", record_read=line["time"], gone_since="",
            layout_file=layout, matched_line="", error="", history=""), f"the line: {line}")
        rows = report_rows(own)
        expect([row[3] for row in rows] == ["cd-release", "other-release"], f"rows: {rows}")

    impacted_line = "agent line: an impacted device's line holds its run, its history kept"
    h.case(impacted_line, agent_impacted, report=history.parent, arrange=fresh_history("cd"))
    h.case("agent line: after the CD release, the line carries the first run as its first and "
           "last cd-release and the end", agent_after_the_cd_release, report=history.parent,
           after=[impacted_line], arrange=lambda: h.install("other"))

    def agent_line_at_its_bound():
        folder = "C:\\no such folder\\" + "x" * 3000 + "\\"
        out, err = check(["--report", folder, "--agent-line"], 3)
        has(err, "could not be found", "standard error")
        line = agent_line(out, err)
        raw = out[:-2].split("\r\n")[-1]
        expect(len(raw.encode("utf-8")) == 2048, f"the line is {len(raw.encode())} bytes")
        expect(line["history"].startswith("not read: the report folder 'C:\\no such folder\\xxx")
               and line["history"].endswith("\u2026"), f"history: {line['history']}")
        expect(line["answer"] == "cd-release" and line["exit"] == "3" and line["runs"] == "1"
               and line["matched_line"] == "wcaivnl CD", f"the line: {line}")

    h.case("agent line: a long history fills the line to its bound, cut with the mark",
           agent_line_at_its_bound, arrange=lambda: h.install("cd"))
