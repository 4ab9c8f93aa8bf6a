#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "devices/portal/StreamPicture.h"

// What the screen device needs of the granted streams: the latest frame of each.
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
  // Calls read with the latest frame of stream `index`, valid only during the call; false,
  // without a call, when it has none.
  virtual bool ReadLatest(size_t index, const std::function<void(const StreamFrame&)>& read) = 0;
  // Asks the media server to answer once it has handled all that was sent before, and gives it a
  // moment to; false when it cannot be asked. A still screen sends no frames, so only an answer
  // tells a server that still runs from one that stopped.
  virtual bool AskForAnswer() = 0;
  // The server has answered the latest question.
  virtual bool Answered() const = 0;
};
