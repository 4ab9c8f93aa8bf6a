// Synthesises the program's two sounds and writes them as WAVE files:
//   sound_generator OUTPUT-FOLDER
// The sounds are made here rather than recorded, so that the build remakes them from this source
// alone and the repository holds no binary audio. The noise comes from a fixed seed: every build
// writes the same samples.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "core/base/LittleEndian.h"

namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 2 * std::numbers::pi;

struct Stereo {
  std::vector<double> left, right;
  explicit Stereo(double seconds)
      : left(static_cast<size_t>(std::lround(seconds * kRate))), right(left.size()) {}
  size_t frames() const { return left.size(); }
};

// xorshift32: small, and the same on every platform.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

struct Mode {
  double hertz, decay_seconds, level;
};

// A struck part: a burst of noise for the contact, then the ring of the part's resonances.
// The left and right channels start a little apart and at different levels, as two microphones
// at some distance from a small body would hear it.
void AddStrike(Stereo& out, double at, double level, double noise_decay,
               std::initializer_list<Mode> modes, double pan, uint32_t seed) {
  Noise noise(seed);
  const double left_gain = level * (1 - 0.3 * std::max(0.0, pan));
  const double right_gain = level * (1 + 0.3 * std::min(0.0, pan));
  const size_t start = static_cast<size_t>(at * kRate);
  const size_t right_delay = pan > 0 ? 13 : 0;  // about 0.3 ms
  const size_t left_delay = pan > 0 ? 0 : 13;
  double previous = 0;
  for (size_t i = 0; start + i < out.frames(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A 0.1 ms rise: an instant step would be a click of the loudspeaker, not of the part.
    const double attack = std::min(1.0, t / 0.0001);
    const double white = noise.Next();
    const double bright = white - 0.85 * previous;  // tilted towards the highs: a crisp contact
    previous = white;
    double sample = 0.6 * bright * std::exp(-t / noise_decay);
    for (const Mode& mode : modes)
      sample += mode.level * std::sin(kTwoPi * mode.hertz * t) * std::exp(-t / mode.decay_seconds);
    sample *= attack;
    if (start + i + left_delay < out.frames())
      out.left[start + i + left_delay] += left_gain * sample;
    if (start + i + right_delay < out.frames())
      out.right[start + i + right_delay] += right_gain * sample;
  }
}

// The wind of the film after the exposure: a small geared motor whose pitch rises as it spins up
// and sags under the load at the end, with the teeth of the gear train chattering on top.
void AddWhirr(Stereo& out, double from, double to, double level) {
  Noise noise_left(0x5eed1234), noise_right(0x0badcafe);
  double motor_phase = 0, gear_phase = 0;
  // Noise through two low passes: the rumble of gears inside a body, not a hiss.
  double low_left[2] = {}, low_right[2] = {};
  const size_t first = static_cast<size_t>(from * kRate), last = static_cast<size_t>(to * kRate);
  for (size_t i = first; i < last && i < out.frames(); ++i) {
    const double u = static_cast<double>(i - first) / static_cast<double>(last - first);
    const double hertz = 150 + 90 * std::sin(std::numbers::pi * std::min(1.0, u * 1.3));
    motor_phase += hertz / kRate;
    gear_phase += 5.5 * hertz / kRate;
    const double motor_phase_frac = motor_phase - std::floor(motor_phase);
    // A buzzy, band-limited saw: the first harmonics of the motor's hum.
    double hum = 0;
    for (int k = 1; k <= 6; ++k)
      hum += std::sin(kTwoPi * k * motor_phase_frac) / k;
    const double teeth = std::pow(0.5 + 0.5 * std::cos(kTwoPi * gear_phase), 8);
    low_left[0] += 0.2 * (noise_left.Next() - low_left[0]);
    low_left[1] += 0.2 * (low_left[0] - low_left[1]);
    low_right[0] += 0.2 * (noise_right.Next() - low_right[0]);
    low_right[1] += 0.2 * (low_right[0] - low_right[1]);
    // Rise and fall over 15 ms and 25 ms, so that the whirr does not start or end with a click.
    const double seconds = static_cast<double>(i - first) / kRate;
    const double remaining = static_cast<double>(last - i) / kRate;
    const double envelope = std::min({1.0, seconds / 0.015, remaining / 0.025});
    const double body = 0.35 * hum * (0.6 + 0.4 * teeth);
    out.left[i] += level * envelope * (body + teeth * 1.6 * low_left[1]);
    out.right[i] += level * envelope * (body + teeth * 1.6 * low_right[1]);
  }
}

// The last milliseconds fall smoothly to zero, so that the end is not heard as a click.
void FadeOut(Stereo& out, double seconds) {
  const size_t length = static_cast<size_t>(seconds * kRate);
  for (size_t i = 0; i < length && i < out.frames(); ++i) {
    const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / length);
    out.left[out.frames() - 1 - i] *= gain;
    out.right[out.frames() - 1 - i] *= gain;
  }
}

