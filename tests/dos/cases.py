"""The table of QUORL.EXE's DOS cases: each row is a Case, what it runs and
the checks (checks.py) its run must pass. dos_cases.py lays the rows out
on drive C:, runs them from one batch file and checks them.

A new case is a row in one of the groups below (or a new group added to
table()), with a check function in checks.py where none there fits."""

import random
from collections import namedtuple

import checks as c
from checks import line, temporary_name_of
from floppy import READ_ONLY

# A floppy image mounted at `letter` for its case alone: its files
# ({NAME.EXT: (bytes, attributes)}), and where `room` is given (sizes of
# files), a filler that leaves room for just those.
Floppy = namedtuple("Floppy", "letter files room", defaults=(None,))


class Case:
    """One run of the program (or of `command`) from the batch file.

    name       what the output calls it
    group      the part of the table it belongs to
    arguments  QUORL.EXE's arguments
    checks     check(case, run) functions, each giving (what, ok, detail)s
    files      its own folder's files before ({NAME: bytes}, {NAME/: None})
    drive      files elsewhere on C: ({PATH: bytes}, {PATH/: None}), shared;
               a DOSBox-X is given the top folders these are in (and the
               root's files), no others
    floppy     a Floppy
    redirected its console output goes to a file (else to the screen)
    ticks      the BIOS tick count read before and after the run
    overruns   its stack runs into the guard on purpose (every other run
               must keep off it)
    command    the batch line instead of the program with `arguments` (@R@ as
               in `before`)
    cwd        where the batch runs it (a DOS path; its own folder if None)
    before     batch lines run before it (@R@ is the case's results name)
    after      batch lines run after it (@R@ as in `before`)
    machine    DOSBox-X settings of the machine it runs on ({section: {key:
               value}}), in an emulator of its own kind; a case whose
               machine DOSBox 0.74 cannot be (anything but [dosbox]
               machine=, the kind of video card) runs in DOSBox-X alone"""

    def __init__(self, name, group, arguments=(), checks=(), files=None, drive=None, floppy=None,
                 redirected=True, ticks=False, command=None, cwd=None, before=(), after=(),
                 machine=None, overruns=False):
        self.name = name
        self.group = group
        self.arguments = list(arguments)
        self.checks = list(checks)
        self.files = files or {}
        self.drive = drive or {}
        self.floppy = floppy
        self.redirected = redirected
        self.ticks = ticks
        self.command = command
        self.cwd = cwd
        self.before = list(before)
        self.after = list(after)
        self.machine = machine or {}
        self.overruns = overruns
        self.id = None


class Inputs:
    """What the rows are made from: the program's name and bytes, the
    source tree, the Linux build (dos_cases.LinuxBuild), the logs and the
    screens the Linux build draws."""

    def __init__(self, program, exe, source, linux, sample, generated, middle, title_cells,
                 usage_cells):
        self.program = program
        self.exe = exe
        self.source = source
        self.linux = linux
        self.sample = sample
        self.generated = generated
        self.middle = middle
        self.title_cells = title_cells
        self.usage_cells = usage_cells

    def logs(self):
        """C:\\LOGS, for the cases that read a log from outside their folder."""
        return {"LOGS/SAMPLE.BBS": self.sample, "LOGS/GEN.BBS": self.generated,
                "LOGS/MID.BBS": self.middle}


ARGS = ["LOG.BBS", "OUT"]
OLD = {"OUT.ANS": b"old ANS\r\n", "OUT.ASC": b"old ASC\r\n", "OUT.AVT": b"old AVT\r\n"}


