#pragma once

#include <QImage>
#include <chrono>
#include <optional>

#include "capture/ClipboardReader.h"

class ScreenDevice;

// The picture on the clipboard: read from another program through the screen device, or taken
// from our own clipboard when the picture is ours.
class ClipboardPicture final : public ClipboardReader {
 public:
  // How long another program may take to hand over its picture, all of it.
  static constexpr std::chrono::milliseconds kTimeout{3000};

  // device may be null where there is no screen; only our own pictures can be had then.
  explicit ClipboardPicture(ScreenDevice* device) : device_(device) {}

  ClipboardOffer Fetch() override;
  void Release() override { kept_.reset(); }

  // What a capture from the clipboard takes: the picture kept by Fetch, or the one the clipboard
  // holds now. Null when there is none to be had.
  QImage Take();

 private:
  QImage ReadNow(ClipboardOffer::Kind& kind);

  ScreenDevice* device_;
  std::optional<QImage> kept_;  // a null image keeps that the picture could not be had
};
