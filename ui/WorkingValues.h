#pragma once

#include <cstdint>

#include "image/FileNaming.h"

// The input page's fields: the live settings of a run.
struct InputValues {
  int32_t StillCapTarget = 0;
  int32_t StillCapInterval = 10;
  int32_t StillCapTimer = 5;
  int32_t CheckCursorCap = 0;
};

// The output page's fields.
struct OutputValues {
  SequentialNaming naming;
  int32_t JpegQuality = 75;
};