def bulletins(t):
    """Bulletins byte for byte as the Linux build writes them."""
    def compare(name, log, base="OUT", old=None):
        return Case(name, "bulletins", ["LOG.BBS", base], files={"LOG.BBS": log, **(old or {})},
                    checks=[c.like_linux(t.linux, log, ["LOG.BBS", base])])

    rows = [compare("sample", t.sample, base="YESTERDA"),
            compare("generated 3,000-call log", t.generated)]
    rng = random.Random(20)
    for i in range(6):
        records = rng.choice([0, 1, 2, 5, 17, 40])
        extra = rng.choice([0, 0, 0, 1, 117])
        rows.append(compare(f"random-byte log {i + 1} ({records} records + {extra} bytes)",
                            bytes(rng.getrandbits(8) for _ in range(records * 118 + extra))))
    for seed in sorted((t.source / "fuzz/corpus").iterdir()):
        rows.append(compare(f"fuzz seed {seed.name}", seed.read_bytes()))
    rows.append(compare("old bulletins replaced", t.sample, old=OLD))
    return rows


def failures(t):
    """What DOS reports for each failure it can produce; redirected, DOS
    writes CP437, as its console shows it."""
    sample = t.sample
    runtime_005 = line("Runtime error 005 at 0001:0201.")
    rows = [
        Case("missing log", "failures", ["NOSUCH.BBS", "OUT"],
             checks=[c.status(1), c.console(line("\u25a0 Error opening LASTCALL.BBS")),
                     c.diagnostic("quorl: cannot open NOSUCH.BBS: File not found"), c.leaves()]),
        Case("damaged log (a record cut short)", "failures", ARGS, files={"LOG.BBS": sample[:177]},
             checks=[c.status(1), c.console(line("\u25a0 Invalid structure for LASTCALL.BBS")),
                     c.diagnostic("quorl: LOG.BBS: 59 bytes after record 1, the last whole one"),
                     c.leaves("LOG.BBS")]),
        Case("missing directory", "failures", ["LOG.BBS", "NODIR\\OUT"], files={"LOG.BBS": sample},
             checks=[c.status(3), c.console(line("Runtime error 003 at 0001:0201.")),
                     c.diagnostic("quorl: cannot create NODIR\\OUT.ANS: Path not found"),
                     c.leaves("LOG.BBS")]),
        Case("a bulletin name that is a directory", "failures", ARGS,
             files={"LOG.BBS": sample, "OUT.ANS/": None},
             checks=[c.status(5), c.console(runtime_005),
                     c.diagnostic("quorl: cannot create OUT.ANS: it is a folder, not a file"),
                     c.leaves("LOG.BBS", "OUT.ANS/")]),
        Case("the log named as an output", "failures", ["OUT.ANS", "OUT"],
             files={"OUT.ANS": sample},
             checks=[c.status(5), c.console(runtime_005),
                     c.diagnostic("quorl: cannot create OUT.ANS: it is the caller log itself"),
                     c.leaves("OUT.ANS")]),
        Case("the log named as an output through another path", "failures", ["OUT.ANS", ".\\OUT"],
             files={"OUT.ANS": sample},
             checks=[c.status(5), c.console(runtime_005),
                     c.diagnostic("quorl: cannot create .\\OUT.ANS: it is the caller log itself"),
                     c.leaves("OUT.ANS")]),
        Case("a bulletin named as a device", "failures", ["LOG.BBS", "NUL"],
             files={"LOG.BBS": sample},
             checks=[c.status(5), c.console(runtime_005),
                     c.diagnostic("quorl: cannot create NUL.ANS: it is a device, not a file"),
                     c.leaves("LOG.BBS")]),
    ]
    for count in (0, 1, 3):
        arguments = ["LOG.BBS", "OUT", "EXTRA"][:count]
        rows.append(Case(f"{count} arguments", "failures", arguments, files={"LOG.BBS": sample},
                         checks=[c.like_linux(t.linux, sample, arguments, files=False),
                                 c.diagnostic("quorl: expected 2 arguments (CALLER-LOG "
                                              f"BASE-NAME), got {count}"),
                                 c.leaves("LOG.BBS")]))
    rows.append(Case(
        "arguments longer than the command tail", "failures",
        ["LOG.BBS", "A" * 60 + "\\" + "B" * 56], files={"LOG.BBS": sample},
        checks=[c.status(2), c.console_like_linux(t.linux, sample, []),
                c.diagnostic("quorl: the arguments do not fit the 126 characters DOS passes on"),
                c.leaves("LOG.BBS")]))

    # The command tail's last length that works, and the first that does
    # not (QUORL.TXT says 125), with blanks making up the length; the
    # redirection right after the last name, so that no blank before it
    # is left in the tail.
    for length, checks in ((125, [c.like_linux(t.linux, sample, ARGS)]),
                           (126, [c.status(2), c.console_like_linux(t.linux, sample, []),
                                  c.leaves("LOG.BBS")])):
        tail = " " * (length - len(" LOG.BBS OUT") + 1) + "LOG.BBS OUT"
        assert len(tail) == length
        rows.append(Case(f"a command tail of {length} characters", "failures", ARGS,
                         files={"LOG.BBS": sample}, command=f"\\{t.program}{tail}>@R@.CON",
                         redirected=False, checks=checks))

    # DOS's own rules on a disk: a read-only bulletin, a full disk.
    read_only = Floppy("A", {"OUT.ASC": (b"the old ASC bulletin\r\n", READ_ONLY)})
    full = Floppy("B", {"OUT.ANS": (b"the old ANS bulletin\r\n", 0)})
    rows += [
        Case("a read-only bulletin (floppy A:)", "failures", ["C:\\LOGS\\SAMPLE.BBS", "A:OUT"],
             drive=t.logs(), floppy=read_only,
             checks=[c.status(5), c.console(line("Runtime error 005 at 0002:0201.")),
                     c.diagnostic("quorl: cannot create A:OUT.ASC: it is read-only: clear its "
                                  "read-only attribute"),
                     # Seen before anything is written: no bulletin is new.
                     c.floppy_kept(alone=True)]),
        Case("a full disk (floppy B:)", "failures", ["C:\\LOGS\\GEN.BBS", "B:OUT"],
             drive=t.logs(), floppy=full,
             checks=[c.status(101), c.console(line("Runtime error 101 at 0001:0202.")),
                     c.diagnostic("quorl: cannot write B:OUT.ANS: short write, nothing was "
                                  "written"),
                     c.floppy_kept(alone=True)]),
    ]

    # A failure in the last pass leaves all three old bulletins as they
    # were, and nothing else: a disk with room for two new bulletins (of a
    # log of some 30 calls a day, large enough that replacing one at a time
    # would free room for the third), and a read-only .AVT.
    old_three = {f"OUT.{ext}": (f"last night's {ext}\r\n".encode(), 0) for ext in c.EXTENSIONS}
    middle = t.linux.bulletins(t.middle)
    room = (len(middle["OUT.ANS"]), len(middle["OUT.ASC"]))
    rows += [
        Case("a disk with room for two new bulletins (floppy B:)", "failures",
             ["C:\\LOGS\\MID.BBS", "B:OUT"], drive=t.logs(), floppy=Floppy("B", old_three, room),
             checks=[c.status(101), c.floppy_as_it_was]),
        Case("a read-only .AVT (floppy A:)", "failures", ["C:\\LOGS\\SAMPLE.BBS", "A:OUT"],
             drive=t.logs(),
             floppy=Floppy("A", {**old_three, "OUT.AVT": (old_three["OUT.AVT"][0], READ_ONLY)}),
             checks=[c.status(5), c.floppy_as_it_was]),
    ]

    # The sysop's own file at the lock's name is no lock: refused at once,
    # and neither taken nor removed.
    rows.append(Case("a file with text at the lock's name", "failures", ARGS,
                     files={"LOG.BBS": sample, "OUT.QL$": b"the sysop's notes\r\n", **OLD},
                     checks=[c.status(5), c.console(line("Runtime error 005 at 0001:0207.")),
                             c.diagnostic("quorl: cannot take lock file OUT.QL$: it holds data, "
                                          "which a run's lock never does; move it elsewhere"),
                             c.leaves("LOG.BBS", "OUT.QL$", *OLD), c.untouched("OUT.QL$", *OLD)]))

    # A stop the sysop asks for, left by the BIOS as a key press does: the
    # run ends with errorlevel 255 at its first block, leaving no temporary
    # and the old bulletins as they were.
    for key, what in (("C", "Ctrl-C"), ("B", "Ctrl-Break")):
        rows.append(Case(f"{what} during a run", "failures", ARGS, files={"LOG.BBS": sample, **OLD},
                         before=[f"\\STOP.COM {key}"],
                         checks=[c.status(255), c.console(b""), c.leaves("LOG.BBS", *OLD),
                                 c.untouched(*OLD)]))
    return rows


