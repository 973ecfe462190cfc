"""Running the cases' batch file in DOSBox 0.74 or in DOSBox-X (the
emulators package's WebAssembly build under Node, dosbox-x/run.js).

Each case says as it starts which it is (R\\<id>.GO, and on the console).
A case after which nothing happens for `stall` seconds is named as hung:
it fails, and the cases after it run in a new emulator. An emulator that
stops by itself in a case (DOSBox-X's WebAssembly build does, now and then,
whatever the program) is started again from that case, which has left no
result yet; each restart is named, and there are at most MAX_RESTARTS in
all and MAX_RESTARTS_IN_A_CASE in one case. A case that ended is never run
again, whatever its result."""

import os
import re
import shutil
import subprocess
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
MAX_RESTARTS = 25
MAX_RESTARTS_IN_A_CASE = 8


class Emulator:
    def __init__(self, kind, work, drive, cycles, node, stall):
        self.kind = kind
        self.work = work
        self.drive = drive
        self.results = drive / "R"
        self.node = node
        self.stall = stall
        self.cycles = cycles
        self.part = work / "part"
        if kind == "dosbox-x":
            conf = self.dosbox_x_conf({})
        else:
            conf = (HERE / "dosbox.conf.in").read_text().replace("@BATCH@", "RUN.BAT")
            conf = conf.replace("@CAPTURES@", str(work)).replace("@CYCLES@", cycles)
            conf = conf.replace("@DRIVE_C@", str(drive))
        self.dosbox_conf = conf
        self.conf = work / "dosbox.conf"
        self.conf.write_text(conf)
        self.env = dict(os.environ, HOME=str(work), SDL_VIDEODRIVER="dummy",
                        SDL_AUDIODRIVER="dummy")

    def dosbox_x_conf(self, machine):
        """Its own settings for what DOSBox 0.74's file sets (that file
        stops it), with the machine's ({section: {key: value}}); its C: is
        the package's in-memory folder, made from the drive."""
        sections = {"cpu": {"cycles": self.cycles}}
        for section, settings in machine.items():
            sections.setdefault(section, {}).update(settings)
        conf = "".join(f"[{section}]\n" + "".join(f"{key}={value}\n"
                                                 for key, value in settings.items())
                       for section, settings in sections.items())
        return conf + "[autoexec]\nmount c .\nc:\ncall RUN.BAT\n"

    def dosbox_conf_on(self, machine):
        """DOSBox 0.74's file with the machine's kind (dosbox_can_be)."""
        kind = machine.get("dosbox", {}).get("machine")
        if kind is None:
            return self.dosbox_conf
        return re.sub(r"(?m)^machine=.*$", f"machine={kind}", self.dosbox_conf)

    def needed(self, chunk):
        """What a part's cases need of the drive besides R: the files at its
        root but other cases' floppy images, each case's folder and image,
        and the top folders of the files it shares (R's subfolders alone).
        A DOSBox-X is given these, not the whole drive: loading and writing
        back every case's files for each part was most of a part's time
        after the start."""
        images = {f"D{case.id}.IMG" for case in chunk}
        paths = {p.name for p in self.drive.iterdir()
                 if p.is_file() and (p.suffix != ".IMG" or p.name in images)}
        for case in chunk:
            paths.add(case.id)
            for path in case.drive:
                parts = path.rstrip("/").split("/")
                if parts[0] != ".":
                    paths.add("/".join(parts[:2]) if parts[0] == "R" else parts[0])
        return paths

    def carve(self, paths, part):
        if part.exists():
            shutil.rmtree(part)
        (part / "R").mkdir(parents=True)
        (part / "R" / "KEEP.ME").write_bytes(b"")
        for path in paths:
            copy(self.drive / path, part / path)

    def merge(self, paths, part):
        """What the part left, back into the drive: the paths it was given
        as they are now, and what it made."""
        for path in paths:
            gone = self.drive / path
            if gone.is_dir():
                shutil.rmtree(gone)
            elif gone.exists():
                gone.unlink()
        for entry in part.rglob("*"):
            relative = entry.relative_to(part)
            if entry.is_file() and relative != Path("R/KEEP.ME"):
                (self.drive / relative).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(entry, self.drive / relative)
            elif entry.is_dir():
                (self.drive / relative).mkdir(parents=True, exist_ok=True)

    def run_once(self, machine=None):
        """Runs RUN.BAT, on the machine given: gives "done"
        when it ran to its end, "hung" when nothing happened for `stall`
        seconds (the run is then stopped), or the emulator's own error when
        it stopped by itself."""
        if self.kind == "dosbox-x":
            self.conf.write_text(self.dosbox_x_conf(machine or {}))
            done = subprocess.run([self.node, str(HERE / "dosbox-x" / "run.js"), str(self.part),
                                   str(self.conf), str(self.stall)], env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if done.returncode == 4:
                return done.stderr.strip() or "DOSBox-X stopped"
            if done.returncode not in (0, 3):
                raise RuntimeError(f"the DOSBox-X driver failed with status {done.returncode}: "
                                   f"{done.stderr.strip()}")
            return "done" if done.returncode == 0 else "hung"
        self.conf.write_text(self.dosbox_conf_on(machine or {}))
        process = subprocess.Popen(["dosbox", "-conf", str(self.conf)], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        seen, changed = None, time.monotonic()
        while process.poll() is None:
            time.sleep(0.2)
            now = sorted(p.name for p in self.results.iterdir())
            if now != seen:
                seen, changed = now, time.monotonic()
            elif time.monotonic() - changed > self.stall:
                process.kill()
                process.communicate()
                return "hung"
        error = process.communicate()[1].strip().splitlines()
        if (self.results / "DONE.TXT").exists():
            return "done"
        return f"DOSBox ended with status {process.returncode}" + \
            (f": {error[-1]}" if error else "")

    def run(self, cases, write_batch, reset, part):
        """Runs every case, `part` cases to an emulator; `reset(case)` lays
        a case out again for a restart. Gives the cases that hung and those
        the emulator stopped in too often, or None when a run stopped before
        its first case."""
        started = time.monotonic()
        hung, stopped = [], []
        restarts_in = {}
        todo = list(cases)
        runs = restarts = 0
        while todo:
            # A part runs on one machine: the cases up to the first that
            # asks for another.
            chunk = todo[:part]
            chunk = chunk[:next((i for i, case in enumerate(chunk)
                                 if case.machine != chunk[0].machine), len(chunk))]
            write_batch(chunk)
            runs += 1
            if self.kind == "dosbox-x":
                paths = self.needed(chunk)
                self.carve(paths, self.part)
                ended = self.run_once(chunk[0].machine)
                self.merge(paths, self.part)
            else:
                ended = self.run_once(chunk[0].machine)
            (self.results / "DONE.TXT").unlink(missing_ok=True)
            if ended == "done":
                todo = todo[len(chunk):]
                continue
            begun = [case for case in chunk if (self.results / f"{case.id}.GO").exists()]
            if not begun and ended == "hung":
                print(f"FAIL the {self.kind} run stopped before its first case")
                return None
            unended = [case for case in chunk if not (self.results / f"{case.id}.END").exists()]
            if not unended:
                # It stopped after the part's last case had ended.
                print(f"NOTE {self.kind} stopped after the end of {chunk[-1].id} ({ended})")
                todo = todo[len(chunk):]
                continue
            stuck = unended[0]
            if ended == "hung":
                hung.append(stuck)
                print(f"HUNG {stuck.id} {stuck.name}: nothing happened for {self.stall:.0f} s")
                todo = todo[todo.index(stuck) + 1:]
                continue
            restarts += 1
            restarts_in[stuck] = restarts_in.get(stuck, 0) + 1
            if restarts > MAX_RESTARTS or restarts_in[stuck] > MAX_RESTARTS_IN_A_CASE:
                print(f"FAIL {self.kind} stopped by itself in {stuck.id} {stuck.name} ({ended}): "
                      f"{restarts_in[stuck]} times in this case, {restarts} in all")
                stopped.append(stuck)
                todo = todo[todo.index(stuck) + 1:]
                continue
            print(f"RESTART {restarts} (at most {MAX_RESTARTS}): {self.kind} stopped by itself "
                  f"in {stuck.id} {stuck.name} ({ended}); that case, which left no result, "
                  f"and those after it run in a new {self.kind}")
            reset(stuck)
            todo = todo[todo.index(stuck):]
        print(f"{self.kind} ran {len(cases)} cases in {time.monotonic() - started:.1f} s "
              f"({runs} run{'s' if runs != 1 else ''}, {restarts} restarted, {len(hung)} hung)")
        return hung, stopped


def dosbox_can_be(machine):
    """Whether DOSBox 0.74 can be the machine ({section: {key: value}}):
    one that differs only in its kind ([dosbox] machine=, as hercules)."""
    return set(machine) <= {"dosbox"} and set(machine.get("dosbox", {})) <= {"machine"}


def copy(source, target):
    target.parent.mkdir(parents=True, exist_ok=True)
    if source.is_dir():
        shutil.copytree(source, target, dirs_exist_ok=True)
    elif source.exists():
        shutil.copy2(source, target)
