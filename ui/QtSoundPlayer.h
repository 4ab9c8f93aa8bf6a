#pragma once

#include <QSoundEffect>
#include <QUrl>
#include <memory>

#include "ui/SoundPlayer.h"

// The program's two sounds, decoded once from the program's resources and played through Qt
// Multimedia on the default audio output. A sound starts from the event loop just after the call:
// setting up its stream waits on the sound server, which a capture must not.
class QtSoundPlayer final : public SoundPlayer {
 public:
  QtSoundPlayer();
  void Play(Sound sound) override;

 private:
  struct Voice {
    QUrl source;
    QSoundEffect decoded;                 // never plays: keeps the decoded sound in Qt's cache
    std::unique_ptr<QSoundEffect> heard;  // the one that played last
    bool pending = false;                 // a start is on its way
  };
  void Start(Voice& voice);

  Voice shutter_;
  Voice tick_;
  QObject starts_;  // the starts on their way go with it
};
