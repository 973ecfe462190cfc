"""The checks of QUORL.EXE's DOS cases, run on the host after the emulator.

A check is made for a row of the table (cases.py) and called as
check(case, run) once the run is over; it gives a list of (what, ok,
detail). `run` is what the case left (dos_cases.Run): its errorlevel,
console bytes, text memory, tick counts, its folder's and floppy's files,
and the drive and results folder for a check that looks further."""

UNIQUE = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
EXTENSIONS = ("ANS", "ASC", "AVT")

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


def line(text):
    """A console line as DOS writes it redirected: CP437, CR LF."""
    return as_cp437(text.encode("utf-8")) + b"\r\n"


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


def bulletin_names(base):
    return {f"{base.upper()[:8]}.{ext}" for ext in EXTENSIONS}


# ---- what the Linux build does ------------------------------------------------------

def like_linux(linux, log, arguments, files=True):
    """The Linux build's run on `log` with `arguments`: the same errorlevel,
    the same console lines in CP437 (when redirected), byte for byte its
    bulletins when it made them, on a failure its diagnostic on the screen,
    and (with `files`) the same files left."""
    def check(case, run):
        want = linux.run(log, arguments)
        checks = [(f"errorlevel {want.status} as the Linux build's", run.status == want.status,
                   f"got {run.status}")]
        if case.redirected:
            expected = as_cp437(want.stdout)
            checks.append(("console lines as the Linux build's, in CP437",
                           run.console == expected, f"got {run.console!r}, Linux {expected!r}"))
        if want.status == 0:
            for name in sorted(bulletin_names(arguments[1])):
                now = run.read(name)
                checks.append((f"{name} byte for byte as the Linux build's",
                               now == want.files.get(name),
                               "differs" if now is not None else "missing"))
        elif case.redirected:
            # Only Linux has a manual page for the usage screen's line to name.
            linux_line = want.stderr.removesuffix("; see man quorl")
            checks.append(("diagnostic on the screen as the Linux build's",
                           run.rows[0].rstrip() == linux_line,
                           f"got {run.rows[0].rstrip()!r}, Linux {want.stderr!r}"))
        if files:
            checks.append(("nothing else left in its folder", run.left == set(want.files),
                           f"left {sorted(run.left)}, expected {sorted(want.files)}"))
        return checks
    return check


def console_like_linux(linux, log, arguments):
    """The Linux build's console lines alone, in CP437."""
    def check(case, run):
        expected = as_cp437(linux.run(log, arguments).stdout)
        return [("console lines as the Linux build's, in CP437", run.console == expected,
                 f"got {run.console!r}, Linux {expected!r}")]
    return check


def bulletins_of(linux, folder, base, log):
    """(what, ok, detail) for each bulletin of `base` in `folder` (on C:)
    against the Linux build's from `log`."""
    want = linux.bulletins(log)
    results = []
    for ext in EXTENSIONS:
        name = f"{base.upper()[:8]}.{ext}"
        now = folder.joinpath(name).read_bytes() if folder.joinpath(name).exists() else None
        results.append((f"{name} byte for byte as the Linux build's", now == want[f"OUT.{ext}"],
                        "missing" if now is None else "differs"))
    return results


# ---- one outcome at a time ----------------------------------------------------------

def status(level):
    def check(case, run):
        return [(f"errorlevel {level}", run.status == level, f"got {run.status}")]
    return check


def console(expected):
    def check(case, run):
        return [("console line", run.console == expected, f"got {run.console!r}")]
    return check