def leftovers(t):
    """A leftover of a run stopped outright is removed by the next run;
    files of other names stay. A leftover begins as its bulletin does."""
    sample_bulletins = t.linux.bulletins(t.sample)
    left = {temporary_name_of(f"OUT.{ext}", unique): sample_bulletins[f"OUT.{ext}"][:200]
            for ext, unique in (("ANS", "K7Q2Z"), ("ASC", "00000"), ("AVT", "ZZZZ9"))}
    ours = temporary_name_of("OUT.ANS", "K7Q2Z")
    keep = {temporary_name_of("OTHER.ANS", "K7Q2Z"): b"another bulletin's\r\n",
            ours[:-1] + "S": b"not ours\r\n", ours[:8] + ".TXT": b"not ours\r\n",
            ours[0] + ("X" if ours[1] != "X" else "Y") + ours[2:]: b"not ours\r\n",
            "OUT.BAK": b"keep\r\n"}
    return [Case("a leftover temporary removed by the next run", "leftovers", ARGS,
                 files={"LOG.BBS": t.sample, **left, **keep},
                 checks=[c.like_linux(t.linux, t.sample, ARGS, files=False),
                         c.leaves("LOG.BBS", *c.bulletin_names("OUT"), *keep)])]


def screens(t):
    """On the console: the title picture and its pause, the usage screen,
    a failure line in its colours; redirected, no pause."""
    usage = "quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got 0"
    missing = "quorl: cannot open NOSUCH.BBS: File not found"
    return [
        Case("title picture on the console", "screens", ARGS, files={"LOG.BBS": t.sample},
             redirected=False, ticks=True,
             checks=[c.like_linux(t.linux, t.sample, ARGS), c.pause_of_55_ticks,
                     c.title_screen(t.title_cells)]),
        Case("usage screen on the console", "screens", [], redirected=False,
             checks=[c.status(2), c.leaves(), c.usage_screen(t.usage_cells, usage)]),
        Case("failure line on the console", "screens", ["NOSUCH.BBS", "OUT"], redirected=False,
             checks=[c.status(1), c.leaves(), c.failure_line_in_colours(missing)]),
        Case("redirected run takes no pause", "screens", ARGS, files={"LOG.BBS": t.sample},
             ticks=True, before=["\\CLOCK.COM STOP"], after=["\\CLOCK.COM GO"],
             checks=[c.like_linux(t.linux, t.sample, ARGS), c.no_pause]),
    ]


