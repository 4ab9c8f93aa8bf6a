#pragma once

#include <cstdint>
#include <string>

// The values that outlive a run, one for each row of the key table. Fields carry their INI key
// names; the record holds whatever the file or the pages gave it and checks no range.
struct CaptureSettings {
  int32_t StillCapTarget = 0;
  int32_t StillCapInterval = 0;
  int32_t StillCapTimer = 0;
  int32_t CheckCursorCap = 0;
  int32_t CheckSeqStillFile = 0;
  std::string SeqStillFileDir;
  int32_t CheckStillFileSubDir = 0;
  std::string SeqStillFilePrefix;
  int32_t SeqStillFileCount = 0;
  int32_t SeqStillFileType = 0;
  int32_t JpegQuality = 0;

  bool operator==(const CaptureSettings&) const = default;
};
