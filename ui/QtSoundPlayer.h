#pragma once

#include <QSoundEffect>
#include <QUrl>
#include <memory>

#include "ui/SoundPlayer.h"

// The program's two sounds, decoded once from the program's resources and played through Qt
// Multimedia on the default audio output.
class QtSoundPlayer final : public SoundPlayer {
 public:
  QtSoundPlayer();
  void Play(Sound sound) override;

 private:
  struct Voice {
    QUrl source;
    QSoundEffect decoded;                 // never plays: keeps the decoded sound in Qt's cache
    std::unique_ptr<QSoundEffect> heard;  // the one that played last
  };
  Voice shutter_;
  Voice tick_;
};