def sizes(t):
    """Screens other than 80 x 25 in colour, set by VIDEO.COM, which fills
    the whole window of text memory with a pattern first: the run is as on
    any screen, the title picture cut at the screen's edges and written at
    its own row pitch on its active page, and nothing written outside the
    screen; on a graphics screen nothing at all. SCRDUMP.COM dumps the
    window before VIDEO.COM 3 sets the usual screen again."""
    def on(name, video, checks, arguments=ARGS, segment="B800", machine=None):
        return Case(name, "sizes", arguments, files={"LOG.BBS": t.sample}, redirected=False,
                    before=[f"\\VIDEO.COM {video} FILL"],
                    after=[f"\\SCRDUMP.COM @R@.VID {segment}", "\\VIDEO.COM 3"],
                    machine=machine, checks=checks)

    good = c.like_linux(t.linux, t.sample, ARGS)
    usage = "quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got 0"
    return [
        on("title picture on a 40 x 25 screen", "1",
           [good, c.title_clipped(t.title_cells, 40, 25)]),
        on("title picture on an 80 x 50 screen", "3 50",
           [good, c.title_clipped(t.title_cells, 80, 50)]),
        on("title picture on page 1", "3 P1",
           [good, c.title_clipped(t.title_cells, 80, 25, offset=0x1000)]),
        on("title picture on page 2 of a 40 x 25 screen", "1 P2",
           [good, c.title_clipped(t.title_cells, 40, 25, offset=0x1000)]),
        on("a run on a graphics screen (mode 6)", "6", [good, c.window_untouched]),
        on("usage screen on a 40 x 25 screen", "1",
           [c.status(2), c.leaves("LOG.BBS"), c.usage_wrapped(t.usage_cells, usage, 40, 25)],
           arguments=[]),
        on("usage screen on an 80 x 50 screen", "3 50",
           [c.status(2), c.leaves("LOG.BBS"), c.usage_wrapped(t.usage_cells, usage, 80, 50)],
           arguments=[]),
        # The rows an EGA BIOS keeps: 43 with the 8x8 font.
        on("usage screen on an 80 x 43 screen (EGA)", "3 50",
           [c.status(2), c.leaves("LOG.BBS"), c.usage_wrapped(t.usage_cells, usage, 80, 43)],
           arguments=[], machine={"dosbox": {"machine": "ega"}}),
        # Text memory at B000, not B800: 32 KiB in DOSBox 0.74, 4 KiB in
        # DOSBox-X that repeat through the window, as an MDA's do.
        on("title picture on a monochrome screen (Hercules)", "7",
           [good, c.title_clipped(t.title_cells, 80, 25, memory=None)], segment="B000",
           machine={"dosbox": {"machine": "hercules"}}),
    ]


