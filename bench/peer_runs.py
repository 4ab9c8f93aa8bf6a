"""The other screenshot programs' runs for the capture benchmarks: each run timed as a whole
process, or a pipeline of them, and every file it wrote checked against our picture of the same
screen."""

import os
import statistics
import subprocess
import time
from math import inf

from PIL import Image, JpegImagePlugin

from bench_screen import psnr

# Below this a JPEG is not a picture of the screen; ours reaches about 35 dB on the photo.
MIN_JPEG_PSNR = 25.0
CHROMA_420 = 2  # what PIL reports for chroma halved both ways


class PeerRuns:
    """Each peer's times, every file it wrote checked against the reference picture."""

    def __init__(self, reference, folder, env):
        self.reference = reference
        self.folder = folder
        self.env = env
        self.times = {}
        self.checks = {}

    def run(self, name, fmt, pipeline):
        """Runs the commands of pipeline, each one's output into the next one's input, with {out}
        for the file; the last one writes it."""
        out = os.path.join(self.folder, f"peer.{'jpg' if fmt == 'jpeg' else fmt}")
        if os.path.exists(out):
            os.remove(out)
        start = time.perf_counter()
        processes = []
        for i, command in enumerate(pipeline):
            argv = [part.replace("{out}", out) for part in command]
            processes.append(subprocess.Popen(
                argv, env=self.env, stdin=processes[-1].stdout if processes else None,
                stdout=subprocess.PIPE if i + 1 < len(pipeline) else subprocess.DEVNULL,
                stderr=subprocess.PIPE))
            if len(processes) > 1:
                processes[-2].stdout.close()  # the reader's end only
        failures = [p.stderr.read().decode().strip() for p in processes if p.wait() != 0]
        elapsed = (time.perf_counter() - start) * 1000
        for process in processes:
            process.stderr.close()
        if failures:
            raise RuntimeError(f"{name} failed: {'; '.join(failures)}")
        self.times.setdefault((name, fmt), []).append(elapsed)
        self.checks[(name, fmt)] = self.check(name, fmt, out)

    def check(self, name, fmt, path):
        with Image.open(path) as picture:
            picture.load()
            if picture.size != self.reference.size:
                raise RuntimeError(f"{name} wrote {picture.size}, the screen is "
                                   f"{self.reference.size}")
            quality = psnr(picture, self.reference)
            sampling = JpegImagePlugin.get_sampling(picture) if fmt == "jpeg" else None
        if fmt != "jpeg" and quality != inf:
            raise RuntimeError(f"{name}'s picture differs from the screen ({quality:.1f} dB)")
        if fmt == "jpeg" and (quality < MIN_JPEG_PSNR or sampling != CHROMA_420):
            raise RuntimeError(f"{name}'s JPEG is not the screen at 4:2:0 ({quality:.1f} dB, "
                               f"sampling {sampling})")
        return {"psnr": quality, "KiB": os.path.getsize(path) / 1024}

    def median(self, key):
        return statistics.median(self.times[key])
