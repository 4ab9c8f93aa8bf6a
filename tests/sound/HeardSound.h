#pragma once

#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "sound/SinkRecording.h"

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
