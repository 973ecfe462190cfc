#!/usr/bin/env python3
"""QUORL.EXE's tests: one emulator run executes the table of cases
(cases.py) from one batch file, then every check (checks.py) runs here on
the host.

Each case runs in a folder of its own on drive C: (a floppy image, A: or
B:, holds a case that needs DOS's own rules on a disk). The batch file
writes each case's errorlevel, console output, BIOS tick counts, stack and
heap peaks and a dump of text memory to C:\\R. The Linux build's quorl
gives the expected bulletins, statuses and console lines where the two
builds must agree; DOS's own error numbers and words are written out in
the table.

  dos_cases.py --exe QUORL.EXE --helpers DIR --linux-build DIR --source DIR
               --work DIR [--cycles N] [--emulator dosbox|dosbox-x] [--node NODE]
               [--stall SECONDS] [--part CASES]

--emulator dosbox-x runs the same table in DOSBox-X under Node. A case in
which nothing happens for --stall seconds is named as hung, and the cases
after it run in a new emulator; one the emulator stopped by itself in runs
again in a new one, named in the output (emulator.py). No check depends on
how fast the host is.

Prints a line per check and ends with 'N passed, N failed'; exit 1 on any
failure."""

import argparse
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402
import floppy  # noqa: E402
from emulator import Emulator, dosbox_can_be  # noqa: E402

HELPERS = ("SCRDUMP.COM", "TICKS.COM", "STOP.COM", "STOPAT.COM", "KEYS.COM", "PEAKS.COM",
           "LEVEL.COM", "CLOCK.COM", "VIDEO.COM", "OVERRUN.EXE")
# DOSBox-X's drive is made from files alone: a folder with nothing in it
# gets this one, which no check counts.
KEEP = "KEEP.ME"


class LinuxOutcome:
    def __init__(self, status, stdout, stderr, files):
        self.status, self.stdout, self.stderr, self.files = status, stdout, stderr, files


class LinuxBuild:
    """The Linux build's quorl, run as a case would be (the log as LOG.BBS
    in a scratch folder); each log and arguments once."""

    def __init__(self, quorl, scratch):
        self.quorl = quorl
        self.scratch = scratch
        self.outcomes = {}

    def run(self, log, arguments):
        key = (log, tuple(arguments))
        if key not in self.outcomes:
            if self.scratch.exists():
                shutil.rmtree(self.scratch)
            self.scratch.mkdir(parents=True)
            if log is not None:
                (self.scratch / "LOG.BBS").write_bytes(log)
            result = subprocess.run([self.quorl, *arguments], cwd=self.scratch,
                                    capture_output=True, timeout=60)
            files = {p.name: p.read_bytes() for p in self.scratch.iterdir()}
            self.outcomes[key] = LinuxOutcome(
                result.returncode, result.stdout,
                result.stderr.decode("utf-8", "replace").strip(), files)
        return self.outcomes[key]

    def bulletins(self, log):
        return self.run(log, cases.ARGS).files


class Run:
    """What a case left, read back from the drive for its checks."""

    def __init__(self, case, drive, images):
        self.drive = drive
        self.results = drive / "R"
        self.keep = KEEP
        self.id = case.id
        self.folder = drive / case.id
        words = (self.result_file("RC") or b"").split()
        self.status = int(words[0]) if words else None
        self.console = self.result_file("CON")
        self.dump = self.result_file("SCR") or b""
        self.rows = [self.dump[160 * r:160 * r + 160:2].decode("cp437") for r in range(25)] \
            if len(self.dump) == 4002 else [""] * 25
        self.cursor = (self.dump[4000], self.dump[4001]) if len(self.dump) == 4002 else None
        self.ticks = [int(t) for t in (self.result_file("TCK") or b"").split()]
        self.peaks = [int(p) for p in (self.result_file("MEM") or b"").split()
                      if p.isdigit()]
        self.left = {p.name + ("/" if p.is_dir() else "") for p in self.folder.iterdir()} - {KEEP}
        self.floppy = floppy.read(images[case.id]) if case.floppy is not None else None

    def result_file(self, extension):
        path = self.results / f"{self.id}.{extension}"
        return path.read_bytes() if path.exists() else None

    def read(self, name):
        path = self.folder / name
        return path.read_bytes() if path.is_file() else None


# ---- the batch file -----------------------------------------------------------------

def errorlevel_chain(path, top=255):
    # The redirection of an IF line is carried out even when its test fails,
    # so each line appends and only the one exact test writes anything.
    # 255 is the highest: DOS has no errorlevel 256 to test against.
    lines = [f"if errorlevel {top} echo {top}>>{path}"] if top == 255 else []
    lines += [f"if errorlevel {n} if not errorlevel {n + 1} echo {n}>>{path}" for n in
              range(min(top, 254), 0, -1)]
    lines.append(f"if not errorlevel 1 echo 0>>{path}")
    return lines