def folders(t):
    """Bulletin folders of a real board's size, with a leftover of the base
    among the display files: the search finds it and keeps nothing per
    file."""
    rows = []
    left_over = temporary_name_of("OUT.ANS", "K7Q2Z")
    for count in (40, 500, 2000):
        files = {f"F{count}/FILE{i:04d}.TXT": b"a display file\r\n" for i in range(count)}
        files[f"F{count}/{left_over}"] = t.linux.bulletins(t.sample)["OUT.ANS"][:200]
        rows.append(Case(f"a folder of {count} files and a leftover", "folders",
                         command=f"\\{t.program} C:\\LOGS\\SAMPLE.BBS \\F{count}\\OUT", cwd="\\",
                         drive={**t.logs(), **files},
                         checks=[c.folder_of_files(t.linux, f"F{count}", count, left_over,
                                                   t.sample)]))
    return rows


def paths(t):
    """Base paths of every length DOS can take and a few more, at several
    folder depths: from the root with the log beside the program and an
    absolute base, and from the board's folder with both relative. Each
    case's first folder is its own."""
    tags = iter(f"P{a}{b}" for a in c.UNIQUE for b in c.UNIQUE)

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

    rows = []
    logs = {"LASTCALL.BBS": t.sample, "BBS/LASTCALL.BBS": t.sample}
    for mode, fixed, cwd, top in (("from the root", 3, "\\", ""),
                                  ("from the board's folder", 0, "\\BBS", "BBS/")):
        for length in range(1 if fixed == 0 else 4, 92):
            for depth in (0, 1, 2, 4, 6, 8):
                made = layout(length, depth, fixed)
                if made is None:
                    continue
                parts, base = made
                folder = (top + "/".join(parts)).rstrip("/") or "."
                path = ("C:\\" if fixed else "") + "\\".join(parts + [base])
                assert len(path) == length, (path, length)
                rows.append(Case(
                    f"base path of {length} characters, {depth} folders deep, {mode}", "paths",
                    command=f"\\{t.program} LASTCALL.BBS {path}", cwd=cwd,
                    drive={**logs, folder + "/": None},
                    checks=[c.made_or_refused(t.linux, folder, base, t.sample)]))
    # A one-letter base name nine folders deep: around DOS's limit the
    # bulletins' paths fit where their temporaries' (12-character names)
    # do not, which the run must see before it writes anything.
    for length in range(66, 82):
        tag = next(tags)
        room = length - len("C:\\") - 9 - len("Y")
        sizes = [len(tag)] + [1] * 8
        for i in range(9):
            grow = min(8 - sizes[i], room - sum(sizes))
            sizes[i] += grow
        parts = [(tag if i == 0 else "").ljust(size, "ABCDEFGHI"[i]) for i, size in enumerate(sizes)]
        path = "C:\\" + "\\".join(parts + ["Y"])
        assert len(path) == length, (path, length)
        rows.append(Case(f"base path of {length} characters, a one-letter name 9 folders deep",
                         "paths", command=f"\\{t.program} LASTCALL.BBS {path}", cwd="\\",
                         drive={**logs, "/".join(parts) + "/": None},
                         checks=[c.made_or_refused(t.linux, "/".join(parts), "Y", t.sample)]))
    return rows


