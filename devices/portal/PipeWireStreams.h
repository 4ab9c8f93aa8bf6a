#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/UniqueFd.h"
#include "devices/portal/FrameStreams.h"

class LinkWatch;
struct pw_context;
struct pw_core;
struct pw_thread_loop;

// The screens' video streams from the media server, over one connection, received on a thread of
// their own. The latest frame of each is kept, not copied: its buffer stays ours until a newer
// one arrives, so a screen that does not change costs nothing, and a capture reads the frame the
// compositor last gave. A frame held for a reader stays ours beside the latest one, in a mapping
// of our own; enough buffers are asked for that the producer always has one to draw into. Shared
// memory is preferred; GPU buffers are taken in the linear layout alone, which can be mapped and
// read as it is: a producer whose GPU buffers are all tiled is refused at negotiation, and its
// stream has failed.
class PipeWireStreams final : public FrameStreams {
 public:
  // Connects to the media server over remote (a descriptor the portal opened) and asks for the
  // stream of each node.
  PipeWireStreams(UniqueFd remote, const std::vector<uint32_t>& nodes);
  PipeWireStreams(const PipeWireStreams&) = delete;
  PipeWireStreams& operator=(const PipeWireStreams&) = delete;
  ~PipeWireStreams() override;

  bool Failed() const override;
  bool HaveFrames() const override;
  std::optional<std::pair<int, int>> LatestSize(size_t index) const override;
  std::optional<StreamFrame> HoldLatest(size_t index) override;
  void Release(size_t index) override;
  bool HeldIsLatest(size_t index) const override;
  bool AskForAnswer() override;
  bool Answered() const override;

 private:
  struct Loop;
  struct Stream;

  // Torn down in reverse: the streams, the watch on their links, the connection, the hook it
  // calls, the context, the loop's thread.
  std::unique_ptr<Loop> loop_;
  std::unique_ptr<pw_context, void (*)(pw_context*)> context_;
  std::unique_ptr<struct spa_hook> coreListener_;
  std::unique_ptr<pw_core, int (*)(pw_core*)> core_;
  std::unique_ptr<LinkWatch> links_;
  std::vector<std::unique_ptr<Stream>> streams_;
  bool connected_ = false;
  // On the loop's thread, read under its lock.
  bool coreFailed_ = false;
  int question_ = -1;
  bool answered_ = false;
};
