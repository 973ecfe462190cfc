#!/usr/bin/env python3
"""QUORL.EXE's tests: one headless DOSBox run executes a table of cases from
one batch file, then every check runs here on the host.

Each case runs in a folder of its own on drive C: (two floppy images, A: and
B:, hold the cases that need DOS's own rules on a disk: a read-only file and
a full disk). The batch file writes each case's errorlevel, console output,
BIOS tick counts and a dump of text memory to C:\\R. The Linux build's quorl
gives the expected bulletins, statuses and console lines where the two
builds must agree; DOS's own error numbers and words are written out here.

  dos_cases.py --exe QUORL.EXE --helpers DIR --linux-build DIR --source DIR
               --work DIR [--cycles N] [--emulator dosbox|dosbox-x] [--node NODE]
               [--stall SECONDS]

--emulator dosbox-x runs the same table in DOSBox-X, the emulators
package's WebAssembly build under Node (dosbox-x/run.js), in parts of 10
cases. A case after which nothing finishes for --stall seconds is named as
hung, and the cases after it run in a new DOSBox.

Prints a line per check and ends with 'N passed, N failed'; exit 1 on any
failure."""

import argparse
import os
import random
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import fat12  # noqa: E402

UNIQUE = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
# DOSBox-X's drive is made from files alone: a folder with nothing in it
# gets this one, which no check counts.
KEEP = "KEEP.ME"


def temporary_name_of(target_name, unique):
    """QUORL.EXE's temporary name for the bulletin `target_name` (NAME.EXT)
    with the unique part `unique`, as a run stopped outright leaves it: Q,
    two characters of an FNV-1a hash of the 8.3 name, five unique ones, and
    the extension with a dollar sign for its last letter."""
    base, _, ext = target_name.upper().rpartition(".")
    dos_name = f"{base[:8]}.{ext[:3]}"
    h = 2166136261
    for c in dos_name.encode("cp437"):
        h = ((h ^ c) * 16777619) % 2**32
    n = len(UNIQUE)
    return f"Q{UNIQUE[h % n]}{UNIQUE[h // n % n]}{unique}.{ext[:2]}$"


class Case:
    """One run: its folder's files before, its DOS command line, and what the
    checks expect. `expect` is filled in from the Linux build where the
    builds must agree."""

    def __init__(self, name, group, arguments, files=None, redirect=True, screen=False,
                 linux=None, status=None, console=None, diagnostic=None, after=None,
                 drive=None, ticks=False, first=None, untouched=(), cwd=None, command=None,
                 verify=None, setup=()):
        self.name = name
        self.group = group
        self.arguments = arguments
        self.files = files or {}
        self.redirect = redirect
        self.screen = screen
        self.linux = linux
        self.status = status
        self.console = console
        self.diagnostic = diagnostic
        self.after = after
        self.drive = drive
        self.ticks = ticks
        self.first = first
        self.untouched = untouched
        # Where the batch runs it from (a DOS path; its own folder if None),
        # the whole command line if not the program and its arguments, a
        # check of its own (verify(case, status, console, rows)), and batch
        # lines run before it.
        self.cwd = cwd
        self.command = command
        self.verify = verify
        self.setup = setup
        self.after_lines = []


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


def linux_run(quorl, log_bytes, arguments, log_name, scratch):
    """Runs the Linux build as a case would: status, stdout, stderr and the
    folder's files afterwards."""
    if scratch.exists():
        shutil.rmtree(scratch)
    scratch.mkdir(parents=True)
    if log_bytes is not None:
        (scratch / log_name).write_bytes(log_bytes)
    result = subprocess.run([quorl, *arguments], cwd=scratch, capture_output=True, timeout=60)
    files = {p.name: p.read_bytes() for p in scratch.iterdir()}
    return result.returncode, result.stdout, result.stderr.decode("utf-8", "replace").strip(), files


# The glyphs the program gives CP437's control bytes (screen/cp437.cc); the
# rest are Python's cp437.
CP437_LOW = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a"
             "\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192"
             "\u2190\u221f\u2194\u25b2\u25bc")
CP437_BYTE = {**{chr(b): b for b in range(0x20, 0x7F)},
              **{bytes([b]).decode("cp437"): b for b in range(0x80, 0x100)},
              **{glyph: i + 1 for i, glyph in enumerate(CP437_LOW)},
              "\u2302": 0x7F, "\r": 0x0D, "\n": 0x0A}