def names(t):
    """Names DOS cannot hold, or a base that is not a file name: the usage
    screen and errorlevel 2, nothing written. < > and | reach a program
    only inside quotes, which DOS's shell passes on; a quote left open
    would take the case's own redirection with it."""
    bad_names = ["YEST*", "YEST?RDY", "A+B", "YESTERDY.X", "YESTERDY.", "C:\\TEXT\\.", "TEXT\\.",
                 "..", "TEXT\\.."] + [f"A{ch}B" for ch in "*?+,;=[]"] + \
                ['"A<B"', '"A>B"', '"A|B"', 'A"B"']
    return [Case(f"the base name {bad} refused", "names", ["LOG.BBS", bad],
                 files={"LOG.BBS": t.sample, "TEXT/": None}, drive={"TEXT/": None},
                 checks=[c.base_name_refused]) for bad in bad_names]


def nightly(t):
    """The nightly batch of QUORL.TXT as it is written there, under C:\\RA,
    several nights with the sample and a 3,000-call log, and a night
    without a log: what it leaves and what it logs. The last night a folder
    stands at the .ASC's name (a DOS error): the batch says the old
    bulletins are kept, and they must be."""
    guide = (t.source / "docs/dos.txt.in").read_text()
    block = guide[guide.index("    @ECHO OFF"):]
    batch = []
    for text in block.splitlines():
        if not text.startswith("    "):
            break
        batch.append(text[4:])
    runs = next((w for text in batch for w in text.split()
                 if w.upper().startswith("C:\\RA\\QUORL")), None)
    displays = {f"RA/TXTFILES/BULL{i:02d}.ANS": b"a display file\r\n" for i in range(40)}
    drive = {**t.logs(), **displays, f"RA/{t.program}": t.exe,
             "RA/NIGHTLY.BAT": ("\r\n".join(batch) + "\r\n").encode("ascii")}
    display_names = [name.rpartition("/")[2] for name in displays]
    nights = [t.sample, t.generated, t.generated, t.sample, None, t.sample, t.generated]
    rows = []
    for night, log in enumerate(nights, start=1):
        blocked = night == len(nights)
        name = "SAMPLE" if log is t.sample else "GEN"
        copy = f"copy \\LOGS\\{name}.BBS \\RA\\LASTCALL.BBS >NUL" if log is not None \
            else "del \\RA\\LASTCALL.BBS"
        blocking = ["del \\RA\\TXTFILES\\YESTERDY.ASC", "md \\RA\\TXTFILES\\YESTERDY.ASC"] \
            if blocked else []
        # Each night's bulletins and log are kept apart, one by one (a
        # folder among them stops a copy of YESTERDY.*), so that every
        # night can be checked after the run.
        keep = f"\\R\\N{night}"
        after = [f"copy \\RA\\TXTFILES\\YESTERDY.{ext} {keep} >NUL" for ext in c.EXTENSIONS] + \
                [f"if exist \\RA\\NIGHTLY.LOG copy \\RA\\NIGHTLY.LOG {keep}\\LOG.TXT >NUL"] + \
                (["rd \\RA\\TXTFILES\\YESTERDY.ASC"] if blocked else [])
        rows.append(Case(
            f"the nightly batch of QUORL.TXT, night {night}", "nightly",
            command="call \\RA\\NIGHTLY.BAT", cwd="\\", drive={**drive, f"R/N{night}/": None},
            before=[copy, "if exist \\RA\\NIGHTLY.LOG del \\RA\\NIGHTLY.LOG", *blocking],
            after=after,
            checks=[c.nightly_batch(t.linux, t.program, runs, night, log, nights[night - 2],
                                    blocked, display_names)]))
    # A machine older than the program needs: the batch says so, and the
    # bulletin there before it stays as it was. (It runs after the others,
    # on a machine of its own, so it changes nothing they leave.)
    rows.append(Case(
        "the nightly batch of QUORL.TXT on an 8086", "nightly",
        command="call \\RA\\NIGHTLY.BAT", cwd="\\",
        drive={**drive, "R/OLDPC/": None},
        machine={"cpu": {"cputype": "8086", "core": "normal"}},
        before=["copy \\LOGS\\SAMPLE.BBS \\RA\\LASTCALL.BBS >NUL",
                "copy \\RA\\TXTFILES\\YESTERDY.ANS \\R\\OLDPC\\BEFORE.ANS >NUL",
                "if exist \\RA\\NIGHTLY.LOG del \\RA\\NIGHTLY.LOG"],
        after=["copy \\RA\\TXTFILES\\YESTERDY.ANS \\R\\OLDPC >NUL",
               "if exist \\RA\\NIGHTLY.LOG copy \\RA\\NIGHTLY.LOG \\R\\OLDPC\\LOG.TXT >NUL"],
        checks=[c.status(254),
                c.batch_logged("OLDPC", ["QUORL needs a 386 and DOS 3.3, nothing written"]),
                c.same_kept("OLDPC/BEFORE.ANS", "OLDPC/YESTERDY.ANS")]))
    # The run once seen to end with 0 or 203 by turns: the same command, one
    # run after another, with other programs between.
    for run in range(1, 7):
        rows.append(Case(
            f"QUORL C:\\LASTCALL.BBS C:\\RA\\TXTFILES\\YESTERDY, run {run}", "again",
            command=f"\\{t.program} C:\\LASTCALL.BBS C:\\RA\\TXTFILES\\YESTERDY", cwd="\\",
            drive={**drive, "LASTCALL.BBS": t.sample},
            before=["\\TICKS.COM \\R\\TICKS.TXT"] if run % 2 == 0 else [],
            checks=[c.made_or_refused(t.linux, "RA/TXTFILES", "YESTERDY", t.sample,
                                      refusals=())]))
    return rows


