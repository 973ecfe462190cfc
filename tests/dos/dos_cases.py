#!/usr/bin/env python3
"""QUORL.COM's tests: one headless DOSBox run executes a table of cases from
one batch file, then every check runs here on the host.

Each case runs in a folder of its own on drive C: (two floppy images, A: and
B:, hold the cases that need DOS's own rules on a disk: a read-only file and
a full disk). The batch file writes each case's errorlevel, console output,
BIOS tick counts and a dump of text memory to C:\\R. The Linux build's quorl
gives the expected bulletins, statuses and console lines where the two
builds must agree; DOS's own error numbers and words are written out here.

  dos_cases.py --com QUORL.COM --helpers DIR --linux-build DIR --source DIR
               --work DIR [--cycles N]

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


def temporary_name_of(target_name, unique):
    """QUORL.COM's temporary name for the bulletin `target_name` (NAME.EXT)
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
                 drive=None, ticks=False, first=None, untouched=()):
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


def errorlevel_lines(path):
    # The redirection of an IF line is carried out even when its test fails,
    # so each line appends and only the one exact test writes anything.
    # 255 is the highest: DOS has no errorlevel 256 to test against.
    lines = [f"if errorlevel 255 echo 255>>{path}"]
    lines += [f"if errorlevel {n} if not errorlevel {n + 1} echo {n}>>{path}" for n in
              range(254, 0, -1)]
    lines.append(f"if not errorlevel 1 echo 0>>{path}")
    return lines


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--com", required=True)
    parser.add_argument("--helpers", required=True)
    parser.add_argument("--linux-build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cycles", default="max")
    args = parser.parse_args()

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
    shutil.copy(args.com, drive / "QUORL.COM")
    for helper in ("SCRDUMP.COM", "TICKS.COM", "STOP.COM"):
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
    def line(text):
        return text.encode("utf-8") + b"\r\n"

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
            "quorl: cannot create NODIR\\OUT.ANS: Path not found", files={"LOG.BBS": sample},
            after={"LOG.BBS"})
    failure("a bulletin name that is a directory", ["LOG.BBS", "OUT"], 5,
            line("Runtime error 005 at 0001:0205."),
            "quorl: cannot rename the new file to OUT.ANS: Access denied",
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
            line("Runtime error 005 at 0002:0205."),
            "quorl: cannot rename the new file to A:OUT.ASC: Access denied",
            drive=("A", {"OUT.ASC": (old_asc, fat12.READ_ONLY)}))
    old_ans = b"the old ANS bulletin\r\n"
    failure("a full disk (floppy B:)", ["C:\\LOGS\\GEN.BBS", "B:OUT"], 101,
            line("Runtime error 101 at 0001:0202."),
            "quorl: cannot write B:OUT.ANS: short write, nothing was written",
            drive=("B", {"OUT.ANS": (old_ans, 0)}))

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
    _, _, _, sample_bulletins = linux_run(quorl, sample, ["LOG.BBS", "OUT"], "LOG.BBS", scratch)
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

    # ---- the drive, the floppies and the batch file --------------------------------
    logs = drive / "LOGS"
    logs.mkdir()
    (logs / "SAMPLE.BBS").write_bytes(sample)
    (logs / "GEN.BBS").write_bytes(generated)
    batch = ["@echo off"]
    images = {}
    for index, case in enumerate(cases):
        case.id = f"C{index + 1:02d}"
        folder = drive / case.id
        folder.mkdir()
        for name, data in case.files.items():
            if name.endswith("/"):
                (folder / name[:-1]).mkdir()
            else:
                (folder / name).write_bytes(data)
        if case.drive is not None:
            letter, image_files = case.drive
            images[letter] = (work / f"FLOPPY{letter}.IMG", image_files)
            (work / f"FLOPPY{letter}.IMG").write_bytes(fat12.make(image_files))
    for letter, (image, _) in images.items():
        batch.append(f"imgmount {letter.lower()} {image} -t floppy >NUL")
    for case in cases:
        r = f"\\R\\{case.id}"
        batch.append(f"cd \\{case.id}")
        batch.append("cls")
        if case.ticks:
            batch.append(f"\\TICKS.COM {r}.TCK")
        if case.first is not None:
            batch.append(case.first)
        command = " ".join(["\\QUORL.COM", *case.arguments])
        batch.append(command + (f" >{r}.CON" if case.redirect else ""))
        batch.extend(errorlevel_lines(f"{r}.RC"))
        if case.ticks:
            batch.append(f"\\TICKS.COM {r}.TCK")
        batch.append(f"\\SCRDUMP.COM {r}.SCR")
        batch.append("cd \\")
    (drive / "RUN.BAT").write_bytes(("\r\n".join(batch) + "\r\n").encode("ascii"))

    conf = (Path(__file__).resolve().parent / "dosbox.conf.in").read_text()
    conf = conf.replace("@DRIVE_C@", str(drive)).replace("@BATCH@", "RUN.BAT")
    conf = conf.replace("@CAPTURES@", str(work)).replace("@CYCLES@", args.cycles)
    (work / "dosbox.conf").write_text(conf)
    env = dict(os.environ, HOME=str(work), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    started = time.monotonic()
    run = subprocess.run(["dosbox", "-conf", str(work / "dosbox.conf")], env=env,
                         capture_output=True, timeout=600)
    print(f"DOSBox ran {len(cases)} cases in {time.monotonic() - started:.1f} s "
          f"(status {run.returncode})")

    # ---- the checks ---------------------------------------------------------------
    outcome = []

    def check(case, what, ok, detail=""):
        outcome.append(ok)
        print(("PASS " if ok else "FAIL ") + f"{case.name}: {what}" +
              ("" if ok else f"  -- {detail}"))

    def screen_rows(dump):
        return [dump[160 * r:160 * r + 160:2].decode("cp437") for r in range(25)]

    for case in cases:
        folder = drive / case.id
        r = results / case.id
        rc_file = r.with_suffix(".RC")
        words = rc_file.read_text().split() if rc_file.exists() else []
        status = int(words[0]) if words else None
        console = r.with_suffix(".CON").read_bytes() if r.with_suffix(".CON").exists() else None
        dump = r.with_suffix(".SCR").read_bytes() if r.with_suffix(".SCR").exists() else b""
        rows = screen_rows(dump) if len(dump) == 4002 else [""] * 25
        left = {p.name + ("/" if p.is_dir() else "") for p in folder.iterdir()}
        expected_files = None
        if case.linux is not None:
            log, arguments = case.linux
            l_status, l_out, l_err, l_files = linux_run(quorl, log, arguments, "LOG.BBS",
                                                        scratch)
            if case.status is None:
                check(case, f"errorlevel {l_status} as the Linux build's", status == l_status,
                      f"got {status}")
            if case.redirect and case.console is None:
                check(case, "console lines as the Linux build's", console == l_out,
                      f"got {console!r}, Linux {l_out!r}")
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
        if case.drive is not None:
            letter, before = case.drive
            after = fat12.read((work / f"FLOPPY{letter}.IMG").read_bytes())
            strays = [n for n in after if n not in ("OUT.ANS", "OUT.ASC", "OUT.AVT")]
            check(case, f"no temporary left on {letter}:", not strays, f"left {strays}")
            for name, (data, attributes) in before.items():
                check(case, f"the old {name} untouched", after.get(name) == (data, attributes),
                      f"now {after.get(name)!r:.80}")
            if letter == "A":
                _, l_out, _, l_files = linux_run(quorl, sample, ["LOG.BBS", "OUT"], "LOG.BBS",
                                                 scratch)
                check(case, "OUT.ANS written before the failure, as the Linux build's",
                      after.get("OUT.ANS", (None,))[0] == l_files["OUT.ANS"], "differs")
                check(case, "no OUT.AVT after the failure", "OUT.AVT" not in after, "")
            if letter == "B":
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

    passed, failed = outcome.count(True), outcome.count(False)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or run.returncode != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
