#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// What the sound server's null sink has played since this object was made, as 16-bit stereo
// frames at 44100 Hz. with_pulseaudio.sh records the sink from its start into the file named by
// PULSE_RECORDING; this reads on from the end that file had when the object was made.
class SinkRecording {
 public:
  static constexpr int kRate = 44100;

  SinkRecording() : file_(qEnvironmentVariable("PULSE_RECORDING")) {
    if (file_.fileName().isEmpty() || !file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
      return;
    file_.seek(file_.size() / 4 * 4);
  }

  bool IsRecording() const { return file_.isOpen(); }

  // Interleaved left and right samples, frame after frame.
  const std::vector<int16_t>& samples() const { return samples_; }
  size_t frames() const { return samples_.size() / 2; }

  // Lets the program run until `done` holds for what has been recorded, or at most 10 s.
  bool WaitUntil(const std::function<bool(const SinkRecording&)>& done) {
    return QTest::qWaitFor(
        [&] {
          ReadOn();
          return done(*this);
        },
        10000);
  }

 private:
  void ReadOn() {
    pending_ += file_.readAll();
    const qsizetype whole = pending_.size() / 4 * 4;
    if (whole == 0) return;
    const size_t old = samples_.size();
    samples_.resize(old + static_cast<size_t>(whole) / 2);
    std::memcpy(samples_.data() + old, pending_.constData(), static_cast<size_t>(whole));
    pending_.remove(0, whole);
  }

  QFile file_;
  QByteArray pending_;
  std::vector<int16_t> samples_;
};