def memory(t):
    """Free memory lowered step by step (loadfix keeps N KB until loadfix
    -f): kilobyte by kilobyte about the program's minimum in DOSBox (some
    79 KB with the PSP and environment), down to 16 KB."""
    return [Case(f"with loadfix -{kilobytes}", "memory", ARGS, files={"LOG.BBS": t.sample},
                 before=[f"loadfix -{kilobytes} >NUL", "mem >@R@.FRE", "\\LEVEL.COM 77"],
                 after=["loadfix -f >NUL"], checks=[c.memory_level(t.linux, t.sample)])
            for kilobytes in [*range(500, 546, 4), *range(546, 562), *range(562, 617, 6)]]


def machines(t):
    """Machines DOSBox-X can be: older processors and DOS versions than the
    program needs end at once with one line and errorlevel 254, writing
    nothing; the oldest that fit, and FILES=8 (DOS's own number when
    CONFIG.SYS says nothing) with the output to NUL as the nightly batch
    sends it, make the bulletins."""
    old_machine = [c.status(254), c.leaves("LOG.BBS", *OLD), c.untouched(*OLD)]
    rows = [Case(f"an {cpu}", "machines", ARGS, files={"LOG.BBS": t.sample, **OLD},
                 machine={"cpu": {"cputype": cpu, "core": "normal"}},
                 checks=[c.console(line("QUORL needs a 386 or later.")), *old_machine])
            for cpu in ("8086", "286")]
    rows.append(Case("DOS 3.20", "machines", ARGS, files={"LOG.BBS": t.sample, **OLD},
                     machine={"dos": {"ver": "3.20"}},
                     checks=[c.console(line("QUORL needs DOS 3.3 or later.")), *old_machine]))
    rows.append(Case("a 386 and DOS 3.30", "machines", ARGS, files={"LOG.BBS": t.sample, **OLD},
                     machine={"cpu": {"cputype": "386", "core": "normal"}, "dos": {"ver": "3.30"}},
                     checks=[c.like_linux(t.linux, t.sample, ARGS)]))
    rows.append(Case("FILES=8, output to NUL", "machines", ARGS,
                     files={"LOG.BBS": t.generated, **OLD}, machine={"dos": {"files": "8"}},
                     command=f"\\{t.program} LOG.BBS OUT >NUL", redirected=False,
                     checks=[c.like_linux(t.linux, t.generated, ARGS)]))
    return rows


