#pragma once

#include <optional>

#include "devices/portal/StreamPicture.h"

struct spa_pod;
struct spa_pod_builder;

// A stream's format as agreed with its producer, as far as its frames are read by it.
struct StreamFormat {
  int width = 0;
  int height = 0;
  StreamLayout layout = StreamLayout::BGRx;
  bool gpu = false;  // the frames are GPU buffers, mapped when read

  // The formats a stream asks for: every four-byte layout a picture can be read from, any size;
  // with gpu, the same in GPU buffers of the linear layout. The first of a stream's formats that
  // a producer also offers is taken, so the shared-memory one goes first.
  static const spa_pod* Asked(spa_pod_builder& builder, bool gpu);
  // The format agreed, if its frames can be read: in one of those layouts, and in GPU buffers of
  // the linear layout if in GPU buffers at all.
  static std::optional<StreamFormat> Agreed(const spa_pod* format);
};
