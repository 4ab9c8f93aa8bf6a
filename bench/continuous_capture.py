#!/usr/bin/python3
"""Runs continuous_run, the program's continuous capture every second, on a virtual screen and
watches its memory and processor time from /proc.

  continuous_capture.py CONTINUOUS_RUN CAPTURE_BENCH [--seconds N] [--size WxH]

Samples once a second the resident set, the shared-memory segments mapped and the processor time
of the run and of the X server. Prints the resident set over the run and the average processor
share of one core; exits 1 when the resident set grew after the first capture beyond the slack
below, when the average processor share reached 5 % of one core, or when a capture failed.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from bench_screen import SoundServer, VirtualScreen

CPU_TARGET = 5.0  # per cent of one core
# What the allocator may still move between samples without the run holding more.
RSS_SLACK_KIB = 512
TICKS = os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime and stime


def shm_segments(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return sum(1 for line in maps if "SYSV" in line)


def main(args):
    parser = argparse.ArgumentParser()
    parser.add_argument("continuous_run")
    parser.add_argument("capture_bench", help="draws the screen's root picture")
    parser.add_argument("--seconds", type=int, default=300)
    parser.add_argument("--size", default="1920x1080")
    options = parser.parse_args(args)
    width, height = (int(n) for n in options.size.split("x"))

    folder = tempfile.mkdtemp(prefix="glimmerbox-continuous-")
    try:
        with VirtualScreen(width, height, options.capture_bench) as screen, SoundServer() as sound:
            env = sound.env(screen.env())
            run = subprocess.Popen([options.continuous_run, folder, str(options.seconds)], env=env,
                                   stdout=subprocess.PIPE, text=True)
            if run.stdout.readline().strip() != "first capture":
                raise RuntimeError("continuous_run did not start")
            start = time.monotonic()
            cpu_start, server_start = cpu_seconds(run.pid), cpu_seconds(screen.server.pid)
            samples = []  # (seconds since the first capture, RSS KiB, segments)
            while run.poll() is None:
                try:
                    samples.append((time.monotonic() - start, rss_kib(run.pid),
                                    shm_segments(run.pid)))
                    cpu_end, server_end = cpu_seconds(run.pid), cpu_seconds(screen.server.pid)
                    end = time.monotonic()
                except (FileNotFoundError, ProcessLookupError, RuntimeError):
                    break  # it ended between the check and the reading
                time.sleep(1)
            tail = run.stdout.read()
            code = run.wait()
    finally:
        files = sum(len(names) for _, _, names in os.walk(folder))
        shutil.rmtree(folder, ignore_errors=True)

    elapsed = end - start
    cpu = 100 * (cpu_end - cpu_start) / elapsed
    server = 100 * (server_end - server_start) / elapsed
    first = samples[0][1]
    highest = max(rss for _, rss, _ in samples)
    # From the second capture on, whatever the allocator keeps from one capture to the next is in.
    later = [rss for t, rss, _ in samples if t >= 2]
    segments = sorted({n for _, _, n in samples})
    grew = highest - first > RSS_SLACK_KIB
    busy = cpu >= CPU_TARGET

    print(f"continuous capture every 1 s of a {width}x{height} screen to JPEG 75 for "
          f"{elapsed:.0f} s: {files} files written ({tail.strip()})")
    print(f"{'s':>5} {'RSS MiB':>9}")
    step = max(1, len(samples) // 10)
    shown = samples[::step]
    if shown[-1] is not samples[-1]:
        shown.append(samples[-1])
    for t, rss, _ in shown:
        print(f"{t:5.0f} {rss / 1024:9.2f}")
    print(f"RSS after the first capture {first / 1024:.2f} MiB, highest after it "
          f"{highest / 1024:.2f} MiB: {highest - first:+d} KiB (target: no growth, "
          f"{RSS_SLACK_KIB} KiB slack){' MISSED' if grew else ''}")
    if later:
        print(f"RSS from the second capture on: {min(later) / 1024:.2f} to {max(later) / 1024:.2f} "
              f"MiB, {max(later) - min(later)} KiB apart; at the end {later[-1] - later[0]:+d} KiB")
    print(f"shared-memory segments mapped: {', '.join(map(str, segments))}")
    print(f"processor: {cpu:.2f} % of one core on average (target < {CPU_TARGET} %)"
          f"{' MISSED' if busy else ''}; the X server {server:.2f} %")
    failed = code != 0 or grew or busy
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
