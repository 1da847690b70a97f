"""What the console program's end-to-end cases share: a fresh Wine prefix with
a sample installation, on a computer of its own name (a UTS namespace), a
share that every computer reaches as \\\\fileserver\\reports, more computers
as copies of the prefix, the program run with its output in files, the
reading of what it wrote (Python's json and csv), and the state that no case
may change: the layout file, the product's registry keys and every file under
C: but the report a case writes. Everything runs in a time zone far from UTC,
so that a time written in local time with a Z shows.

Python's standard library only.
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
from datetime import datetime, timezone
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
COMMON = ROOT / "tests" / "e2e" / "common.sh"
HOST = "pc-01"
# Thirteen hours east of UTC, spelled so that no time-zone database is needed.
TZ = "KST-13"
HEADER = "computer,time,version,answer,impacted,engine_path,layout_file,matched_line,error"
TIME = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")


def in_own_namespace(argv):
    """Re-runs this program in a UTS namespace named HOST: Wine names the
    computer after the host when a prefix's server starts."""
    if os.environ.get("KESTRUM_E2E_HOST"):
        return
    os.environ["KESTRUM_E2E_HOST"] = HOST
    unshare = ["unshare", "--uts"] if os.geteuid() == 0 else ["unshare", "-r", "--uts"]
    script = 'hostname "$KESTRUM_E2E_HOST" && exec python3 "$0" "$@"'
    os.execvp(unshare[0], unshare + ["sh", "-c", script] + argv)


def on_host(name):
    """The command prefix that runs a program on a computer of that name."""
    unshare = ["unshare", "--uts"] if os.geteuid() == 0 else ["unshare", "-r", "--uts"]
    return unshare + ["sh", "-c", 'hostname "$0" && exec "$@"', name]


