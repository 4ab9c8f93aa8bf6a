"""Reads the program's two sounds back with Python's own WAVE reader:
check_sound_files.py SHUTTER.wav TICK.wav"""

import array
import sys
import unittest
import wave

SHUTTER, TICK = sys.argv[1:3]
AUDIBLE = 64  # as the sound tests count it


def frames_of(path):
    with wave.open(path, "rb") as sound:
        params = sound.getparams()
        samples = array.array("h", sound.readframes(params.nframes))
    if sys.byteorder == "big":
        samples.byteswap()
    return params, samples


class SoundFiles(unittest.TestCase):
    def check(self, path, seconds):
        params, samples = frames_of(path)
        self.assertEqual((params.nchannels, params.sampwidth, params.framerate), (2, 2, 44100))
        self.assertEqual(params.comptype, "NONE")
        self.assertAlmostEqual(params.nframes / 44100, seconds, delta=0.01)
        self.assertEqual(len(samples), 2 * params.nframes)
        left, right = samples[0::2], samples[1::2]
        for channel in (left, right):
            # Loud enough to be heard, without clipping.
            self.assertGreater(max(map(abs, channel)), 32768 // 4)
            self.assertLess(max(map(abs, channel)), 32767)
        # It starts and ends in silence: no click where playing begins or stops.
        for edge in (0, 1, -2, -1):
            self.assertLessEqual(abs(samples[edge]), AUDIBLE)
        return [i for i in range(params.nframes) if max(abs(left[i]), abs(right[i])) > AUDIBLE]

    def test_shutter(self):
        audible = self.check(SHUTTER, 0.35)
        # Heard nearly to its end: the winding and the last click are part of it, not a tail.
        self.assertGreater((audible[-1] - audible[0]) / 44100, 0.3)

    def test_tick(self):
        audible = self.check(TICK, 0.12)
        # Short and crisp: over well before the file ends.
        self.assertLess((audible[-1] - audible[0]) / 44100, 0.1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
