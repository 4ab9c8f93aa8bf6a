#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "devices/portal/StreamPicture.h"

// What the screen device needs of the granted streams: the latest frame of each, held for
// reading as it lies in the stream's buffer.
class FrameStreams {
 public:
  virtual ~FrameStreams() = default;
  // The connection or a stream ended or never started.
  virtual bool Failed() const = 0;
  // Every stream has given a frame.
  virtual bool HaveFrames() const = 0;
  // The width and height of stream `index`'s latest frame, without reading it; nothing when it
  // has none.
  virtual std::optional<std::pair<int, int>> LatestSize(size_t index) const = 0;
  // Holds the latest frame of stream `index` and gives it; nothing when it has none. The frame's
  // rows stay readable, and are not given back to the stream, until the next HoldLatest or
  // Release of the same stream, or the end of this; the frame held before is given back.
  virtual std::optional<StreamFrame> HoldLatest(size_t index) = 0;
  // Gives the frame held of stream `index` back to the stream.
  virtual void Release(size_t index) = 0;
  // The frame held of stream `index` is still its latest, and still the stream's own: no frame
  // has come since it was held, the stream runs (neither paused nor ended) and has neither
  // changed its format nor removed the buffer.
  virtual bool HeldIsLatest(size_t index) const = 0;
  // Asks the media server to answer once it has handled all that was sent before, and gives it a
  // moment to; false when it cannot be asked. A still screen sends no frames, so only an answer
  // tells a server that still runs from one that stopped.
  virtual bool AskForAnswer() = 0;
  // The server has answered the latest question.
  virtual bool Answered() const = 0;
};
