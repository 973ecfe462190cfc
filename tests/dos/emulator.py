"""Running the cases' batch file in DOSBox 0.74 or in DOSBox-X (the
emulators package's WebAssembly build under Node, dosbox-x/run.js).

Each case writes R\\<id>.GO as it starts; a case after which nothing
finishes for `stall` seconds is named as hung, and the cases after it run
in a new emulator."""

import os
import subprocess
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent


class Emulator:
    def __init__(self, kind, work, drive, cycles, node, stall):
        self.kind = kind
        self.work = work
        self.drive = drive
        self.results = drive / "R"
        self.node = node
        self.stall = stall
        self.cycles = cycles
        if kind == "dosbox-x":
            conf = self.dosbox_x_conf({})
        else:
            conf = (HERE / "dosbox.conf.in").read_text().replace("@BATCH@", "RUN.BAT")
            conf = conf.replace("@CAPTURES@", str(work)).replace("@CYCLES@", cycles)
            conf = conf.replace("@DRIVE_C@", str(drive))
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

    def run_once(self, machine=None):
        """Runs RUN.BAT, on the machine given (DOSBox-X only); gives True
        when it ran to its end, False when no case finished for `stall`
        seconds (the run is then stopped), None when DOSBox-X itself stopped
        with an error (the drive is then as it was)."""
        if self.kind == "dosbox-x":
            self.conf.write_text(self.dosbox_x_conf(machine or {}))
            done = subprocess.run([self.node, str(HERE / "dosbox-x" / "run.js"), str(self.drive),
                                   str(self.conf), "R/DONE.TXT", str(self.stall)], env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if done.returncode == 4:
                print(f"DOSBox-X stopped at {done.stdout.strip() or 'its start'}: "
                      f"{done.stderr.strip()}")
                return None
            if done.returncode not in (0, 3):
                raise RuntimeError(f"the DOSBox-X driver failed with status {done.returncode}")
            return done.returncode == 0
        process = subprocess.Popen(["dosbox", "-conf", str(self.conf)], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seen, changed = None, time.monotonic()
        while process.poll() is None:
            time.sleep(0.2)
            now = sorted(p.name for p in self.results.iterdir())
            if now != seen:
                seen, changed = now, time.monotonic()
            elif time.monotonic() - changed > self.stall:
                process.kill()
                process.wait()
                return False
        return True

    def run(self, cases, write_batch):
        """Runs every case; gives the cases that hung and those DOSBox-X
        stopped in again and again, or None when a run stopped before its
        first case."""
        started = time.monotonic()
        hung, stopped = [], []
        todo = list(cases)
        runs = tries = again = 0
        # DOSBox-X (the WebAssembly build) itself stops now and then with an
        # error of its own, wherever the run is, whatever the program: the
        # table goes to it in parts, and a part it stopped in runs again
        # from the drive as it was. Small parts: the longer a run, the
        # likelier it stops, and the less a part that stopped costs to run
        # again.
        part = 10 if self.kind == "dosbox-x" else len(todo)
        while todo:
            # A part runs on one machine: the cases up to the first that
            # asks for another.
            chunk = todo[:part]
            chunk = chunk[:next((i for i, case in enumerate(chunk)
                                 if case.machine != chunk[0].machine), len(chunk))]
            write_batch(chunk)
            runs += 1
            ended = self.run_once(chunk[0].machine)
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
            if ended and (self.results / "DONE.TXT").exists():
                (self.results / "DONE.TXT").unlink()
                todo = todo[len(chunk):]
                continue
            begun = [case for case in chunk if (self.results / f"{case.id}.GO").exists()]
            if not begun:
                print(f"FAIL the {self.kind} run stopped before its first case")
                return None
            stuck = begun[-1]
            hung.append(stuck)
            print(f"HUNG {stuck.id} {stuck.name}: nothing finished for {self.stall:.0f} s")
            todo = todo[todo.index(stuck) + 1:]
            (self.results / "DONE.TXT").unlink(missing_ok=True)
        again_text = f"{again} of them again after DOSBox-X stopped with an error of its own, " \
            if again else ""
        print(f"{self.kind} ran {len(cases)} cases in {time.monotonic() - started:.1f} s "
              f"({runs} run{'s' if runs != 1 else ''}, {again_text}{len(hung)} hung)")
        return hung, stopped