def diagnostic(text):
    """Handle 2's line, first on the screen (the console went to a file),
    on as many 80-column rows as it takes."""
    def check(case, run):
        count = max(1, (len(text) + 79) // 80)
        shown = "".join(row.ljust(80) for row in run.rows[:count]).rstrip()
        return [("diagnostic on the screen (handle 2)", shown == text, f"got {shown!r}")]
    return check


def leaves(*names):
    """Nothing but `names` (a folder ends with /) in the case's folder."""
    def check(case, run):
        return [("nothing else left in its folder", run.left == set(names),
                 f"left {sorted(run.left)}, expected {sorted(names)}")]
    return check


def untouched(*names):
    """The files of the case's folder named are as they were before."""
    def check(case, run):
        return [(f"the old {name} untouched", run.read(name) == case.files[name],
                 f"now {run.read(name)!r:.60}") for name in names]
    return check


def stack_reached_guard(case, run):
    """The peaks the run left show that its stack did reach the guard."""
    reached = len(run.peaks) == 4 and run.peaks[0] > run.peaks[2] - 64
    return [("the stack reached the guard (its peak past it)", reached, f"peaks {run.peaks}")]


# ---- floppies -----------------------------------------------------------------------

def floppy_kept(alone=False):
    """No temporary on the case's floppy, and its old files as they were
    (with their attributes); `alone`: nothing else on it at all."""
    def check(case, run):
        strays = [n for n in run.floppy if n not in bulletin_names("OUT")]
        checks = [(f"no temporary left on {case.floppy.letter}:", not strays, f"left {strays}")]
        for name, before in case.floppy.files.items():
            checks.append((f"the old {name} untouched", run.floppy.get(name) == before,
                           f"now {run.floppy.get(name)!r:.80}"))
        if alone:
            checks.append(("nothing but the old bulletin on the floppy",
                           set(run.floppy) == set(case.floppy.files), f"{sorted(run.floppy)}"))
        return checks
    return check


def floppy_as_it_was(case, run):
    """Every file of the floppy as it was, and nothing else on it."""
    checks = []
    for name, before in case.floppy.files.items():
        checks.append((f"{name} as it was", run.floppy.get(name) == before,
                       f"now {run.floppy.get(name, (None,))[0]!r:.60}"))
    strays = sorted(set(run.floppy) - set(case.floppy.files))
    return checks + [("nothing else on the disk", not strays, f"left {strays}")]


# ---- the console: the pause and text memory ----------------------------------------

def ticks_taken(run):
    return run.ticks[1] - run.ticks[0] if len(run.ticks) == 2 else None


def pause_of_55_ticks(case, run):
    """At least the 55 ticks of 3000 ms passed: a slow host can only make
    a run longer, so there is no upper bound."""
    took = ticks_taken(run)
    print(f"     run with the pause: {took} BIOS ticks")
    return [("the pause is 55 ticks (3000 ms) at least", took is not None and took >= 55,
             f"took {took} ticks")]


def no_pause(case, run):
    """Run with the BIOS clock stopped (CLOCK.COM): a run that paused would
    wait for ticks that never come and hang; this one ended, and the clock
    did stand still."""
    took = ticks_taken(run)
    return [("ran to its end with the BIOS clock stopped (no pause)", run.status is not None,
             "no errorlevel"),
            ("the clock stood still during the run", took == 0, f"{took} ticks passed")]


def title_screen(cells):
    def check(case, run):
        return [("text memory cell for cell as the title picture", run.dump[:4000] == cells[:4000],
                 f"{sum(a != b for a, b in zip(run.dump, cells[:4000]))} bytes differ"),
                ("cursor left at 50,18", run.cursor == (50, 18), f"at {run.cursor}")]
    return check


# ---- screens of other sizes: a dump of text memory's whole window -------------------

WINDOW = 0x8000


def fill_byte(offset):
    """The byte VIDEO.COM FILL leaves at `offset` of text memory's window."""
    return (offset * 7 + offset // 256 + 1) & 0xFF


def filled_window(memory=WINDOW):
    """Text memory as VIDEO.COM FILL leaves it, on a machine whose
    `memory` bytes repeat through the window (each holds the fill of the
    last of its copies)."""
    return bytearray(fill_byte(WINDOW - memory + i) for i in range(memory))


def window_dump(run, memory=WINDOW):
    """SCRDUMP.COM's dump of the window (the .VID file), its first `memory`
    bytes, and the cursor; None for both when the dump is missing or the
    window is not `memory` bytes repeated. With `memory` None: an MDA's 4
    KiB repeated through the window where the dump shows them so (as
    DOSBox-X's Hercules card has), else the whole window (DOSBox 0.74's)."""
    dump = run.result_file("VID") or b""
    if len(dump) != WINDOW + 2:
        return None, None
    window = dump[:WINDOW]

    def repeats(size):
        return all(window[at:at + size] == window[:size] for at in range(size, WINDOW, size))

    if memory is None:
        memory = 0x1000 if repeats(0x1000) else WINDOW
    if not repeats(memory):
        return None, None
    return window[:memory], (dump[WINDOW], dump[WINDOW + 1])


def screen_window(window, offset, columns, rows):
    """The screen's bytes in the window, and the rest of it."""
    inside = window[offset:offset + 2 * columns * rows]
    return inside, window[:offset] + window[offset + 2 * columns * rows:]


def title_clipped(cells, columns, rows, offset=0, memory=WINDOW):
    """The title picture on a screen of `columns` x `rows` whose page starts
    at `offset` of the window VIDEO.COM filled: its top-left part, cut at
    the screen's edges, at the screen's own row pitch; the rest of the
    screen and of text memory as VIDEO.COM left them; the cursor at 50,18
    or as near as the screen allows. `memory` as for window_dump."""
    cursor = (min(50, columns), min(18, rows))

    def check(case, run):
        window, at = window_dump(run, memory)
        if window is None:
            return [("a dump of text memory's window", False,
                     "missing, or not the memory repeated")]
        expected = filled_window(len(window))
        for r in range(min(rows, 25)):
            width = 2 * min(columns, 80)
            start = offset + 2 * columns * r
            expected[start:start + width] = cells[160 * r:160 * r + width]
        want_inside, want_outside = screen_window(bytes(expected), offset, columns, rows)
        inside, outside = screen_window(window, offset, columns, rows)
        wrong = [i // 2 for i in range(len(inside)) if inside[i] != want_inside[i]]
        where = f"first at row {wrong[0] // columns + 1}, column {wrong[0] % columns + 1}" \
            if wrong else ""
        return [(f"the picture's top-left {min(columns, 80)} x {min(rows, 25)} on the "
                 f"{columns} x {rows} screen", not wrong, f"{len(wrong)} bytes differ, {where}"),
                (f"nothing written outside the screen (in {len(window) // 1024} KiB)",
                 outside == want_outside,
                 f"{sum(a != b for a, b in zip(outside, want_outside))} bytes written"),
                (f"cursor left at {cursor[0]},{cursor[1]}", at == cursor, f"at {at}")]
    return check


def window_untouched(case, run):
    """Nothing written into text memory's window (a graphics screen)."""
    window, _ = window_dump(run)
    if window is None:
        return [("a dump of text memory's window", False, "none")]
    want = filled_window()
    changed = [i for i in range(WINDOW) if window[i] != want[i]]
    return [("nothing written to video memory", not changed,
             f"{len(changed)} bytes written, the first at {changed[0]:04X}h" if changed else "")]


def usage_wrapped(cells, text, columns, rows):
    """The usage screen on a screen of `columns` x `rows`, cleared all over:
    each of its lines (as the 80-column screen shows them from row 5)
    wrapped at the screen's edge, one row after another, and handle 2's
    `text` on the row after the next, wrapped too; every other row blank;
    nothing written outside the screen."""
    def wrapped(line):
        return [line[i:i + columns].rstrip() for i in range(0, len(line), columns)] or [""]

    lines = [cells[160 * r:160 * r + 160:2].decode("cp437").rstrip() for r in range(4, 25)]
    while lines and not lines[-1]:
        lines.pop()
    want = [""] * 4 + [row for line in lines for row in wrapped(line)] + [""] + wrapped(text)
    want += [""] * (rows - len(want))
    want_outside = bytes(filled_window()[2 * columns * rows:])

    def check(case, run):
        window, _ = window_dump(run)
        if window is None:
            return [("a dump of text memory's window", False, "none")]
        inside, outside = screen_window(window, 0, columns, rows)
        got = [inside[2 * columns * r:2 * columns * (r + 1):2].decode("cp437").rstrip()
               for r in range(rows)]
        wrong = [r + 1 for r in range(rows) if got[r] != want[r]]
        return [(f"the usage screen wrapped at column {columns}, {rows} rows cleared", not wrong,
                 f"rows {wrong} differ, the first: {got[wrong[0] - 1]!r:.60}" if wrong else ""),
                ("nothing written outside the screen", outside == want_outside,
                 f"{sum(a != b for a, b in zip(outside, want_outside))} bytes written")]
    return check


def usage_screen(cells, text):
    """The usage screen cell for cell, and handle 2's `text` on the line
    after it."""
    def check(case, run):
        row = cells[4001]
        differ = [i + 1 for i in range(row - 1)
                  if run.dump[160 * i:160 * i + 160] != cells[160 * i:160 * i + 160]]
        return [("text memory cell for cell as the usage screen", not differ,
                 f"rows differ: {differ}"),
                ("diagnostic (handle 2) on the line after it", run.rows[row - 1].rstrip() == text,
                 f"got {run.rows[row - 1]!r}")]
    return check


def failure_line_in_colours(text):
    """Failure line A in its colours on row 1, handle 2's `text` below."""
    want = [(0xFE, 0x02), (ord(" "), 0x0F)] + [(ord(c), 0x0F) for c in "Error opening "] + \
           [(ord(c), 0x0D) for c in "LASTCALL.BBS"]

    def check(case, run):
        got = [(run.dump[2 * i], run.dump[2 * i + 1]) for i in range(len(want))]
        return [("failure line A in its colours on row 1", got == want, f"got {got}"),
                ("diagnostic (handle 2) on the next line", run.rows[1].rstrip() == text,
                 f"got {run.rows[1]!r}")]
    return check


# ---- around a board ------------------------------------------------------------------

def made_by_run(folder, base):
    """What a run on `base` can make in `folder`: its bulletins, their
    temporaries and its lock (8.3, upper case)."""
    base = base.upper()[:8]
    names = {f"{base}.{ext}" for ext in (*EXTENSIONS, "QL$")}
    prefixes = {temporary_name_of(f"{base}.{ext}", "00000")[:3] + "|" + ext[:2] + "$"
                for ext in EXTENSIONS}
    found = set()
    if folder.is_dir():
        for p in folder.iterdir():
            stem, _, ext = p.name.partition(".")
            if p.name in names or (len(stem) == 8 and f"{stem[:3]}|{ext}" in prefixes):
                found.add(p.name)
    return found


def made_or_refused(linux, where, base, log, refusals=(2, 3)):
    """Errorlevel 0 with the Linux build's bulletins and nothing else of
    the run's in `where` (a folder on C:), or a refusal (usage or path not
    found) that made nothing; a hang, 202, 203 or any other level is
    neither. The folder is there, so a path not found is a path too long
    for DOS, which the run must see before it writes anything and say."""
    def check(case, run):
        folder = run.drive / where
        left = made_by_run(folder, base)
        if run.status == 0:
            return bulletins_of(linux, folder, base, log) + [
                ("only the three bulletins of the run in its folder",
                 left == bulletin_names(base), f"left {sorted(left)}")]
        return [(f"errorlevel 0 or a refusal ({', '.join(map(str, refusals))})",
                 run.status in refusals, f"got {run.status}"),
                ("a refusal makes nothing", not left, f"left {sorted(left)}"),
                ("a refusal says why (handle 2)", run.rows[0].startswith("quorl: "),
                 f"got {run.rows[0].rstrip()!r}")] + ([
                ("a path not found says the path is too long",
                 "the path is too long" in "".join(run.rows[:3]),
                 f"got {''.join(run.rows[:3]).rstrip()!r}")] if run.status == 3 else [])
    return check


def folder_of_files(linux, where, count, left_over, log):
    """A run in a folder of `count` other files: the Linux build's
    bulletins, the leftover gone, the others kept, nothing else of its own."""
    def check(case, run):
        folder = run.drive / where
        names = {p.name for p in folder.iterdir()}
        others = {n for n in names if n.startswith("FILE")}
        return [("errorlevel 0", run.status == 0, f"got {run.status}")] + \
            bulletins_of(linux, folder, "OUT", log) + [
            ("the leftover removed", left_over not in names, ""),
            (f"the {count} other files kept", len(others) == count, f"{len(others)} left"),
            ("nothing else of the run's", made_by_run(folder, "OUT") == bulletin_names("OUT"),
             f"{sorted(made_by_run(folder, 'OUT'))}")]
    return check


def base_name_refused(case, run):
    """The usage screen and errorlevel 2 for a base name DOS cannot hold;
    nothing written in the case's folder or in C:\\TEXT."""
    left = {p.name for p in run.folder.rglob("*")} - {"LOG.BBS", "TEXT", run.keep}
    text = {p.name for p in (run.drive / "TEXT").iterdir()} - {run.keep}
    return [("errorlevel 2 (the usage screen)", run.status == 2, f"got {run.status}"),
            ("the usage screen, not DOS's error 2",
             run.console is not None and b"Incorrect Parameters" in run.console and
             b"Runtime error" not in run.console, f"console {run.console!r:.80}"),
            ("nothing written", not left and not text, f"left {sorted(left | text)}"),
            ("a diagnostic on handle 2", run.rows[0].startswith("quorl: "),
             f"got {run.rows[0].rstrip()!r}")]


def batch_logged(folder, expected):
    """What a batch logged to NIGHTLY.LOG, kept as LOG.TXT in R\\<folder>."""
    def check(case, run):
        kept = run.results / folder / "LOG.TXT"
        logged = [t.rstrip() for t in kept.read_text().splitlines()] if kept.exists() else []
        return [("the batch logs " + " / ".join(expected), logged == expected, f"logged {logged}")]
    return check


def same_kept(before, after):
    """Two files the batch's lines kept under R (paths from there) are there and
    the same: what a run left as it found it."""
    def check(case, run):
        first, second = run.results / before, run.results / after
        ok = first.exists() and second.exists() and first.read_bytes() == second.read_bytes()
        return [(f"{after} as {before}", ok, "missing or changed")]
    return check


def nightly_batch(linux, program, nightly_program, night, log, last_log, blocked, displays):
    """A night of QUORL.TXT's batch under C:\\RA: its errorlevel, what it
    logged (kept in R\\N<night>), the bulletins it left (or last night's),
    and nothing else in TXTFILES but the display files."""
    def check(case, run):
        folder = run.results / f"N{night}"
        kept = folder / "LOG.TXT"
        logged = [t.rstrip() for t in kept.read_text().splitlines()] if kept.exists() else []
        checks = [("QUORL.TXT's batch runs the program as built",
                   (nightly_program or "").upper() == f"C:\\RA\\{program}",
                   f"the batch runs {nightly_program}")]
        if blocked:
            checks += [("errorlevel 5 (a folder at YESTERDY.ASC)", run.status == 5,
                        f"got {run.status}"),
                       ("the batch logs the DOS error",
                        logged == ["QUORL: a DOS error, the old bulletins kept"],
                        f"logged {logged}")]
            checks += [("last night's kept: " + what, ok, detail) for what, ok, detail in
                       bulletins_of(linux, folder, "YESTERDY", last_log) if "ASC" not in what]
        elif log is None:
            checks += [("errorlevel 1 (no caller log)", run.status == 1, f"got {run.status}"),
                       ("the batch logs the missing log",
                        logged == ["QUORL: LASTCALL.BBS is missing or damaged"],
                        f"logged {logged}")]
            checks += [("last night's kept: " + what, ok, detail) for what, ok, detail in
                       bulletins_of(linux, folder, "YESTERDY", last_log)]
        else:
            checks += [("errorlevel 0", run.status == 0, f"got {run.status}"),
                       ("the batch logs nothing on a good night", not logged, f"logged {logged}")]
            checks += bulletins_of(linux, folder, "YESTERDY", log)
        names = {p.name for p in (run.drive / "RA/TXTFILES").iterdir()}
        strays = names - set(displays) - bulletin_names("YESTERDY")
        return checks + [("nothing else left in TXTFILES", not strays, f"left {sorted(strays)}")]
    return check


def memory_level(linux, log):
    """With free memory lowered: the program works, says that memory is
    short, or is not loaded at all (errorlevel 77, left by LEVEL.COM); in
    the last two it writes nothing."""
    def check(case, run):
        said = (run.result_file("FRE") or b"").decode("ascii", "replace")
        words = said.split()
        free_kb = next((w for w, n in zip(words, words[1:] + [""]) if n.upper().startswith("K")
                        and w.isdigit()), "?")
        left = run.left - {"LOG.BBS"}
        where = f" ({free_kb} KB free)" if free_kb != "?" else ""
        if run.result_file("SCR") is None:
            # Below what a .COM of the tests' own needs (DOSBox-X has less
            # free): LEVEL.COM did not run either, so the errorlevel says
            # nothing, and QUORL.EXE, which needs more, cannot have run.
            return [("below the tests' own programs' need: nothing written" + where,
                     not left, f"left {left}")]
        if run.status == 0:
            return bulletins_of(linux, run.folder, "OUT", log) + [
                ("works" + where, left == bulletin_names("OUT"), f"left {left}")]
        if run.status == 77:
            return [("not loaded by DOS, nothing written" + where, not left, f"left {left}")]
        return [("says that memory is short (errorlevel 8)" + where, run.status == 8,
                 f"got {run.status}"),
                ("the diagnostic says so", run.rows[0].rstrip() == "quorl: not enough memory",
                 f"got {run.rows[0].rstrip()!r}"),
                ("nothing written", not left, f"left {left}")]
    return check


def memory_levels_cross(runs):
    """Over the group: the program ran at some levels and was refused at
    others, or the levels showed nothing."""
    statuses = [run.status for case, run in runs if case.group == "memory"]
    ran = [s for s in statuses if s == 0]
    refused = [s for s in statuses if s in (8, 77)]
    return [(f"free memory lowered step by step: {len(ran)} levels ran, {len(refused)} refused",
             bool(ran and refused), "")]


# ---- stops --------------------------------------------------------------------------

def no_stop_left(case, run):
    """KEYS.COM after the run: no Ctrl-C or Ctrl-Break in the keyboard
    buffer, and the BIOS's Ctrl-Break flag clear."""
    seen = (run.result_file("KEY") or b"").strip()
    return [("no Ctrl-C or Ctrl-Break left in the keyboard buffer or the BIOS flag",
             seen == b"stops 0 flag 0", f"KEYS.COM saw {seen!r}")]


def stop_raised(case, run):
    """STOPAT.COM's stop did come while the run was going (its count ran
    out), so the case tested what it is for."""
    left = (run.result_file("OFF") or b"").strip()
    return [("the stop was raised in the run", left == b"raised", f"STOPAT.COM OFF: {left!r}")]


def all_new_or_all_old(linux, log, old):
    """Errorlevel 0 with the three bulletins byte for byte the Linux
    build's, or another errorlevel with the three old ones byte for byte
    as they were; nothing else left beside the log either way."""
    def check(case, run):
        made = linux.bulletins(log)
        names = sorted(old)
        now = {name: run.read(name) for name in names}
        if run.status == 0:
            ok = all(now[name] == made[name] for name in names)
            detail = f"errorlevel 0 with {[n for n in names if now[n] != made[n]]} not new"
        else:
            ok = all(now[name] == old[name] for name in names)
            detail = f"errorlevel {run.status} with {[n for n in names if now[n] != old[n]]} " \
                     "not as they were"
        return [("errorlevel 0 with all three new, or another with all three old", ok, detail),
                ("nothing else left in its folder", run.left == {"LOG.BBS", *names},
                 f"left {sorted(run.left)}")]
    return check