def as_cp437(utf8):
    """The Linux build's UTF-8 console text as the DOS build writes it."""
    return bytes(CP437_BYTE[c] for c in utf8.decode("utf-8"))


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
    parser.add_argument("--stall", type=float, default=10,
                        help="seconds without a case finishing after which a case is taken "
                             "to hang")
    args = parser.parse_args()
    # The program as the build names it.
    program = Path(args.exe).name.upper()

    source = Path(args.source)
    linux_build = Path(args.linux_build)
    quorl = linux_build / "quorl"
    make_sample_log = linux_build / "make_sample_log"
    write_screens = linux_build / "write_screens"
    for tool in (quorl, make_sample_log, write_screens):
        if not tool.exists():
            print(f"FAIL the Linux build's {tool.name} is missing ({tool}): build the default "
                  "preset first (cmake --workflow --preset default)")
            return 1

    work = Path(args.work)
    if work.exists():
        shutil.rmtree(work)
    drive = work / "c"
    results = drive / "R"
    results.mkdir(parents=True)
    scratch = work / "linux"
    shutil.copy(args.exe, drive / program)
    for helper in ("SCRDUMP.COM", "TICKS.COM", "STOP.COM", "PEAKS.COM", "LEVEL.COM"):
        shutil.copy(Path(args.helpers) / helper, drive / helper)
    subprocess.run([write_screens, str(work)], check=True)
    title_cells = (work / "TITLE.CEL").read_bytes()
    usage_cells = (work / "USAGE.CEL").read_bytes()

    sample = (source / "tests/data/LASTCALL.BBS").read_bytes()
    subprocess.run([make_sample_log, str(work / "GEN.BBS"), "3000", "20"], check=True,
                   capture_output=True)
    generated = (work / "GEN.BBS").read_bytes()

    cases = []

    def compare(name, log, base="OUT", group="bulletins", old=None):
        files = {"LOG.BBS": log}
        files.update(old or {})
        cases.append(Case(name, group, ["LOG.BBS", base], files=files,
                          linux=(log, ["LOG.BBS", base])))

    # Bulletins byte for byte as the Linux build writes them.
    compare("sample", sample, base="YESTERDA")
    compare("generated 3,000-call log", generated)
    rng = random.Random(20)
    for i in range(6):
        records = rng.choice([0, 1, 2, 5, 17, 40])
        extra = rng.choice([0, 0, 0, 1, 117])
        compare(f"random-byte log {i + 1} ({records} records + {extra} bytes)",
                bytes(rng.getrandbits(8) for _ in range(records * 118 + extra)))
    for seed in sorted((source / "fuzz/corpus").iterdir()):
        compare(f"fuzz seed {seed.name}", seed.read_bytes())
    compare("old bulletins replaced", sample,
            old={"OUT.ANS": b"old ANS\r\n", "OUT.ASC": b"old ASC\r\n", "OUT.AVT": b"old AVT\r\n"})

    # What DOS reports for each failure it can produce.
    # Redirected, DOS writes CP437, as its console shows it.
    def line(text):
        return as_cp437(text.encode("utf-8")) + b"\r\n"

    def failure(name, arguments, status, console, diagnostic, files=None, after=None, **extra):
        cases.append(Case(name, "failures", arguments, files=files, status=status,
                          console=console, diagnostic=diagnostic, after=after, **extra))

    failure("missing log", ["NOSUCH.BBS", "OUT"], 1, line("\u25a0 Error opening LASTCALL.BBS"),
            "quorl: cannot open NOSUCH.BBS: File not found", after={})
    failure("damaged log (a record cut short)", ["LOG.BBS", "OUT"], 1,
            line("\u25a0 Invalid structure for LASTCALL.BBS"),
            "quorl: LOG.BBS: 59 bytes after record 1, the last whole one",
            files={"LOG.BBS": sample[:177]}, after={"LOG.BBS"})
    failure("missing directory", ["LOG.BBS", "NODIR\\OUT"], 3,
            line("Runtime error 003 at 0001:0201."),
            "quorl: cannot create NODIR\\OUT.QL$: Path not found", files={"LOG.BBS": sample},
            after={"LOG.BBS"})
    failure("a bulletin name that is a directory", ["LOG.BBS", "OUT"], 5,
            line("Runtime error 005 at 0001:0201."),
            "quorl: cannot create OUT.ANS: it is a folder, not a file",
            files={"LOG.BBS": sample, "OUT.ANS/": None}, after={"LOG.BBS", "OUT.ANS/"})
    failure("the log named as an output", ["OUT.ANS", "OUT"], 5,
            line("Runtime error 005 at 0001:0201."),
            "quorl: cannot create OUT.ANS: it is the caller log itself",
            files={"OUT.ANS": sample}, after={"OUT.ANS"})
    failure("the log named as an output through another path", ["OUT.ANS", ".\\OUT"], 5,
            line("Runtime error 005 at 0001:0201."),
            "quorl: cannot create .\\OUT.ANS: it is the caller log itself",
            files={"OUT.ANS": sample}, after={"OUT.ANS"})
    failure("a bulletin named as a device", ["LOG.BBS", "NUL"], 5,
            line("Runtime error 005 at 0001:0201."),
            "quorl: cannot create NUL.ANS: it is a device, not a file", files={"LOG.BBS": sample},
            after={"LOG.BBS"})
    for count in (0, 1, 3):
        arguments = ["LOG.BBS", "OUT", "EXTRA"][:count]
        cases.append(Case(f"{count} arguments", "failures", arguments, files={"LOG.BBS": sample},
                          linux=(sample, arguments),
                          diagnostic=f"quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got "
                                     f"{count}", after={"LOG.BBS"}))
    long_base = "A" * 60 + "\\" + "B" * 56
    failure("arguments longer than the command tail", ["LOG.BBS", long_base], 2, None,
            "quorl: the arguments do not fit the 126 characters DOS passes on",
            files={"LOG.BBS": sample}, after={"LOG.BBS"}, linux=(sample, []))
    old_asc = b"the old ASC bulletin\r\n"
    failure("a read-only bulletin (floppy A:)", ["C:\\LOGS\\SAMPLE.BBS", "A:OUT"], 5,
            line("Runtime error 005 at 0002:0201."),
            "quorl: cannot create A:OUT.ASC: it is read-only: clear its read-only attribute",
            drive=("A", {"OUT.ASC": (old_asc, fat12.READ_ONLY)}))
    old_ans = b"the old ANS bulletin\r\n"
    failure("a full disk (floppy B:)", ["C:\\LOGS\\GEN.BBS", "B:OUT"], 101,
            line("Runtime error 101 at 0001:0202."),
            "quorl: cannot write B:OUT.ANS: short write, nothing was written",
            drive=("B", {"OUT.ANS": (old_ans, 0)}))

    _, _, _, sample_bulletins = linux_run(quorl, sample, ["LOG.BBS", "OUT"], "LOG.BBS", scratch)
    # A failure in the last pass leaves all three old bulletins as they
    # were, and nothing else: a disk with room for two new bulletins, and a
    # read-only .AVT.
    old_three = {"OUT.ANS": (b"last night's ANS\r\n", 0), "OUT.ASC": (b"last night's ASC\r\n", 0),
                 "OUT.AVT": (b"last night's AVT\r\n", 0)}

    def clusters(size):
        return (size + fat12.CLUSTER - 1) // fat12.CLUSTER

    # A log of some 30 calls a day: bulletins large enough that replacing
    # one at a time would free room for the third.
    subprocess.run([make_sample_log, str(work / "MID.BBS"), "600", "20"], check=True,
                   capture_output=True)
    middle = (work / "MID.BBS").read_bytes()
    _, _, _, middle_bulletins = linux_run(quorl, middle, ["LOG.BBS", "OUT"], "LOG.BBS", scratch)
    room = clusters(len(middle_bulletins["OUT.ANS"])) + clusters(len(middle_bulletins["OUT.ASC"]))
    filler = fat12.DATA_CLUSTERS - len(old_three) - room
    room_files = {**old_three, "FILLER.DAT": (bytes(filler * fat12.CLUSTER), 0)}
    read_only_files = {**old_three, "OUT.AVT": (old_three["OUT.AVT"][0], fat12.READ_ONLY)}

    def all_three_old(case_files, status_wanted):
        def verify(case, status, console, rows):
            after = fat12.read(images[case.id].read_bytes())
            checks = [(f"errorlevel {status_wanted}", status == status_wanted, f"got {status}")]
            for name, before in case_files.items():
                checks.append((f"{name} as it was", after.get(name) == before,
                               f"now {after.get(name, (None,))[0]!r:.60}"))
            strays = sorted(set(after) - set(case_files))
            checks.append(("nothing else on the disk", not strays, f"left {strays}"))
            return checks
        return verify

    cases.append(Case("a disk with room for two new bulletins (floppy B:)", "failures",
                      ["C:\\LOGS\\MID.BBS", "B:OUT"], drive=("B", room_files),
                      verify=all_three_old(room_files, 101)))
    cases.append(Case("a read-only .AVT (floppy A:)", "failures",
                      ["C:\\LOGS\\SAMPLE.BBS", "A:OUT"], drive=("A", read_only_files),
                      verify=all_three_old(read_only_files, 5)))

    # A stop the sysop asks for, left by the BIOS as a key press does: the
    # run ends with errorlevel 255 at its first block, leaving no temporary
    # and the old bulletins as they were.
    old = {"OUT.ANS": b"old ANS\r\n", "OUT.ASC": b"old ASC\r\n", "OUT.AVT": b"old AVT\r\n"}
    for key, what in (("C", "Ctrl-C"), ("B", "Ctrl-Break")):
        cases.append(Case(f"{what} during a run", "failures", ["LOG.BBS", "OUT"],
                          files={"LOG.BBS": sample, **old}, status=255, console=b"",
                          after={"LOG.BBS", *old}, first=f"\\STOP.COM {key}",
                          untouched=tuple(old)))

    # Leftovers: one of a run stopped outright is removed by the next run;
    # files of other names stay.
    # A leftover begins as its bulletin does: what a run writes first.
    leftovers = {temporary_name_of(f"OUT.{ext}", unique): sample_bulletins[f"OUT.{ext}"][:200]
                 for ext, unique in (("ANS", "K7Q2Z"), ("ASC", "00000"), ("AVT", "ZZZZ9"))}
    ours = temporary_name_of("OUT.ANS", "K7Q2Z")
    keep = {temporary_name_of("OTHER.ANS", "K7Q2Z"): b"another bulletin's\r\n",
            ours[:-1] + "S": b"not ours\r\n", ours[:8] + ".TXT": b"not ours\r\n",
            ours[0] + ("X" if ours[1] != "X" else "Y") + ours[2:]: b"not ours\r\n",
            "OUT.BAK": b"keep\r\n"}
    files = {"LOG.BBS": sample, **leftovers, **keep}
    cases.append(Case("a leftover temporary removed by the next run", "leftovers",
                      ["LOG.BBS", "OUT"], files=files, linux=(sample, ["LOG.BBS", "OUT"]),
                      after={"LOG.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT", *keep}))

    # On the console: the title picture, the pause, the usage screen, a
    # failure line in its colours.
    cases.append(Case("title picture on the console", "screens", ["LOG.BBS", "OUT"],
                      files={"LOG.BBS": sample}, redirect=False, screen=True, ticks=True,
                      linux=(sample, ["LOG.BBS", "OUT"])))
    cases.append(Case("usage screen on the console", "screens", [], redirect=False, screen=True,
                      status=2, diagnostic="quorl: expected 2 arguments (CALLER-LOG BASE-NAME), "
                                           "got 0", after={}))
    cases.append(Case("failure line on the console", "screens", ["NOSUCH.BBS", "OUT"],
                      redirect=False, screen=True, status=1,
                      diagnostic="quorl: cannot open NOSUCH.BBS: File not found", after={}))
    cases.append(Case("redirected run takes no pause", "screens", ["LOG.BBS", "OUT"],
                      files={"LOG.BBS": sample}, ticks=True, linux=(sample, ["LOG.BBS", "OUT"])))

    # ---- the surroundings of a real board -----------------------------------------
    # Checks of the cases below, as a list of (what, ok, detail); each one
    # is given the case, its errorlevel, console bytes and screen rows.
    _, _, _, linux_bulletins = linux_run(quorl, sample, ["LOG.BBS", "OUT"], "LOG.BBS", scratch)
    _, _, _, linux_generated = linux_run(quorl, generated, ["LOG.BBS", "OUT"], "LOG.BBS", scratch)
    bulletin_bytes = {id(sample): linux_bulletins, id(generated): linux_generated}

    def ours(folder, base):
        """What a run on `base` can make in `folder`: its bulletins, their
        temporaries and its lock (8.3, upper case)."""
        base = base.upper()[:8]
        names = {f"{base}.{ext}" for ext in ("ANS", "ASC", "AVT", "QL$")}
        prefixes = {temporary_name_of(f"{base}.{ext}", "00000")[:3] + "|" + ext[:2] + "$"
                    for ext in ("ANS", "ASC", "AVT")}
        found = set()
        if folder.is_dir():
            for p in folder.iterdir():
                stem, _, ext = p.name.partition(".")
                if p.name in names or (len(stem) == 8 and f"{stem[:3]}|{ext}" in prefixes):
                    found.add(p.name)
        return found

    def expect_bulletins(folder, base, log):
        want = bulletin_bytes[id(log)]
        results = []
        for ext in ("ANS", "ASC", "AVT"):
            path = folder / f"{base.upper()[:8]}.{ext}"
            now = path.read_bytes() if path.exists() else None
            results.append((f"{path.name} byte for byte as the Linux build's",
                            now == want[f"OUT.{ext}"], "missing" if now is None else "differs"))
        return results

    def made_or_refused(folder, base, log, refusals=(2, 3)):
        """Errorlevel 0 with the Linux build's bulletins and nothing else of
        the run's, or a refusal (usage or path not found) that made
        nothing; a hang, 202, 203 or any other level is neither."""
        def verify(case, status, console, rows):
            left = ours(folder, base)
            if status == 0:
                return expect_bulletins(folder, base, log) + [
                    ("only the three bulletins of the run in its folder",
                     left == {f"{base.upper()[:8]}.{e}" for e in ("ANS", "ASC", "AVT")},
                     f"left {sorted(left)}")]
            return [(f"errorlevel 0 or a refusal ({', '.join(map(str, refusals))})",
                     status in refusals, f"got {status}"),
                    ("a refusal makes nothing", not left, f"left {sorted(left)}"),
                    ("a refusal says why (handle 2)", rows[0].startswith("quorl: "),
                     f"got {rows[0].rstrip()!r}")]
        return verify

    def surrounding(name, group, command, verify, cwd="\\", files=None, setup=()):
        cases.append(Case(name, group, [], files=files, cwd=cwd, command=command, verify=verify,
                          setup=setup))

    # Bulletin folders of a real board's size, with a leftover of the base
    # among the display files: the search finds it and keeps nothing per
    # file.
    for count in (40, 500, 2000):
        folder = drive / f"F{count}"
        folder.mkdir()
        for i in range(count):
            (folder / f"FILE{i:04d}.TXT").write_bytes(b"a display file\r\n")
        left_over = temporary_name_of("OUT.ANS", "K7Q2Z")
        (folder / left_over).write_bytes(linux_bulletins["OUT.ANS"][:200])

        def folder_verify(case, status, console, rows, folder=folder, count=count,
                          left_over=left_over):
            names = {p.name for p in folder.iterdir()}
            others = {n for n in names if n.startswith("FILE")}
            return [("errorlevel 0", status == 0, f"got {status}")] + \
                expect_bulletins(folder, "OUT", sample) + [
                ("the leftover removed", left_over not in names, ""),
                (f"the {count} other files kept", len(others) == count, f"{len(others)} left"),
                ("nothing else of the run's", ours(folder, "OUT") ==
                 {"OUT.ANS", "OUT.ASC", "OUT.AVT"}, f"{sorted(ours(folder, 'OUT'))}")]
        surrounding(f"a folder of {count} files and a leftover", "folders",
                    f"\\{program} C:\\LOGS\\SAMPLE.BBS \\F{count}\\OUT", folder_verify)

    # Base paths of every length DOS can take and a few more, at several
    # folder depths: from the root with the log beside the program and an
    # absolute base, and from the board's folder with both relative. Each
    # case's first folder is its own.
    (drive / "LASTCALL.BBS").write_bytes(sample)
    board = drive / "BBS"
    board.mkdir()
    (board / "LASTCALL.BBS").write_bytes(sample)
    tags = iter(f"P{a}{b}" for a in UNIQUE for b in UNIQUE)

    def layout(length, depth, fixed):
        """Folder names and a base name, 1-8 characters each, the first
        folder starting with a tag of its own, whose path is `length` long
        with `fixed` characters before it; None when it cannot be."""
        room = length - fixed - depth  # less the separators after the folders
        tag = next(tags) if depth else ""
        sizes = ([len(tag)] + [1] * (depth - 1) if depth else []) + [1]
        if not sum(sizes) <= room <= 8 * len(sizes):
            return None
        extra = room - sum(sizes)
        for i in reversed(range(len(sizes))):
            grow = min(8 - sizes[i], extra)
            sizes[i] += grow
            extra -= grow
        parts = [(tag if i == 0 else "").ljust(size, "ABCDEFGH"[i]) for i, size in
                 enumerate(sizes[:-1])]
        return parts, "YESTERDY"[:sizes[-1]]

    for mode, fixed, cwd in (("from the root", 3, "\\"), ("from the board's folder", 0, "\\BBS")):
        for length in range(1 if fixed == 0 else 4, 92):
            for depth in (0, 1, 2, 4, 6, 8):
                made = layout(length, depth, fixed)
                if made is None:
                    continue
                parts, base = made
                top = drive if fixed else board
                folder = top.joinpath(*parts)
                folder.mkdir(parents=True, exist_ok=True)
                path = "\\".join(parts + [base])
                if fixed:
                    path = "C:\\" + path
                assert len(path) == length, (path, length)
                surrounding(f"base path of {length} characters, {depth} folders deep, {mode}",
                            "paths", f"\\{program} LASTCALL.BBS {path}",
                            made_or_refused(folder, base, sample), cwd=cwd)

    # Names DOS cannot hold, or a base that is not a file name: the usage
    # screen and errorlevel 2, nothing written. < > and | reach a program
    # only inside quotes, which DOS's shell passes on; a quote left open
    # would take the case's own redirection with it.
    (drive / "TEXT").mkdir()
    bad_names = ["YEST*", "YEST?RDY", "A+B", "YESTERDY.X", "YESTERDY.", "C:\\TEXT\\.", "TEXT\\.",
                 "..", "TEXT\\.."] + [f"A{c}B" for c in "*?+,;=[]"] + \
                ['"A<B"', '"A>B"', '"A|B"', 'A"B"']
    for bad in bad_names:
        def name_verify(case, status, console, rows):
            folder = drive / case.id
            left = {p.name for p in folder.rglob("*")} - {"LOG.BBS", "TEXT", KEEP}
            text = {p.name for p in (drive / "TEXT").iterdir()} - {KEEP}
            return [("errorlevel 2 (the usage screen)", status == 2, f"got {status}"),
                    ("the usage screen, not DOS's error 2",
                     console is not None and b"Incorrect Parameters" in console and b"Runtime error" not in
                     console, f"console {console!r:.80}"),
                    ("nothing written", not left and not text, f"left {sorted(left | text)}"),
                    ("a diagnostic on handle 2", rows[0].startswith("quorl: "),
                     f"got {rows[0].rstrip()!r}")]
        cases.append(Case(f"the base name {bad} refused", "names", ["LOG.BBS", bad],
                          files={"LOG.BBS": sample, "TEXT/": None}, verify=name_verify))

    ra = drive / "RA"
    (ra / "TXTFILES").mkdir(parents=True)
    for i in range(40):
        (ra / "TXTFILES" / f"BULL{i:02d}.ANS").write_bytes(b"a display file\r\n")
    # The nightly batch of QUORL.TXT as it is written there, under C:\RA,
    # several nights with the sample and a 3,000-call log, and a night
    # without a log: what it leaves and what it logs.
    guide = (source / "docs/dos.txt.in").read_text()
    block = guide[guide.index("    @ECHO OFF"):]
    nightly = []
    for text in block.splitlines():
        if not text.startswith("    "):
            break
        nightly.append(text[4:])
    nightly_program = next((w for t in nightly for w in t.split() if w.upper().startswith("C:\\RA\\QUORL")), None)
    shutil.copy(args.exe, ra / program)
    (ra / "NIGHTLY.BAT").write_bytes(("\r\n".join(nightly) + "\r\n").encode("ascii"))
    # The last night a folder stands at the .ASC's name (a DOS error): the
    # batch says the old bulletins are kept, and they must be.
    nights = [sample, generated, generated, sample, None, sample, generated]
    blocked_night = len(nights) - 1
    for night, log in enumerate(nights):
        copy = f"copy \\LOGS\\{'SAMPLE' if log is sample else 'GEN'}.BBS \\RA\\LASTCALL.BBS >NUL" \
            if log is not None else "del \\RA\\LASTCALL.BBS"
        keep = f"\\R\\N{night + 1}"
        (results / f"N{night + 1}").mkdir()
        blocking = ["del \\RA\\TXTFILES\\YESTERDY.ASC", "md \\RA\\TXTFILES\\YESTERDY.ASC"] \
            if night == blocked_night else []

        def night_verify(case, status, console, rows, night=night, log=log, keep=keep):
            folder = results / f"N{night + 1}"
            kept = folder / "LOG.TXT"
            logged = [t.rstrip() for t in kept.read_text().splitlines()] if kept.exists() else []
            checks = [("QUORL.TXT's batch runs the program as built",
                       (nightly_program or "").upper() == f"C:\\RA\\{program}",
                       f"the batch runs {nightly_program}")]
            if night == blocked_night:
                checks += [("errorlevel 5 (a folder at YESTERDY.ASC)", status == 5, f"got {status}"),
                           ("the batch logs the DOS error",
                            logged == ["QUORL: a DOS error, the old bulletins kept"],
                            f"logged {logged}")]
                checks += [("last night's kept: " + what, ok, detail) for what, ok, detail in
                           expect_bulletins(folder, "YESTERDY", nights[night - 1])
                           if "ASC" not in what]
            elif log is None:
                checks += [("errorlevel 1 (no caller log)", status == 1, f"got {status}"),
                           ("the batch logs the missing log",
                            logged == ["QUORL: LASTCALL.BBS is missing or damaged"],
                            f"logged {logged}")]
                checks += [("last night's kept: " + what, ok, detail) for what, ok, detail in
                           expect_bulletins(folder, "YESTERDY", nights[night - 1])]
            else:
                checks += [("errorlevel 0", status == 0, f"got {status}"),
                           ("the batch logs nothing on a good night", not logged,
                            f"logged {logged}")]
                checks += expect_bulletins(folder, "YESTERDY", log)
            names = {p.name for p in (ra / "TXTFILES").iterdir()}
            strays = names - {f"BULL{i:02d}.ANS" for i in range(40)} - \
                {"YESTERDY.ANS", "YESTERDY.ASC", "YESTERDY.AVT"}
            return checks + [("nothing else left in TXTFILES", not strays,
                              f"left {sorted(strays)}")]
        # The log of each night is kept apart, so that every night's lines
        # can be checked after the run.
        surrounding(f"the nightly batch of QUORL.TXT, night {night + 1}", "nightly",
                    "call \\RA\\NIGHTLY.BAT", night_verify,
                    setup=[copy, "if exist \\RA\\NIGHTLY.LOG del \\RA\\NIGHTLY.LOG", *blocking])
        # One by one: a folder among them stops a copy of YESTERDY.*.
        cases[-1].after_lines = [f"copy \\RA\\TXTFILES\\YESTERDY.{ext} {keep} >NUL"
                                 for ext in ("ANS", "ASC", "AVT")] + [
                                 f"if exist \\RA\\NIGHTLY.LOG copy \\RA\\NIGHTLY.LOG {keep}\\LOG.TXT >NUL"]
        if night == blocked_night:
            cases[-1].after_lines.append("rd \\RA\\TXTFILES\\YESTERDY.ASC")

    # The run the issue saw end with 0 or 203 by turns: the same command, one
    # run after another, with other programs between.
    for night in range(6):
        surrounding(f"QUORL C:\\LASTCALL.BBS C:\\RA\\TXTFILES\\YESTERDY, run {night + 1}", "again",
                    f"\\{program} C:\\LASTCALL.BBS C:\\RA\\TXTFILES\\YESTERDY",
                    made_or_refused(ra / "TXTFILES", "YESTERDY", sample, refusals=()),
                    setup=["\\TICKS.COM \\R\\TICKS.TXT"] if night % 2 else [])

    # Free memory lowered step by step (loadfix keeps N KB until loadfix
    # -f): at every level the program works, says that memory is short, or
    # is not loaded at all (DOS refuses the .EXE whose minimum it cannot
    # give, and leaves the errorlevel as it was, 77 here); in the last two
    # it writes nothing. Kilobyte by kilobyte about the program's minimum
    # in DOSBox (some 79 KB with the PSP and environment), down to 16 KB.
    memory_outcomes = []
    for kilobytes in [*range(500, 546, 4), *range(546, 562), *range(562, 617, 6)]:
        def memory_verify(case, status, console, rows, kilobytes=kilobytes):
            folder = drive / case.id
            free = results / f"{case.id}.FRE"
            said = free.read_text(errors="replace") if free.exists() else ""
            words = said.split()
            free_kb = next((w for w, n in zip(words, words[1:] + [""]) if n.upper().startswith("K")
                            and w.isdigit()), "?")
            memory_outcomes.append(status)
            left = {p.name for p in folder.iterdir()} - {"LOG.BBS", KEEP}
            where = f" ({free_kb} KB free)" if free_kb != "?" else ""
            if not (results / f"{case.id}.SCR").exists():
                # Below what a .COM of the tests' own needs (DOSBox-X has
                # less free): LEVEL.COM did not run either, so the errorlevel
                # says nothing, and QUORL.EXE, which needs more, cannot have
                # run.
                return [("below the tests' own programs' need: nothing written" + where,
                         not left, f"left {left}")]
            if status == 0:
                return expect_bulletins(folder, "OUT", sample) + [
                    ("works" + where, left == {"OUT.ANS", "OUT.ASC", "OUT.AVT"}, f"left {left}")]
            if status == 77:
                return [("not loaded by DOS, nothing written" + where, not left, f"left {left}")]
            return [("says that memory is short (errorlevel 8)" + where, status == 8,
                     f"got {status}"),
                    ("the diagnostic says so", rows[0].rstrip() == "quorl: not enough memory",
                     f"got {rows[0].rstrip()!r}"),
                    ("nothing written", not left, f"left {left}")]
        cases.append(Case(f"with loadfix -{kilobytes}", "memory", ["LOG.BBS", "OUT"],
                          files={"LOG.BBS": sample}, verify=memory_verify,
                          setup=[f"loadfix -{kilobytes} >NUL", "mem >@R@.FRE", "\\LEVEL.COM 77"]))
        cases[-1].after_lines = ["loadfix -f >NUL"]

    # ---- the drive, the floppies and the batch file --------------------------------
    logs = drive / "LOGS"
    logs.mkdir()
    (logs / "SAMPLE.BBS").write_bytes(sample)
    (logs / "GEN.BBS").write_bytes(generated)
    (logs / "MID.BBS").write_bytes(middle)
    (drive / "RC.BAT").write_bytes(("\r\n".join(RC_BAT) + "\r\n").encode("ascii"))
    images = {}
    # The cases on floppy images last: a run stopped for a hang loses what
    # DOSBox had not yet written back to an image.
    cases.sort(key=lambda case: case.drive is not None)
    for index, case in enumerate(cases):
        case.id = f"C{index + 1:03d}"
        folder = drive / case.id
        folder.mkdir()
        for name, data in case.files.items():
            if name.endswith("/"):
                (folder / name[:-1]).mkdir()
            else:
                (folder / name).write_bytes(data)
        if case.drive is not None:
            letter, image_files = case.drive
            images[case.id] = drive / f"D{case.id}.IMG"
            images[case.id].write_bytes(fat12.make(image_files))

    def case_lines(case):
        r = f"\\R\\{case.id}"
        cwd = case.cwd or "\\" + case.id
        lines = [f"echo {case.id}>{r}.GO", f"cd {cwd}", "cls"]
        lines += [line.replace("@R@", r) for line in case.setup]
        if case.drive is not None:
            # Mounted for its case alone: the unmount writes the image back,
            # which a run stopped for a hang would not.
            lines.append(f"imgmount {case.drive[0].lower()} C:\\{images[case.id].name} -t floppy >NUL")
        if case.ticks:
            lines.append(f"\\TICKS.COM {r}.TCK")
        if case.first is not None:
            lines.append(case.first)
        command = case.command or " ".join([f"\\{program}", *case.arguments])
        lines.append(command + (f" >{r}.CON" if case.redirect else ""))
        lines.extend(errorlevel_lines(f"{r}.RC"))
        lines.append(f"\\PEAKS.COM {r}.MEM")
        if case.ticks:
            lines.append(f"\\TICKS.COM {r}.TCK")
        lines.append(f"\\SCRDUMP.COM {r}.SCR")
        lines.extend(case.after_lines)
        lines.append("cd \\")
        if case.drive is not None:
            lines.append(f"imgmount -u {case.drive[0].lower()} >NUL")
        return lines

    def write_batch(todo):
        batch = ["@echo off"]
        for case in todo:
            batch.extend(case_lines(case))
        batch.append("echo done>\\R\\DONE.TXT")
        (drive / "RUN.BAT").write_bytes(("\r\n".join(batch) + "\r\n").encode("ascii"))

    if args.emulator == "dosbox-x":
        for folder in [p for p in drive.rglob("*") if p.is_dir() and not any(p.iterdir())]:
            (folder / KEEP).write_bytes(b"")
    conf = (Path(__file__).resolve().parent / "dosbox.conf.in").read_text()
    conf = conf.replace("@BATCH@", "RUN.BAT").replace("@CAPTURES@", str(work))
    conf = conf.replace("@CYCLES@", args.cycles)
    if args.emulator == "dosbox-x":
        # Its own settings for what DOSBox 0.74's file sets (that file
        # stops it); its C: is the package's in-memory folder, made from
        # the drive.
        conf = f"[cpu]\ncycles={args.cycles}\n[autoexec]\nmount c .\nc:\ncall RUN.BAT\n"
    else:
        conf = conf.replace("@DRIVE_C@", str(drive))
    (work / "dosbox.conf").write_text(conf)
    env = dict(os.environ, HOME=str(work), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")

    def run_once():
        """Runs the batch; gives True when it ran to its end, False when no
        case finished for --stall seconds (the run is then stopped), None
        when DOSBox-X itself stopped with an error (the drive is then as it
        was)."""
        if args.emulator == "dosbox-x":
            driver = Path(__file__).resolve().parent / "dosbox-x" / "run.js"
            done = subprocess.run([args.node, str(driver), str(drive), str(work / "dosbox.conf"),
                                   "R/DONE.TXT", str(args.stall)], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
            if done.returncode == 4:
                print(f"DOSBox-X stopped at {done.stdout.strip() or 'its start'}: "
                      f"{done.stderr.strip()}")
                return None
            if done.returncode not in (0, 3):
                raise RuntimeError(f"the DOSBox-X driver failed with status {done.returncode}")
            return done.returncode == 0
        process = subprocess.Popen(["dosbox", "-conf", str(work / "dosbox.conf")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seen, changed = None, time.monotonic()
        while process.poll() is None:
            time.sleep(0.2)
            now = sorted(p.name for p in results.iterdir())
            if now != seen:
                seen, changed = now, time.monotonic()
            elif time.monotonic() - changed > args.stall:
                process.kill()
                process.wait()
                return False
        return True

    # A case that hangs stops the run: it is named, and the cases after it
    # run in a new one.
    started = time.monotonic()
    hung = []
    todo = list(cases)
    runs = 0
    # DOSBox-X (the WebAssembly build) itself stops now and then with an
    # error of its own, wherever the run is, whatever the program: the table
    # goes to it in parts, and a part it stopped in runs again from the
    # drive as it was.
    # Small parts: the longer a run, the likelier it stops, and the less a
    # part that stopped costs to run again.
    part = 10 if args.emulator == "dosbox-x" else len(todo)
    tries = again = 0
    stopped = []
    while todo:
        chunk = todo[:part]
        write_batch(chunk)
        runs += 1
        ended = run_once()
        if ended is None:
            tries += 1
            again += 1
            if tries < 15:
                continue
            print(f"FAIL DOSBox-X stopped with an error {tries} times in cases "
                  f"{chunk[0].id}-{chunk[-1].id}")
            stopped.extend(chunk)
            todo = todo[len(chunk):]
            tries = 0
            continue
        tries = 0
        if ended and (results / "DONE.TXT").exists():
            (results / "DONE.TXT").unlink()
            todo = todo[len(chunk):]
            continue
        begun = [c for c in chunk if (results / f"{c.id}.GO").exists()]
        if not begun:
            print(f"FAIL the {args.emulator} run stopped before its first case")
            return 1
        stuck = begun[-1]
        hung.append(stuck)
        print(f"HUNG {stuck.id} {stuck.name}: nothing finished for {args.stall:.0f} s")
        todo = todo[todo.index(stuck) + 1:]
        (results / "DONE.TXT").unlink(missing_ok=True)
    print(f"{args.emulator} ran {len(cases)} cases in {time.monotonic() - started:.1f} s "
          f"({runs} run{'s' if runs != 1 else ''}, "
          f"{f'{again} of them again after DOSBox-X stopped with an error of its own, ' if again else ''}"
          f"{len(hung)} hung)")

    # ---- the checks ---------------------------------------------------------------
    outcome = []

    def check(case, what, ok, detail=""):
        outcome.append(ok)
        print(("PASS " if ok else "FAIL ") + f"{case.name}: {what}" +
              ("" if ok else f"  -- {detail}"))

    def screen_rows(dump):
        return [dump[160 * r:160 * r + 160:2].decode("cp437") for r in range(25)]

    peaks = []
    for case in cases:
        folder = drive / case.id
        r = results / case.id
        # What the program left at its end (PEAKS.COM; "none" where it did
        # not run): the stack's and the heap's peaks within their room. A
        # touched guard below the stack ends the run itself with 202.
        mem = r.with_suffix(".MEM")
        left_peaks = mem.read_text().split() if mem.exists() else []
        if len(left_peaks) == 4:
            stack_peak, heap_peak, stack_size, heap_size = map(int, left_peaks)
            peaks.append((stack_peak, heap_peak, stack_size, heap_size, case.name))
            check(case, "the stack kept off the guard below it", stack_peak < stack_size - 64,
                  f"stack peak {stack_peak} of {stack_size}")
        rc_file = r.with_suffix(".RC")
        words = rc_file.read_text().split() if rc_file.exists() else []
        status = int(words[0]) if words else None
        console = r.with_suffix(".CON").read_bytes() if r.with_suffix(".CON").exists() else None
        dump = r.with_suffix(".SCR").read_bytes() if r.with_suffix(".SCR").exists() else b""
        rows = screen_rows(dump) if len(dump) == 4002 else [""] * 25
        left = {p.name + ("/" if p.is_dir() else "") for p in folder.iterdir()} - {KEEP}
        expected_files = None
        if case in hung:
            check(case, "ends in bounded time", False, f"hung: nothing finished for "
                  f"{args.stall:.0f} s")
        if case in stopped:
            check(case, "runs", False, "DOSBox-X itself stopped with an error, again and again")
        if case.verify is not None:
            for what, ok, detail in case.verify(case, status, console, rows):
                check(case, what, ok, detail)
        if case.linux is not None:
            log, arguments = case.linux
            l_status, l_out, l_err, l_files = linux_run(quorl, log, arguments, "LOG.BBS",
                                                        scratch)
            if case.status is None:
                check(case, f"errorlevel {l_status} as the Linux build's", status == l_status,
                      f"got {status}")
            if case.redirect and case.console is None:
                l_cp437 = as_cp437(l_out)
                check(case, "console lines as the Linux build's, in CP437", console == l_cp437,
                      f"got {console!r}, Linux {l_cp437!r}")
            if case.group in ("bulletins", "leftovers", "screens") and l_status == 0:
                for name in ("OUT.ANS", "OUT.ASC", "OUT.AVT"):
                    dos_name = name.replace("OUT", case.arguments[1])
                    dos_bytes = (folder / dos_name).read_bytes() if (folder / dos_name).exists() \
                        else None
                    check(case, f"{dos_name} byte for byte as the Linux build's",
                          dos_bytes == l_files.get(name.replace("OUT", case.arguments[1])),
                          "differs" if dos_bytes is not None else "missing")
            if case.after is None:
                expected_files = set(l_files)
            if case.diagnostic is None and l_status != 0 and case.redirect:
                check(case, "diagnostic on the screen as the Linux build's", rows[0].rstrip() ==
                      l_err, f"got {rows[0].rstrip()!r}, Linux {l_err!r}")
        if case.status is not None:
            check(case, f"errorlevel {case.status}", status == case.status, f"got {status}")
        if case.console is not None:
            check(case, "console line", console == case.console, f"got {console!r}")
        if case.diagnostic is not None and case.redirect:
            check(case, "diagnostic on the screen (handle 2)", rows[0].rstrip() == case.diagnostic,
                  f"got {rows[0].rstrip()!r}")
        if case.after is not None:
            expected_files = set(case.after)
        for name in case.untouched:
            now = (folder / name).read_bytes() if (folder / name).exists() else None
            check(case, f"the old {name} untouched", now == case.files[name], f"now {now!r:.60}")
        if expected_files is not None:
            check(case, "nothing else left in its folder", left == expected_files,
                  f"left {sorted(left)}, expected {sorted(expected_files)}")
        if case.drive is not None and case.verify is None:
            letter, before = case.drive
            after = fat12.read(images[case.id].read_bytes())
            strays = [n for n in after if n not in ("OUT.ANS", "OUT.ASC", "OUT.AVT")]
            check(case, f"no temporary left on {letter}:", not strays, f"left {strays}")
            for name, (data, attributes) in before.items():
                check(case, f"the old {name} untouched", after.get(name) == (data, attributes),
                      f"now {after.get(name)!r:.80}")
            if case.name == "a read-only bulletin (floppy A:)":
                # Seen before anything is written: no bulletin is new.
                check(case, "nothing but the old bulletin on the floppy",
                      set(after) == {"OUT.ASC"}, f"{sorted(after)}")
            if case.name == "a full disk (floppy B:)":
                check(case, "nothing but the old bulletin on the full disk",
                      set(after) == {"OUT.ANS"}, f"{sorted(after)}")
        if case.ticks:
            ticks = [int(t) for t in r.with_suffix(".TCK").read_text().split()] \
                if r.with_suffix(".TCK").exists() else []
            took = ticks[1] - ticks[0] if len(ticks) == 2 else None
            if case.redirect:
                check(case, "no pause when redirected (under 6 ticks)",
                      took is not None and took < 6, f"took {took} ticks")
            else:
                check(case, "the pause is 55 ticks (3000 ms), the run under 4 more",
                      took is not None and 55 <= took <= 58, f"took {took} ticks")
                print(f"     run with the pause: {took} BIOS ticks")
        if case.screen:
            cursor = (dump[4000], dump[4001]) if len(dump) == 4002 else None
            if case.name.startswith("title"):
                check(case, "text memory cell for cell as the title picture",
                      dump[:4000] == title_cells[:4000],
                      f"{sum(a != b for a, b in zip(dump, title_cells[:4000]))} bytes differ")
                check(case, "cursor left at 50,18", cursor == (50, 18), f"at {cursor}")
            elif case.name.startswith("usage"):
                row = usage_cells[4001]
                same = dump[:160 * (row - 1)] == usage_cells[:160 * (row - 1)]
                check(case, "text memory cell for cell as the usage screen", same,
                      f"rows differ: {[i + 1 for i in range(row - 1) if dump[160 * i:160 * i + 160] != usage_cells[160 * i:160 * i + 160]]}")
                check(case, "diagnostic (handle 2) on the line after it",
                      rows[row - 1].rstrip() == case.diagnostic, f"got {rows[row - 1]!r}")
            else:
                want = [(0xFE, 0x02), (ord(" "), 0x0F)] + \
                       [(ord(c), 0x0F) for c in "Error opening "] + \
                       [(ord(c), 0x0D) for c in "LASTCALL.BBS"]
                got = [(dump[2 * i], dump[2 * i + 1]) for i in range(len(want))]
                check(case, "failure line A in its colours on row 1", got == want, f"got {got}")
                check(case, "diagnostic (handle 2) on the next line",
                      rows[1].rstrip() == case.diagnostic, f"got {rows[1]!r}")

    # The steps cross the line: the program ran at some and was refused at
    # others, or the table showed nothing.
    ran = [s for s in memory_outcomes if s == 0]
    refused = [s for s in memory_outcomes if s in (8, 77)]
    outcome.append(bool(ran and refused))
    print(("PASS " if ran and refused else "FAIL ") +
          f"free memory lowered step by step: {len(ran)} levels ran, {len(refused)} refused")
    if peaks:
        stack_most = max(peaks, key=lambda p: p[0])
        heap_most = max(peaks, key=lambda p: p[1])
        print(f"stack peak {stack_most[0]} of {stack_most[2]} bytes ({stack_most[4]}); "
              f"heap peak {heap_most[1]} of {heap_most[3]} bytes ({heap_most[4]})")
    passed, failed = outcome.count(True), outcome.count(False)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or hung or stopped else 0


if __name__ == "__main__":
    sys.exit(main())
