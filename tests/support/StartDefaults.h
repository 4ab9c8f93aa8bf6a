#pragma once

#include "core/settings/CaptureSettings.h"

// The settings a first start works with: every value zero or empty but the three whose defaults
// are not.
inline CaptureSettings StartDefaults() {
  CaptureSettings s;
  s.StillCapInterval = 10;
  s.StillCapTimer = 5;
  s.JpegQuality = 75;
  return s;
}
