#include "ui/QtSoundPlayer.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QMetaObject>
#include <QUrl>
#include <QtEndian>

namespace {

// Qt 6.4's sound effect stops its output the moment it has handed over its last sample, and the
// sound server throws away what it still holds of the stream: on PulseAudio up to a quarter
// second, more than the whole tick. Silence after the sound is what gets thrown away instead.
constexpr int kTrailingSilenceMilliseconds = 500;

uint32_t ReadLittleEndian32(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint32>(bytes.constData() + at);
}

void WriteLittleEndian32(QByteArray& bytes, qsizetype at, uint32_t value) {
  qToLittleEndian<quint32>(value, bytes.data() + at);
}

// The WAVE file from the resources with the silence after it, as a data URL the sound effect
// decodes from memory; an empty URL, which plays nothing, if the file is not a PCM WAVE file
// whose samples come last.
QUrl WithTrailingSilence(const QString& resource) {
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray wave = file.readAll();
  if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE") return {};
  uint32_t bytes_per_second = 0, bytes_per_frame = 0;
  for (qsizetype at = 12; at + 8 <= wave.size();) {
    const QByteArray id = wave.mid(at, 4);
    const uint32_t size = ReadLittleEndian32(wave, at + 4);
    if (id == "fmt " && size >= 16 && at + 8 + 16 <= wave.size()) {
      bytes_per_second = ReadLittleEndian32(wave, at + 16);
      bytes_per_frame = qFromLittleEndian<quint16>(wave.constData() + at + 20);
    } else if (id == "data" && at + 8 + qsizetype(size) == wave.size() && bytes_per_frame != 0) {
      const uint32_t frames =
          bytes_per_second / bytes_per_frame * kTrailingSilenceMilliseconds / 1000;
      wave.append(qsizetype(frames * bytes_per_frame), '\0');
      WriteLittleEndian32(wave, at + 4, size + frames * bytes_per_frame);
      WriteLittleEndian32(wave, 4, uint32_t(wave.size() - 8));
      return QUrl(QStringLiteral("data:audio/wav;base64,") + QString::fromLatin1(wave.toBase64()));
    }
    at += 8 + size + (size & 1);  // chunks are padded to an even size
  }
  return {};
}

}  // namespace

QtSoundPlayer::QtSoundPlayer() {
  // Without an output there is nothing to play on: the sounds are then not even decoded, which
  // keeps the effects from reporting the missing device at every load.
  if (QMediaDevices::audioOutputs().isEmpty()) return;
  shutter_.source = WithTrailingSilence(QStringLiteral(":/sounds/shutter.wav"));
  tick_.source = WithTrailingSilence(QStringLiteral(":/sounds/tick.wav"));
  shutter_.decoded.setSource(shutter_.source);
  tick_.decoded.setSource(tick_.source);
}

void QtSoundPlayer::Play(Sound sound) {
  Voice& voice = sound == Sound::Shutter ? shutter_ : tick_;
  if (voice.source.isEmpty()) return;
  // The one before goes at once, cut off if it still plays: the megabytes of its stream's buffer
  // are then free again for the capture that follows, rather than holding the heap's space that
  // its blocks would take, and pushing them onto fresh pages.
  voice.heard.reset();
  if (voice.pending) return;  // one start plays for all asked before it
  voice.pending = true;
  QMetaObject::invokeMethod(
      &starts_, [this, &voice] { Start(voice); }, Qt::QueuedConnection);
}

void QtSoundPlayer::Start(Voice& voice) {
  voice.pending = false;
  // A fresh effect each time, because an effect started again while it plays first sends what it
  // had read ahead of the cut. Its sound is already decoded, so it is ready at once.
  voice.heard = std::make_unique<QSoundEffect>();
  voice.heard->setSource(voice.source);
  voice.heard->play();
}
