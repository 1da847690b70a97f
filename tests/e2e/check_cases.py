"""The console program's check of a computer, end to end: each answer as text
and as JSON, its exit status and an empty standard error; a double-byte folder
at code page 932; a report held open by another process, let go in time and
not; a foreign file and a missing folder refused; usage errors; many
processes on several computers appending to one report on a share; the
start-up script of README.txt, taken from README.txt and run as written by
Wine's cmd, for each exit status and a share that comes up late, running only
its fresh copy from a folder for SYSTEM and Administrators alone (never one
planted in %TEMP%, nor an older copy when the copy fails)."""
import re
import shutil
import subprocess
import time

from pathlib import Path

from console_harness import (HEADER, HOST, TIME, StartupScript, expect, parse_json, readme_block,
                             report_rows)

KEYS = ["tool", "version", "computer", "time", "answer", "impacted", "exitCode", "enginePath",
        "layoutFile", "matchedLine", "error"]
HERE = HOST.upper()
SHARE_REPORT = "\\\\fileserver\\reports\\cd.csv"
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


    # --- README.txt's start-up script, as written ---------------------------------
    script = StartupScript(h)
    startup_report = script.reports / "cd-check.csv"
    event = StartupScript.expect_event

    def startup_impacted():
        event(script.run(1, share_late=True), "error", 1, "CD check, exit status 1: {'tool':'kestrum'",
              "'answer':'cd-release'", "(no message)")
        rows = report_rows(startup_report)
        expect(len(rows) == 1 and rows[0][0] == HERE and rows[0][3] == "cd-release", f"rows: {rows}")

    def startup_clear():
        expect(script.run(0) == [], "an event for a computer that needs nothing")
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

    # The script keeps its copy of the program and its output there, in a
    # folder it makes itself: the cases that plant files in it or remove it
    # build on the first run. A clear computer's row is the report's second.
    protected = h.unix_path("C:\\Program Files\\Kestrum")
    impacted = "README.txt's start-up script waits for the share, records an impacted computer"
    h.case(impacted, startup_impacted, report=protected, arrange=lambda: h.install("cd"))
    h.case("README.txt's start-up script records nothing for a clear computer", startup_clear,
           report=protected, after=[impacted], arrange=lambda: h.install("other"))
    h.install("none")
    h.layout.mkdir()
    h.case("README.txt's start-up script records a test not performed", startup_not_performed,
           report=protected)
    h.layout.rmdir()
    h.install("cd")
    startup_report.write_bytes(b"the administrator's own notes\r\n")
    h.case("README.txt's start-up script records an impacted computer whose row was not written "
           "as an error", lambda: startup_report_refused("error", 1, "cd-release"), report=protected)
    h.install("other")
    h.case("README.txt's start-up script records another answer whose row was not written",
           lambda: startup_report_refused("warning", 3, "other-release"), report=protected)
    h.install("cd")

    # Run as SYSTEM, the script must run nothing from, and write nothing to, a
    # folder that users can write: SYSTEM's %TEMP% is such a folder.
    # %TEMP% of the prefix's user (Wine keeps it in the profile itself).
    users = h.prefix / "drive_c" / "users"
    temps = list(users.glob("*/Temp")) + list(users.glob("*/AppData/Local/Temp"))
    # The event log's stand-in, planted as the program: were it run, it
    # would record its arguments as one more event.
    planted = h.eventcreate

    def startup_runs_only_its_fresh_copy():
        expect(temps, "no %TEMP% folder found in the prefix")
        for temp in temps:
            shutil.copy(planted, temp / "kestrum-cd-check.exe")
        shutil.copy(planted, protected / "kestrum-cd-check.exe")
        event(script.run(1), "error", 1, "'answer':'cd-release'")
        expect((protected / "kestrum-cd-check.exe").read_bytes() == Path(h.cli).read_bytes(),
               "the copy in the protected folder is not the program")
        out = (protected / "kestrum-cd-check.out").read_text()
        expect('"answer":"cd-release"' in out, f"the answer in the protected folder: {out!r}")
        for temp in temps:
            left = sorted(path.name for path in temp.glob("kestrum-cd-check*"))
            expect(left == ["kestrum-cd-check.exe"], f"%TEMP% holds {left}")
        expect(report_rows(startup_report)[-1][3] == "cd-release", "no row written")

    def startup_copy_fails():
        # The share's program cannot be copied (here a folder of its name):
        # an event, and no program at all is run, not even the older copy.
        broken = h.work / "broken-tools"
        (broken / "kestrum-cli.exe").mkdir(parents=True, exist_ok=True)
        shutil.copy(planted, protected / "kestrum-cd-check.exe")
        rows = len(report_rows(startup_report))
        event(script.run(5, tools=broken), "error", 5, "could not be copied to")
        expect(len(report_rows(startup_report)) == rows, "a row was written")
        expect(not (protected / "kestrum-cd-check.exe").exists(), "the older copy was kept")

    startup_report.unlink()
    fresh = ("README.txt's start-up script runs a fresh copy from a folder for SYSTEM and "
             "Administrators alone, never one planted in %TEMP%")
    h.case(fresh, startup_runs_only_its_fresh_copy, report=[protected] + temps, after=[impacted])
    # Its rows are counted in the report the fresh copy's run began.
    h.case("README.txt's start-up script records a copy that failed and runs nothing",
           startup_copy_fails, report=protected, after=[fresh])

    # --- The end of the incident, as README.txt says it -------------------------
    source_key = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\kestrum"

    def removal():
        # The event source as eventcreate makes it, and the protected folder
        # with the program's copy and output in it: both gone, as written.
        subprocess.run(["wine", "reg", "add", source_key, "/v", "EventMessageFile", "/t",
                        "REG_EXPAND_SZ", "/d", "%SystemRoot%\\System32\\EventCreate.exe", "/f"],
                       env=h.env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        expect(protected.is_dir() and any(protected.iterdir()), "no protected folder to remove")
        steps = h.work / "remove.cmd"
        steps.write_bytes(readme_block(h.readme(), "remove the copy of the program and the event "
                                       "source:").encode())
        status, out, err = h.spawn(["wine", "cmd", "/c", h.windows_path(steps)], h.env).finish()
        expect(status == 0, f"exit status {status}: {out!r} {err!r}")
        expect(not protected.exists(), "the program's folder is still there")
        query = subprocess.run(["wine", "reg", "query", source_key], env=h.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        expect(query.returncode != 0, "the event source is still there")

    h.case("README.txt's steps at the end of the incident remove the program and the event source",
           removal, report=protected, after=[impacted])