void Normalise(Stereo& out, double peak) {
  double highest = 0;
  for (size_t i = 0; i < out.frames(); ++i)
    highest = std::max({highest, std::abs(out.left[i]), std::abs(out.right[i])});
  for (size_t i = 0; i < out.frames(); ++i) {
    out.left[i] *= peak / highest;
    out.right[i] *= peak / highest;
  }
}

Stereo Shutter() {
  Stereo out(0.35);
  // The first and second curtains, the wind, and the latch that ends it.
  AddStrike(out, 0.000, 1.0, 0.0025, {{1850, 0.008, 0.5}, {3400, 0.005, 0.35}, {640, 0.02, 0.3}},
            -0.4, 0x1234567);
  AddStrike(out, 0.042, 0.8, 0.0020, {{2250, 0.007, 0.45}, {4100, 0.004, 0.3}, {720, 0.018, 0.3}},
            0.4, 0x7654321);
  AddWhirr(out, 0.060, 0.325, 0.22);
  AddStrike(out, 0.300, 0.45, 0.0015, {{2900, 0.006, 0.4}, {1300, 0.010, 0.3}}, 0.0, 0x2468ace);
  FadeOut(out, 0.012);
  Normalise(out, 0.7);
  return out;
}

Stereo Tick() {
  Stereo out(0.12);
  AddStrike(out, 0.0, 1.0, 0.0008, {{4200, 0.006, 0.45}, {2300, 0.010, 0.35}, {1150, 0.018, 0.2}},
            0.0, 0x13579b);
  FadeOut(out, 0.010);
  Normalise(out, 0.6);
  return out;
}

void PutLittleEndian(std::string& bytes, uint32_t value, int size) {
  uint8_t word[4];
  WriteLittleEndian(word, value, size);
  bytes.append(reinterpret_cast<const char*>(word), static_cast<size_t>(size));
}

// 16-bit stereo PCM in a RIFF file with the plain 16-byte format chunk.
bool WriteWave(const std::filesystem::path& path, const Stereo& sound) {
  const uint32_t data_bytes = static_cast<uint32_t>(sound.frames() * 4);
  std::string bytes = "RIFF";
  PutLittleEndian(bytes, 36 + data_bytes, 4);
  bytes += "WAVEfmt ";
  PutLittleEndian(bytes, 16, 4);         // format chunk size
  PutLittleEndian(bytes, 1, 2);          // PCM
  PutLittleEndian(bytes, 2, 2);          // channels
  PutLittleEndian(bytes, kRate, 4);      // frames per second
  PutLittleEndian(bytes, kRate * 4, 4);  // bytes per second
  PutLittleEndian(bytes, 4, 2);          // bytes per frame
  PutLittleEndian(bytes, 16, 2);         // bits per sample
  bytes += "data";
  PutLittleEndian(bytes, data_bytes, 4);
  for (size_t i = 0; i < sound.frames(); ++i) {
    for (double value : {sound.left[i], sound.right[i]}) {
      const long sample = std::clamp(std::lround(value * 32767), -32768L, 32767L);
      PutLittleEndian(bytes, static_cast<uint16_t>(sample), 2);
    }
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  if (!WriteWave(folder / "shutter.wav", Shutter()) || !WriteWave(folder / "tick.wav", Tick())) {
    std::fprintf(stderr, "%s: cannot write the sounds into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
