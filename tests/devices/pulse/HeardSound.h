#pragma once

#include <gtest/gtest.h>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "devices/pulse/SinkRecording.h"

// Quieter than this, a sample counts as silence: well below anything the sounds hold but for the
// last moments of their fading out.
inline constexpr int kAudible = 64;

// The interleaved 16-bit samples of one of the program's WAVE resources.
inline std::vector<int16_t> ResourceSamples(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray wave = file.readAll();
  for (qsizetype at = 12; at + 8 <= wave.size();) {
    const auto size = qFromLittleEndian<quint32>(wave.constData() + at + 4);
    if (at + 8 + qsizetype(size) > wave.size()) return {};
    if (wave.mid(at, 4) == "data") {
      std::vector<int16_t> samples(size / 2);
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(wave.constData() + at + 8 + 2 * i);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

inline bool IsAudible(const std::vector<int16_t>& samples, size_t frame) {
  return std::abs(samples[2 * frame]) > kAudible || std::abs(samples[2 * frame + 1]) > kAudible;
}

inline std::optional<size_t> FirstAudible(const std::vector<int16_t>& samples, size_t from,
                                          size_t to) {
  for (size_t frame = from; frame < to; ++frame)
    if (IsAudible(samples, frame)) return frame;
  return std::nullopt;
}

inline std::optional<size_t> LastAudible(const std::vector<int16_t>& samples, size_t from,
                                         size_t to) {
  for (size_t frame = to; frame > from; --frame)
    if (IsAudible(samples, frame - 1)) return frame - 1;
  return std::nullopt;
}

// The frames from the first audible one to the last: the part of a sound that is heard.
struct Heard {
  size_t first = 0, last = 0;
  size_t length() const { return last - first + 1; }
};

inline Heard HeardPart(const std::vector<int16_t>& samples) {
  const size_t frames = samples.size() / 2;
  return {FirstAudible(samples, 0, frames).value_or(0),
          LastAudible(samples, 0, frames).value_or(0)};
}

// Something has been heard, and then a good while of silence.
inline bool HeardAndOver(const SinkRecording& recording) {
  const auto last = LastAudible(recording.samples(), 0, recording.frames());
  return last && recording.frames() - *last > SinkRecording::kRate * 3 / 10;
}

// What reaches the sink is the sound as it is in the file: no resampling, no volume applied.
inline constexpr int kTolerance = 2;

// Whether `length` frames of the recording from `at` are the sound's from `from`.
inline bool Matches(const std::vector<int16_t>& recorded, size_t at,
                    const std::vector<int16_t>& sound, size_t from, size_t length) {
  for (size_t i = 0; i < 2 * length; ++i)
    if (std::abs(recorded[2 * at + i] - sound[2 * from + i]) > kTolerance) return false;
  return true;
}

inline std::string Seconds(size_t frames) {
  return std::to_string(static_cast<double>(frames) / SinkRecording::kRate) + " s";
}

// What the recording holds is the sound of the file, once, whole and unchanged.
inline void ExpectHeardOnceWhole(const SinkRecording& recording, const std::vector<int16_t>& file) {
  const Heard expected = HeardPart(file);
  const Heard heard = HeardPart(recording.samples());
  EXPECT_EQ(heard.length(), expected.length())
      << "heard for " << Seconds(heard.length()) << " of " << Seconds(expected.length());
  ASSERT_LE(heard.first + expected.length(), recording.frames());
  EXPECT_TRUE(Matches(recording.samples(), heard.first, file, expected.first, expected.length()))
      << "what arrived is not the sound";
}
