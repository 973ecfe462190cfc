#!/usr/bin/env python3
"""A board's night, timed: many short runs of builds side by side.

    bench/night_bench.py [--calls N] [--rounds N] [--folder DIR ...]
                         [--args "ARGUMENTS"] PROGRAM...

Writes a caller log of --calls calls (default 300) with make_sample_log
into each folder (default /dev/shm/quorl-night, on tmpfs, and
build-bench/night on the disk the repository is on), runs each program once
unmeasured, then --rounds rounds (default 800), each running every program
once, the first in the list first in even rounds and last in odd ones, so
that all meet the same load. Each run replaces the bulletins the run before
made, as on a board, with standard output and standard error in a file (no
title screen is drawn). --args replaces "LASTCALL.BBS OUT": --args= for the
usage screen, --args=--version.

Prints per folder and program the median wall-clock time of a run (spawn to
exit), the mean user + system time wait4 reports for it, and the load
average before and after. No figure is checked: the machine's load moves
them by more than the differences asked about, so measure several times.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load_average():
    return '%.2f %.2f %.2f' % os.getloadavg()


def measure(folder, programs, arguments, rounds):
    out = os.open(os.path.join(folder, 'stdout'), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    actions = [(os.POSIX_SPAWN_DUP2, out, 1), (os.POSIX_SPAWN_DUP2, out, 2)]

    def run(program):
        start = time.perf_counter_ns()
        pid = os.posix_spawn(program, [program] + arguments, os.environ, file_actions=actions)
        _, _, usage = os.wait4(pid, 0)
        return (time.perf_counter_ns() - start) / 1e6, (usage.ru_utime + usage.ru_stime) * 1e3

    for program in programs:
        run(program)
    wall = {p: [] for p in programs}
    cpu = {p: [] for p in programs}
    for turn in range(rounds):
        for program in programs if turn % 2 == 0 else programs[::-1]:
            w, c = run(program)
            wall[program].append(w)
            cpu[program].append(c)
    os.close(out)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('programs', nargs='+')
    parser.add_argument('--calls', type=int, default=300)
    parser.add_argument('--rounds', type=int, default=800)
    parser.add_argument('--folder', action='append')
    parser.add_argument('--args', default='LASTCALL.BBS OUT')
    parser.add_argument('--make-log', default=os.path.join(ROOT, 'build-bench', 'make_sample_log'))
    options = parser.parse_args()
    folders = options.folder or ['/dev/shm/quorl-night', os.path.join(ROOT, 'build-bench', 'night')]
    programs = [os.path.abspath(p) for p in options.programs]
    for folder in folders:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        subprocess.run([options.make_log, os.path.join(folder, 'LASTCALL.BBS'), str(options.calls)],
                       check=True, stdout=subprocess.DEVNULL)
        os.chdir(folder)
        before = load_average()
        wall, cpu = measure(folder, programs, options.args.split(), options.rounds)
        after = load_average()
        print('%s: %d calls, %d rounds, load average %s before, %s after' %
              (folder, options.calls, options.rounds, before, after))
        for program in programs:
            print('  %-50s wall median %.3f ms  cpu mean %.3f ms' %
                  (program, statistics.median(wall[program]), statistics.mean(cpu[program])))
        sys.stdout.flush()
        os.chdir(ROOT)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    main()