# The whole chain lives in RC.BAT (CALL keeps the errorlevel); the batch
# itself tests only the few low ones most cases end with, so that hundreds
# of cases do not cost hundreds of thousands of batch lines.
RC_BAT = ["@echo off"] + errorlevel_chain("%1")


def errorlevel_lines(path):
    return [f"if errorlevel 4 call \\RC.BAT {path}",
            f"if not errorlevel 4 if errorlevel 3 echo 3>>{path}",
            f"if not errorlevel 3 if errorlevel 2 echo 2>>{path}",
            f"if not errorlevel 2 if errorlevel 1 echo 1>>{path}",
            f"if not errorlevel 1 echo 0>>{path}"]


def case_lines(case, program, images):
    r = f"\\R\\{case.id}"
    lines = [f"echo quorl-case {case.id}>{r}.GO", f"cd {case.cwd or chr(92) + case.id}", "cls"]
    lines += [text.replace("@R@", r) for text in case.before]
    if case.floppy is not None:
        # Mounted for its case alone: the unmount writes the image back,
        # which a run stopped for a hang would not.
        letter = case.floppy.letter.lower()
        lines.append(f"imgmount {letter} C:\\{images[case.id].name} -t floppy >NUL")
    if case.ticks:
        lines.append(f"\\TICKS.COM {r}.TCK")
    command = (case.command or " ".join([f"\\{program}", *case.arguments])).replace("@R@", r)
    lines.append(command + (f" >{r}.CON" if case.redirected else ""))
    lines += errorlevel_lines(f"{r}.RC")
    lines.append(f"\\PEAKS.COM {r}.MEM")
    if case.ticks:
        lines.append(f"\\TICKS.COM {r}.TCK")
    lines.append(f"\\SCRDUMP.COM {r}.SCR")
    lines += [text.replace("@R@", r) for text in case.after]
    lines.append("cd \\")
    if case.floppy is not None:
        lines.append(f"imgmount -u {case.floppy.letter.lower()} >NUL")
    return lines + [f"echo quorl-ended {case.id}>{r}.END"]