def guard(t):
    """The guard between the heap and the stack, overrun on purpose by a
    test build on the program's runtime and process (OVERRUN.EXE): checked
    at the end, and at an allocation before anything after it is said."""
    said = [c.status(202), c.console(line("Runtime error 202 at 0000:0401.")),
            c.diagnostic("quorl: the stack ran into the heap"), c.stack_reached_guard]
    return [Case("the stack into the guard, then the end", "guard", command="\\OVERRUN.EXE END",
                 overruns=True, checks=said),
            Case("the stack into the guard, then an allocation", "guard",
                 command="\\OVERRUN.EXE NEW", overruns=True, checks=said)]


def stops(t):
    """A stop the sysop asks for at each DOS call of the put-in-place:
    STOPAT.COM, resident, raises Ctrl-C or Ctrl-Break at the Nth call of a
    DOS function in the run (every delete, rename, close and commit a run
    over three old bulletins makes; the last delete is the lock's, just
    before the title picture, shown in its own two cases), and KEYS.COM
    reads the keyboard buffer and the BIOS flag after the run: the set all
    new with errorlevel 0 or all old with another, and no stop left."""
    calls = {"41": 7, "56": 6, "3E": 7, "68": 3}
    moments = [(function, n, True) for function, count in calls.items()
               for n in range(1, count + 1)] + [("41", calls["41"], False)]
    rows = []
    for function, n, redirected in moments:
        for key, what in (("C", "Ctrl-C"), ("B", "Ctrl-Break")):
            where = "" if redirected else " on the console"
            rows.append(Case(
                f"{what} at DOS call {function}h number {n}{where}", "stops", ARGS,
                files={"LOG.BBS": t.sample, **OLD}, redirected=redirected,
                before=[f"\\STOPAT.COM {function} {n} {key}"],
                after=["\\KEYS.COM @R@.KEY", "\\STOPAT.COM OFF",
                       "if not errorlevel 1 echo raised>>@R@.OFF"],
                checks=[c.all_new_or_all_old(t.linux, t.sample, OLD), c.no_stop_left,
                        c.stop_raised]))
    return rows


def table(t):
    """Every row, in the order the batch runs them."""
    return [*bulletins(t), *failures(t), *leftovers(t), *screens(t), *sizes(t), *folders(t),
            *paths(t), *names(t), *nightly(t), *memory(t), *machines(t), *guard(t), *stops(t)]


# Checks over the whole table, each given every (case, run).
TOTALS = [c.memory_levels_cross]
