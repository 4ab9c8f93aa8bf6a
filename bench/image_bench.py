#!/usr/bin/python3
"""Runs the image benchmarks and sets each writer against its floor, both timed in the same run.

  image_bench.py IMAGE_BENCH [benchmark flags]

Prints one line per picture and comparison with the target the ratio must stay under, and
exits 1 when a target was missed.
"""

import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

CJPEG = "/usr/bin/cjpeg"
PICTURES = [(1920, 1080, 32), (3840, 2160, 32), (1920, 1080, 16), (3840, 2160, 16)]
TARGETS = {"BM_ConvertRowsToRgb": ("ConvertRowsToRgb / memcpy", 2.5),
           "BM_WriteJpegFile": ("WriteJpegFile / bare library", 1.15),
           "BM_WriteBmpFile": ("WriteBmpFile / one write", 1.2)}


def run_benchmarks(binary, extra):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true", *extra],
                         check=True, capture_output=True, text=True).stdout
    # Keyed by name and arguments, without what the run adds (min_time, manual_time).
    return {re.match(r"[^/]+/w:\d+/h:\d+/bits:\d+", b["run_name"]).group(0): b
            for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}


def cjpeg_ms(binary, runs=9):
    """cjpeg -quality 75 from the same picture as a BMP file, the median of several runs."""
    times = {}
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([binary, "--write-cjpeg-inputs", folder], check=True)
        for w, h, bits in PICTURES:
            bmp = os.path.join(folder, f"{w}x{h}x{bits}.bmp")
            out = os.path.join(folder, "cjpeg.jpg")
            samples = []
            for _ in range(runs):
                start = time.perf_counter()
                subprocess.run([CJPEG, "-quality", "75", "-outfile", out, bmp], check=True)
                samples.append((time.perf_counter() - start) * 1000)
            times[(w, h, bits)] = statistics.median(samples)
    return times


def peak_mib(binary, w, h, bits, *mode):
    out = subprocess.run([binary, "--peak-memory", str(w), str(h), str(bits), *mode],
                         check=True, capture_output=True, text=True).stdout
    return int(out) / 1024


def main(args):
    binary, extra = args[0], args[1:]
    results = run_benchmarks(binary, extra)
    cjpeg = cjpeg_ms(binary)

    print(f"{'picture':<16} {'comparison':<30} {'ours ms':>9} {'floor ms':>9} {'ratio':>6}  target")
    missed = 0

    def line(label, what, ours, floor, ratio, target):
        nonlocal missed
        missed += ratio >= target
        print(f"{label:<16} {what:<30} {ours:9.2f} {floor:9.2f} {ratio:6.2f}  < {target:<5}"
              f"{'' if ratio < target else ' MISSED'}")

    for w, h, bits in PICTURES:
        label = f"{w}x{h} {bits}-bit"
        for name, (what, target) in TARGETS.items():
            r = results.get(f"{name}/w:{w}/h:{h}/bits:{bits}")
            if r is None:
                continue  # the rows of 32-bit pictures are not converted
            line(label, what, r["ours_ms"], r["floor_ms"], r["ratio"], target)
        ours = results[f"BM_WriteJpegFile/w:{w}/h:{h}/bits:{bits}"]["ours_ms"]
        line(label, "WriteJpegFile / cjpeg", ours, cjpeg[(w, h, bits)], ours / cjpeg[(w, h, bits)],
             1.0)

    print()
    print(f"{'picture':<16} {'JPEG file':>10} {'rows MiB':>9} {'peak beyond the picture, MiB':>30}")
    for w, h, bits in PICTURES:
        kib = results[f"BM_WriteJpegFile/w:{w}/h:{h}/bits:{bits}"]["file_KiB"]
        rows = 3 * w * h / 2**20 if bits == 16 else 0  # 32-bit rows go to the library as they are
        ours, bare = peak_mib(binary, w, h, bits), peak_mib(binary, w, h, bits, "bare")
        print(f"{w}x{h} {bits}-bit  {kib:7.0f} KiB {rows:9.2f}   ours {ours:6.2f}, bare library "
              f"{bare:5.2f}, ours - rows - bare {ours - rows - bare:5.2f}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