class Harness:
    def __init__(self, arch, cli, holdfile, eventcreate=None, certutil=None):
        self.arch, self.cli, self.holdfile = arch, cli, holdfile
        self.eventcreate, self.certutil = eventcreate, certutil
        self.work = Path(tempfile.mkdtemp())
        self.share = self.work / "share"
        self.share.mkdir()
        self.failures = self.passed = self.skipped = 0
        # Every case declared, run or not, for a filter that matches none; the
        # cases the filter skipped, for a later one to run as its set-up; and
        # the problems of each set-up run so far.
        self.names, self.held, self.setups = [], {}, {}
        self.prefixes = []
        self.env = self.prepare()
        self.prefix = Path(self.env["WINEPREFIX"])
        self.prefixes.append(self.prefix)
        self.loader = "wine" if arch == "x64" else "wine-x86"
        self.layout = self.unix_path(self.env["SAMPLE_LAYOUT"])
        self.version = next(line.split()[2] for line in (ROOT / "CMakeLists.txt").open()
                            if line.startswith("project(kestrum VERSION"))
        self.link_share(self.prefix)
        self.release = self.work / "release"

    # --- Wine and the prefixes -----------------------------------------------
    def shell(self, script, *args, env=None):
        """SCRIPT in bash with the shell helpers sourced; its output is
        dropped (Wine's server and services keep the descriptors they are
        started with: never a pipe that is read to its end here)."""
        subprocess.run(["bash", "-c", 'source "$0"; ' + script, str(COMMON), *args], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=env or self.env)

    def prepare(self):
        """A fresh prefix with the CD release installed and the program's file
        opens traced when WINEDEBUG asks for the relay; its environment."""
        saved = self.work / "env"
        self.shell('e2e_prefix "$1" && sample_install cd && wine_trace_calls kernel32.CreateFileW && '
                   'wineserver -w && export SAMPLE_LAYOUT SAMPLE_ENGINE && env -0 >"$2"',
                   str(self.work), str(saved), env=dict(os.environ, TZ=TZ))
        env = dict(item.split("=", 1) for item in saved.read_text().split("\0") if "=" in item)
        env["TZ"] = TZ
        return env

    def install(self, kind):
        """The sample installation: the CD release, another, or none."""
        self.shell('sample_install "$1" && wineserver -w', kind)

    def unix_path(self, windows_path, prefix=None):
        rest = windows_path[3:] if windows_path[:3].upper() == "C:\\" else windows_path
        return (prefix or self.prefix) / "drive_c" / rest.replace("\\", "/")

    def link_share(self, prefix):
        unc = prefix / "dosdevices" / "unc" / "fileserver"
        unc.mkdir(parents=True, exist_ok=True)
        (unc / "reports").symlink_to(self.share)

    def computer(self, name, layout_text):
        """A copy of the prefix whose server runs on a host of that name, with
        a layout file of its own."""
        subprocess.run(["wineserver", "-w"], env=self.env, check=True)
        prefix = self.work / name
        subprocess.run(["cp", "-al", str(self.prefix), str(prefix)], check=True)
        for reg in prefix.glob("*.reg"):  # hard links: the prefix writes these in place
            reg.unlink()
            shutil.copy(self.prefix / reg.name, reg)
        (prefix / "dosdevices" / "unc" / "fileserver" / "reports").unlink()
        self.link_share(prefix)
        layout = self.unix_path(self.env["SAMPLE_LAYOUT"], prefix)
        layout.unlink()
        layout.write_bytes(layout_text)
        env = dict(self.env, WINEPREFIX=str(prefix))
        subprocess.run(on_host(name) + ["sh", "-c", "wineserver -p && wine cmd /c exit"], env=env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.prefixes.append(prefix)
        return env

    def command(self, *args):
        """The command line that starts the program with ARGS. The 32-bit
        build starts from Windows' own cmd /c, whose exit status is the one
        the program set, read by GetExitCodeProcess as a management agent
        reads it: Wine's server kills a process under qemu-i386 that is still
        tearing down a second after its Windows exit (see the README), and
        the Unix status of its loader then says 137 whatever the program
        set. A crash, an answer cut short or a wrong status still shows."""
        if self.arch == "x86":
            return ["wine", "cmd", "/c", self.windows_path(self.cli), *args]
        return [self.loader, self.cli, *args]

    def run(self, *args, env=None):
        """The program with ARGS (and ENV beside the prefix's); its status,
        standard output and error, and the seconds it took."""
        started = time.monotonic()
        status, out, err = self.spawn(self.command(*args), dict(self.env, **(env or {}))).finish()
        self.seconds = time.monotonic() - started
        return status, out, err

    def spawn(self, command, env, host=None):
        """Starts COMMAND with its output in files (see shell)."""
        return Spawned(on_host(host) + command if host else command, env, self.work)

    def hold(self, path):
        """Another program holding the file at PATH (a Windows path) open
        without sharing, as a busy product would, until the file
        self.release appears; once it holds the file."""
        self.release.unlink(missing_ok=True)
        holder = self.spawn([self.loader, self.holdfile, path, self.windows_path(self.release)],
                            self.env)
        # Up to five minutes: a 32-bit holder under qemu-i386 has taken more
        # than 30 s to start while other suites started 20 writers at once.
        started = time.monotonic()
        while time.monotonic() - started < 300:
            if b"held" in holder.out.read_bytes() or not holder.running():
                break
            time.sleep(0.1)
        if b"held" not in holder.out.read_bytes():
            status = holder.process.poll()
            expect(False, f"the holder did not hold the file after {time.monotonic() - started:.0f} s: "
                   f"{'still starting' if status is None else f'exit status {status}'}, "
                   f"standard error {holder.err.read_bytes()!r}")
        return holder

    def readme(self):
        """README.txt as the packages carry it, made by the native build's
        generator: KESTRUM_README_TOOL when the caller built it (the test
        command, whose other steps build in the same tree meanwhile), else
        built here."""
        tool = os.environ.get("KESTRUM_README_TOOL")
        if not tool:
            build = ROOT / "build" / "native"
            quiet = {"cwd": ROOT, "check": True, "stdout": subprocess.DEVNULL}
            if not (build / "CMakeCache.txt").exists():
                subprocess.run(["cmake", "--preset", "native"], **quiet)
            subprocess.run(["cmake", "--build", "--preset", "native", "--target", "readme_txt"],
                           **quiet)
            tool = build / "readme_txt"
        out = self.work / "README.txt"
        subprocess.run([str(tool), str(out)], check=True)
        return out.read_bytes().decode("utf-8")

    def windows_path(self, path):
        """A path on the Linux side as Wine's drive Z: spells it."""
        return "Z:" + str(path).replace("/", "\\")

    def world_state(self):
        script = 'source "$0"; world_state'
        return subprocess.run(["bash", "-c", script, str(COMMON)], check=True, capture_output=True,
                              env=dict(self.env, layout=str(self.layout))).stdout

    def cleanup(self):
        for prefix in self.prefixes:
            subprocess.run(["wineserver", "-k"], env=dict(self.env, WINEPREFIX=str(prefix)),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.work, ignore_errors=True)

    # --- Cases ----------------------------------------------------------------
    def case(self, name, body, report=None, after=(), arrange=None):
        """Runs BODY (which raises AssertionError to fail) and checks that the
        layout, the registry and everything under C: but REPORT (a path on
        disk, or a list of them; a folder for all it holds) stayed as they
        were. ARRANGE, when given, runs just before BODY, outside the checks:
        what BODY needs that they would take for a change (an installation).
        With KESTRUM_E2E_CASES set, only cases whose name it matches (a
        regular expression, searched) run: for a developer's loop. AFTER names
        the earlier cases whose work BODY builds on (a report written, a
        second row): those the filter skipped run first, once, as set-up,
        where this case is (hence ARRANGE), and a set-up that fails fails
        this case."""
        missing = [earlier for earlier in after if earlier not in self.names]
        if missing:
            raise ValueError(f"{name!r} builds on no earlier case {missing}")
        self.names.append(name)
        if not wanted(name):
            self.skipped += 1
            self.held[name] = (body, report, after, arrange)
            return
        problems = self.set_up(name, after)
        if not problems:
            if arrange:
                arrange()
            problems, seconds = self.checked(body, report)
        if problems:
            self.failures += 1
            print(f"FAIL {name}: " + "\n  ".join(problems), flush=True)
        else:
            self.passed += 1
            print(f"ok   {name} ({seconds}s)", flush=True)

    def set_up(self, name, after):
        """Runs the cases of AFTER that the filter skipped (and those they
        build on) as set-up for the case NAME, each once in the whole run;
        the problems of the first that failed."""
        for earlier in after:
            if earlier not in self.held:
                continue  # it ran as a case of its own
            if earlier not in self.setups:
                body, report, before, arrange = self.held[earlier]
                problems = self.set_up(name, before)
                if not problems:
                    print(f"set-up for {name}: {earlier}", flush=True)
                    if arrange:
                        arrange()
                    own, _ = self.checked(body, report)
                    if own:
                        problems = [f"set-up {earlier!r} failed: " + "\n  ".join(own)]
                self.setups[earlier] = problems
            if self.setups[earlier]:
                return self.setups[earlier]
        return []

    def checked(self, body, report):
        """Runs BODY with the checks of case; its problems and its seconds."""
        allowed = [] if report is None else report if isinstance(report, list) else [report]
        before = self.world_state()
        marker = time.time()
        time.sleep(1)  # file times have a resolution of a second or less
        started = time.monotonic()
        problems = []
        try:
            body()
        except AssertionError as error:
            problems.append(str(error))
        if self.world_state() != before:
            problems.append("the layout file or the registry changed")
        changed = [str(path) for path in (self.prefix / "drive_c").rglob("*")
                   if path.is_file() and not path.is_symlink() and path.stat().st_mtime > marker
                   and "/windows/temp/" not in str(path).lower()
                   and not any(path == place or place in path.parents for place in allowed)]
        if changed:
            problems.append("files changed under C: " + ", ".join(changed))
        return problems, int(time.monotonic() - started)

    def unmatched(self):
        """With a filter that matched none of the cases declared, what says
        so and names them all, so that the filter can be put right; else
        None."""
        pattern = os.environ.get("KESTRUM_E2E_CASES")
        if not pattern or any(wanted(name) for name in self.names):
            return None
        return (f"KESTRUM_E2E_CASES='{pattern}' matches none of the {len(self.names)} cases:\n  "
                + "\n  ".join(self.names))


class StartupScript:
    """The start-up script kestrum-cd-check.cmd as the zips carry it, run by
    Wine's cmd as Group Policy runs it: from a folder that stands for the
    policy's Startup scripts folder in SYSVOL, with the program beside it.
    The e2e suites run the build's programs, not a zip's, so the script is
    made here by the package's own function (scripts/lib/ship_scripts.sh)
    from package/scripts/, stamped with the SHA-256 of the build's
    kestrum-cli.exe: byte for byte what a zip holds for that program.
    \\\\server\\reports is a folder of the share. eventcreate, which Wine
    lacks, is a stand-in that records its arguments; certutil, which Wine has
    only as a stub that prints nothing, a stand-in that hashes as Windows'
    does. The script ships with REPORT empty, which runs nothing: every run
    sets it, to \\\\server\\reports\\cd-check.csv unless told otherwise;
    REPORT_LINE, when given, replaces the script's set "REPORT=..." line, as
    the administrator edits it."""

    SCRIPT = "kestrum-cd-check.cmd"
    REPORT = "\\\\server\\reports\\cd-check.csv"

    def __init__(self, h, report_line=None):
        self.h = h
        self.shipped = h.work / "shipped"
        if not self.shipped.exists():
            subprocess.run(["bash", "-c", 'source "$0" && ship_scripts "$1" "$2" "$3" >/dev/null',
                            str(ROOT / "scripts" / "lib" / "ship_scripts.sh"),
                            str(ROOT / "package" / "scripts"), str(self.shipped), str(h.cli)],
                           check=True)
        self.report = report_line[len('set "REPORT='):-1] if report_line else self.REPORT
        self.gpo = h.work / "gpo"
        server = h.prefix / "dosdevices" / "unc" / "server"
        self.reports = h.share / "server-reports"
        system32 = h.prefix / "drive_c" / "windows" / "system32"
        if not server.exists():
            server.mkdir()
            self.reports.mkdir()
            (server / "reports").symlink_to(self.reports)
            for helper, name in ((h.eventcreate, "eventcreate.exe"), (h.certutil, "certutil.exe")):
                # The prefix's system files are hard links shared with other
                # prefixes: a new file, never one written through.
                (system32 / name).unlink(missing_ok=True)
                shutil.copy(helper, system32 / name)
        self.events = h.work / "events.txt"
        # Wine prefers its own certutil to a file of that name.
        self.env = dict(h.env, KESTRUM_EVENT_LOG=h.windows_path(self.events),
                        WINEDLLOVERRIDES="certutil.exe=n")
        # The folder the script keeps its copy of the program in, and the
        # lock file beside it that a run holds.
        self.protected = h.unix_path("C:\\Program Files\\Kestrum\\startup")
        self.lock = "C:\\Program Files\\Kestrum\\startup.lock"

    def shipped_bytes(self, name=SCRIPT, **settings):
        """The shipped script NAME with SETTINGS (see edited); the start-up
        script with its REPORT set."""
        if name == self.SCRIPT:
            settings.setdefault("REPORT", self.report)
        return self.edited((self.shipped / name).read_bytes(), **settings)

    @staticmethod
    def edited(script, **settings):
        """SCRIPT's bytes, each set "KEY=..." line of SETTINGS replaced by
        set "KEY=VALUE" (the line must be there once)."""
        text = script.decode("ascii")
        for key, value in settings.items():
            lines = re.findall(f'^set "{key}=[^\r\n]*"\r$', text, re.M)
            expect(len(lines) == 1, f"the line of {key}: {lines}")
            text = text.replace(lines[0], f'set "{key}={value}"\r')
        return text.encode("ascii")

    def run(self, status, program=True, late=False, meanwhile=None, script=None, env=None,
            **settings):
        """Runs the script from the policy's folder, with PROGRAM beside it
        (True: the build's kestrum-cli.exe; a path: that file; False:
        nothing), LATE: only a few seconds after it started; MEANWHILE, a
        function, run once the script has made its folder anew (the folder
        must not be there before) and waits for its program, which is placed
        after it; SCRIPT the script's bytes (else the shipped one with
        SETTINGS); ENV beside the prefix's. Its exit status must be STATUS.
        The events it recorded."""
        self.events.unlink(missing_ok=True)
        shutil.rmtree(self.gpo, ignore_errors=True)
        self.gpo.mkdir()
        at = self.gpo / self.SCRIPT
        at.write_bytes(script if script is not None else self.shipped_bytes(**settings))
        source = Path(self.h.cli) if program is True else program

        def place():
            if source and Path(source).is_dir():
                (self.gpo / "kestrum-cli.exe").mkdir()
            elif source:
                shutil.copy(source, self.gpo / "kestrum-cli.exe")
        if meanwhile:
            expect(not self.protected.exists(), f"{self.protected} is there before the script ran")
        if not late and not meanwhile:
            place()
        started = time.monotonic()
        proc = self.h.spawn(["wine", "cmd", "/c", self.h.windows_path(at)], dict(self.env, **(env or {})))
        if meanwhile:
            # It waits up to 120 s, the folder made: ample for Wine's start.
            while proc.running() and not self.protected.is_dir() and time.monotonic() - started < 100:
                time.sleep(0.2)
            expect(proc.running() and self.protected.is_dir(),
                   "the script did not make its folder and wait for the program")
            try:
                meanwhile()
            finally:
                place()
        elif late:
            time.sleep(4)
            expect(proc.running(), "the script did not wait for the program")
            place()
        actual, out, err = proc.finish()
        self.seconds = time.monotonic() - started
        events = [line.split("\t") for line in
                  self.events.read_text().splitlines()] if self.events.exists() else []
        if actual != status:
            # What the script's copy of the program said, where it keeps it.
            said = {path.name: path.read_bytes() for path in self.protected.glob("kestrum-cd-check.*")
                    if path.is_file()}
            expect(False, f"exit status {actual}, expected {status}; output {out!r}, "
                   f"standard error {err!r}; events {events}; the script's files {said}")
        return events

    def again(self, status):
        """Runs the script that run wrote into the policy's folder once
        more, as a second instance beside it (a scheduled task beside the
        start-up script); its exit status must be STATUS. Its events go
        where run's do."""
        actual, out, err = self.h.spawn(
            ["wine", "cmd", "/c", self.h.windows_path(self.gpo / self.SCRIPT)], self.env).finish()
        expect(actual == status, f"the second instance: exit status {actual}, expected {status}; "
               f"output {out!r}, standard error {err!r}")

    @staticmethod
    def expect_event(events, kind, number, *parts):
        """EVENTS are one event of KIND and NUMBER whose text holds PARTS."""
        expect(len(events) == 1, f"events: {events}")
        args = events[0]
        expect(args[:8] == ["/l", "application", "/so", "kestrum", "/t", kind, "/id", str(number)]
               and args[8] == "/d" and len(args) == 10, f"event: {args}")
        for part in parts:
            expect(part in args[9], f"no {part!r} in the event's text: {args[9]}")


class Spawned:
    """A process whose standard output and error go to files."""
    count = 0

    def __init__(self, command, env, folder):
        Spawned.count += 1
        self.out = folder / f"out.{Spawned.count}"
        self.err = folder / f"err.{Spawned.count}"
        with self.out.open("wb") as out, self.err.open("wb") as err:
            self.process = subprocess.Popen(command, env=env, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL)

    def running(self):
        return self.process.poll() is None

    def finish(self, timeout=600):
        """Waits for the end: the status, standard output and error as text."""
        status = self.process.wait(timeout=timeout)
        return (status, self.out.read_bytes().decode("utf-8", "replace"),
                self.err.read_bytes().decode("utf-8", "replace"))


def wanted(name):
    """Whether the case NAME runs (see Harness.case)."""
    pattern = os.environ.get("KESTRUM_E2E_CASES")
    return not pattern or re.search(pattern, name) is not None


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def readme_block(text, after):
    """The indented block that follows the line of README.txt's TEXT ending
    in AFTER, without its indent, with CRLF line ends."""
    lines = text.split("\r\n")
    at = next((i for i, line in enumerate(lines) if line.endswith(after)), None)
    expect(at is not None, f"README.txt has no line ending in {after!r}")
    block = []
    for line in lines[at + 2:]:
        if line and not line.startswith("    "):
            break
        block.append(line[4:])
    expect(block and block[0], f"no block after {after!r}")
    return "\r\n".join(block).rstrip("\r\n") + "\r\n"


def parse_json(out, keys, err=""):
    """OUT as the program's one JSON object: one line ending in CRLF, exactly
    KEYS in order, a time in UTC within five minutes of now."""
    expect(out.endswith("\r\n") and out.count("\n") == 1,
           f"not one line ending in CRLF ({len(out)} characters, standard error {err!r}): {out!r}")
    try:
        value = json.loads(out)
    except ValueError as error:
        raise AssertionError(f"not JSON ({error}): {out}")
    expect(isinstance(value, dict) and list(value) == keys, f"keys: {out}")
    expect(TIME.fullmatch(value["time"]), f"time: {value['time']}")
    moment = datetime.strptime(value["time"], "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)
    off = abs((datetime.now(timezone.utc) - moment).total_seconds())
    expect(off < 300, f"time {value['time']} is {off:.0f} s from now in UTC")
    return value


def read_csv(path, header):
    """The rows after HEADER of a CSV this program wrote, strictly: the
    byte-order mark, CRLF row ends, quotes only where a field needs them
    (written back by Python's csv, the rows give the same bytes) and every
    row as wide as the header."""
    data = path.read_bytes()
    expect(data.startswith(b"\xef\xbb\xbf"), f"{path.name}: no byte-order mark")
    try:
        text = data[3:].decode("utf-8")
        rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    except (UnicodeDecodeError, csv.Error) as error:
        raise AssertionError(f"{path.name}: not CSV ({error})")
    again = io.StringIO(newline="")
    csv.writer(again, lineterminator="\r\n").writerows(rows)
    expect(again.getvalue() == text, f"{path.name}: not CSV as this program writes it")
    expect(rows and rows[0] == header.split(","), f"{path.name}: no header")
    for row in rows[1:]:
        expect(len(row) == len(rows[0]), f"{path.name}: a row of another width: {row}")
    return rows[1:]


def report_rows(path):
    """The report's rows after its header."""
    return read_csv(path, HEADER)


def hand_rows(path):
    """The rows of a report that also holds rows written by hand (a foreign
    row, a torn last line), as Python's csv reads them."""
    text = path.read_bytes().decode("utf-8-sig")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    expect(rows and rows[0] == HEADER.split(","), "no header")
    return rows[1:]
