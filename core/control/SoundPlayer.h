#pragma once

enum class Sound {
  Shutter,  // every capture
  Tick,     // every second of a countdown
};

// Plays the program's sounds without ever waiting for them: a new sound cuts off the same sound
// still playing, and without a sound server nothing is heard and nothing fails.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void Play(Sound sound) = 0;
};
