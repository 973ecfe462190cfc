#!/usr/bin/env python3
"""QUORL.EXE's speed in DOSBox: 1,000 and 20,000 calls at cycles=max and at a
fixed 3000 cycles (DOSBox's default, about a slow 386). Each DOSBox run
writes the BIOS tick count before and after each of three runs of a log
(TICKS.COM), with standard output in a file so that no pause is taken; the
host's wall clock times the same DOSBox run against an empty one, for
DOSBox's start-up.

  dos_benchmark.py --dos-build build-dos --linux-build build [--runs 3]

Prints a table; docs/benchmark.md has the figures of a run."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
TICK = 65536 / 1193182  # seconds of a BIOS tick


def dosbox(work, drive, batch_lines, cycles):
    (drive / "RUN.BAT").write_bytes(("\r\n".join(["@echo off", *batch_lines]) + "\r\n").encode())
    conf = (HERE.parent / "tests/dos/dosbox.conf.in").read_text()
    conf = conf.replace("@DRIVE_C@", str(drive)).replace("@BATCH@", "RUN.BAT")
    conf = conf.replace("@CAPTURES@", str(work)).replace("@CYCLES@", str(cycles))
    (work / "dosbox.conf").write_text(conf)
    env = dict(os.environ, HOME=str(work), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    started = time.monotonic()
    subprocess.run(["dosbox", "-conf", str(work / "dosbox.conf")], env=env, check=True,
                   capture_output=True, timeout=1800)
    return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dos-build", required=True)
    parser.add_argument("--linux-build", required=True)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    dos_build, linux_build = Path(args.dos_build), Path(args.linux_build)

    work = Path(tempfile.mkdtemp(prefix="quorl-dos-bench."))
    drive = work / "c"
    drive.mkdir()
    shutil.copy(dos_build / "QUORL.EXE", drive)
    shutil.copy(dos_build / "tests/dos/TICKS.COM", drive)
    sizes = (1000, 20000)
    for calls in sizes:
        subprocess.run([linux_build / "make_sample_log", drive / f"L{calls}.BBS", str(calls), "7"],
                       check=True, capture_output=True)

    print(f"QUORL.EXE {(dos_build / 'QUORL.EXE').stat().st_size} bytes; "
          f"{args.runs} runs each; run time from the BIOS tick count (55 ms a tick)")
    print(f"{'cycles':>8} {'calls':>7} {'run time (s)':>14} {'DOSBox wall (s)':>16} "
          f"{'less start-up (s)':>18}")
    for cycles in ("max", 3000):
        empty = statistics.median(dosbox(work, drive, [], cycles) for _ in range(3))
        for calls in sizes:
            lines = []
            for run in range(args.runs):
                lines += [f"TICKS.COM T{calls}.TXT", f"QUORL.EXE L{calls}.BBS O{calls} >RUN.TXT",
                          f"TICKS.COM T{calls}.TXT"]
            ticks_file = drive / f"T{calls}.TXT"
            ticks_file.unlink(missing_ok=True)
            wall = dosbox(work, drive, lines, cycles)
            ticks = [int(t) for t in ticks_file.read_text().split()]
            times = [(ticks[i + 1] - ticks[i]) * TICK for i in range(0, len(ticks), 2)]
            print(f"{cycles:>8} {calls:>7} {statistics.median(times):>14.2f} "
                  f"{wall / args.runs:>16.2f} {(wall - empty) / args.runs:>18.2f}")
            sys.stdout.flush()
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
