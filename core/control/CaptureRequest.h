#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/base/PixelGeometry.h"

// One picture asked for from outside the window's pages: by the command line, or by the command
// line through a running window. What it leaves unsaid the saved settings decide.
struct CaptureRequest {
  enum class Target { Desktop, ActiveWindow, Region };
  Target target = Target::Desktop;
  PixelRect region;  // device pixels of the whole desktop; Region only
  // The file to write; nothing: the settings' folder, prefix and counter name it.
  std::optional<std::string> output;
  // The file type as the settings file keeps it (SeqStillFileType); nothing: as decided by the
  // output's extension, else by the settings.
  std::optional<int> fileType;
  std::optional<int> jpegQuality;  // 0-100; nothing: the settings'
  bool pointer = false;            // draw the pointer into the picture
  std::chrono::milliseconds delay{0};

  bool operator==(const CaptureRequest&) const = default;
};