def write_file(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    if data is None:
        path.mkdir(exist_ok=True)
    else:
        path.write_bytes(data)


def place(drive, case, images, keep):
    """A case's files as it starts: its folder, the files it shares, its
    floppy image; what a run of it left before is gone. With `keep`, an
    empty folder holds KEEP (DOSBox-X's drive is made from files alone)."""
    for path, data in case.drive.items():
        write_file(drive / path.rstrip("/"), data)
    folder = drive / case.id
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir()
    for name, data in case.files.items():
        write_file(folder / name.rstrip("/"), data)
    for left in (drive / "R").glob(f"{case.id}.*"):
        left.unlink()
    if case.floppy is not None:
        images[case.id] = drive / f"D{case.id}.IMG"
        files = floppy.make(images[case.id], case.floppy.files, case.floppy.room)
        # The filler is one of its files now: laid out again for a restart,
        # the image is the same.
        case.floppy = case.floppy._replace(files=files, room=None)
    if keep:
        for empty in [p for p in [drive, *drive.rglob("*")] if p.is_dir() and not any(p.iterdir())]:
            (empty / KEEP).write_bytes(b"")


def lay_out(drive, rows, exe, helpers, program):
    """Drive C: for the rows: the programs, each case's folder and floppy,
    the files the cases share. Gives the floppy images by case id."""
    (drive / "R").mkdir(parents=True)
    shutil.copy(exe, drive / program)
    for helper in HELPERS:
        shutil.copy(Path(helpers) / helper, drive / helper)
    (drive / "RC.BAT").write_bytes(("\r\n".join(RC_BAT) + "\r\n").encode("ascii"))
    images = {}
    for case in rows:
        place(drive, case, images, keep=False)
    return images


# ---- the checks ---------------------------------------------------------------------

def check_all(rows, drive, images, hung, stopped, stall):
    outcome = []

    def report(name, what, ok, detail):
        outcome.append(ok)
        print(("PASS " if ok else "FAIL ") + f"{name}: {what}" + ("" if ok else f"  -- {detail}"))

    runs, peaks = [], []
    for case in rows:
        run = Run(case, drive, images)
        runs.append((case, run))
        # What the program left at its end (PEAKS.COM; "none" where it did
        # not run): the stack's and the heap's peaks within their room. A
        # touched guard below the stack ends the run itself with 202.
        if len(run.peaks) == 4 and not case.overruns:
            stack_peak, heap_peak, stack_size, heap_size = run.peaks
            peaks.append((stack_peak, heap_peak, stack_size, heap_size, case.name))
            report(case.name, "the stack kept off the guard below it",
                   stack_peak < stack_size - 64, f"stack peak {stack_peak} of {stack_size}")
        if case in hung:
            report(case.name, "ends in bounded time", False,
                   f"hung: nothing happened for {stall:.0f} s")
        if case in stopped:
            report(case.name, "runs", False, "the emulator stopped by itself in it, again and again")
        for check in case.checks:
            for what, ok, detail in check(case, run):
                report(case.name, what, ok, detail)
    for total in cases.TOTALS:
        for what, ok, detail in total(runs):
            report("the table", what, ok, detail)
    if peaks:
        stack_most = max(peaks, key=lambda p: p[0])
        heap_most = max(peaks, key=lambda p: p[1])
        print(f"stack peak {stack_most[0]} of {stack_most[2]} bytes ({stack_most[4]}); "
              f"heap peak {heap_most[1]} of {heap_most[3]} bytes ({heap_most[4]})")
    return outcome.count(True), outcome.count(False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--helpers", required=True)
    parser.add_argument("--linux-build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cycles", default="max")
    parser.add_argument("--emulator", choices=("dosbox", "dosbox-x"), default="dosbox",
                        help="DOSBox 0.74, or DOSBox-X under Node (the emulators package)")
    parser.add_argument("--node", default="node")
    parser.add_argument("--stall", type=float, default=60,
                        help="seconds in which nothing happens after which a case is taken to "
                             "hang")
    parser.add_argument("--part", type=int, default=0,
                        help="cases to an emulator (DOSBox-X 20, DOSBox all)")
    args = parser.parse_args()
    # The program as the build names it.
    program = Path(args.exe).name.upper()
    source = Path(args.source)
    linux_build = Path(args.linux_build).resolve()
    tools = {name: linux_build / name for name in ("quorl", "make_sample_log", "write_screens")}
    for tool in tools.values():
        if not tool.exists():
            print(f"FAIL the Linux build's {tool.name} is missing ({tool}): build the default "
                  "preset first (cmake --workflow --preset default)")
            return 1

    work = Path(args.work)
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    drive = work / "c"
    subprocess.run([tools["write_screens"], str(work)], check=True)
    logs = {}
    for name, calls in (("GEN", "3000"), ("MID", "600")):
        subprocess.run([tools["make_sample_log"], str(work / f"{name}.BBS"), calls, "20"],
                       check=True, capture_output=True)
        logs[name] = (work / f"{name}.BBS").read_bytes()
    inputs = cases.Inputs(program, Path(args.exe).read_bytes(), source,
                          LinuxBuild(tools["quorl"], work / "linux"),
                          (source / "tests/data/LASTCALL.BBS").read_bytes(), logs["GEN"],
                          logs["MID"], (work / "TITLE.CEL").read_bytes(),
                          (work / "USAGE.CEL").read_bytes())
    rows = cases.table(inputs)
    # A machine of its own is DOSBox-X's alone, but for another kind of
    # video card.
    if args.emulator != "dosbox-x":
        for case in [case for case in rows if not dosbox_can_be(case.machine)]:
            print(f"SKIP {case.name}: DOSBox 0.74 cannot be that machine ({case.machine})")
        rows = [case for case in rows if dosbox_can_be(case.machine)]
    # The cases on floppy images last: a run stopped for a hang loses what
    # the emulator had not yet written back to an image; those on machines
    # of their own together, each after the others.
    rows.sort(key=lambda case: (case.floppy is not None, sorted(
        (section, sorted(settings.items())) for section, settings in case.machine.items())))
    for index, case in enumerate(rows):
        case.id = f"C{index + 1:03d}"
    images = lay_out(drive, rows, args.exe, args.helpers, program)
    dosbox_x = args.emulator == "dosbox-x"
    if dosbox_x:
        for folder in [p for p in drive.rglob("*") if p.is_dir() and not any(p.iterdir())]:
            (folder / KEEP).write_bytes(b"")

    def write_batch(todo):
        batch = ["@echo off"]
        for case in todo:
            batch += case_lines(case, program, images)
        batch.append("echo quorl-done>\\R\\DONE.TXT")
        (drive / "RUN.BAT").write_bytes(("\r\n".join(batch) + "\r\n").encode("ascii"))

    emulator = Emulator(args.emulator, work, drive, args.cycles, args.node, args.stall)
    # DOSBox-X: a new one every few cases, since the longer one runs the
    # likelier it stops by itself.
    part = args.part or (20 if args.emulator == "dosbox-x" else len(rows))
    ran = emulator.run(rows, write_batch, lambda case: place(drive, case, images, keep=dosbox_x),
                       part)
    if ran is None:
        return 1
    hung, stopped = ran
    passed, failed = check_all(rows, drive, images, hung, stopped, args.stall)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or hung or stopped else 0


if __name__ == "__main__":
    sys.exit(main())
