#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The values that name a sequential file, as the caller holds them, for the length of a call.
struct SequentialNaming {
  std::string_view SeqStillFileDir;
  int32_t CheckStillFileSubDir = 0;
  std::string_view SeqStillFilePrefix;
  uint32_t SeqStillFileCount = 0;
  int32_t SeqStillFileType = 0;
};

// The counter runs from 0 to this and then starts again at 0.
inline constexpr uint32_t kMaxSequenceNumber = 999999;

// folder "/" [thousands "K" "/"] prefix number extension, the number in at least six digits and
// the thousands in at least three, ".bmp" for type 0, ".png" for type 2 and ".jpg" for any other
// type. The folder is taken as it stands: one ending in "/" gives two in a row.
std::string ComposeSequentialPath(const SequentialNaming& naming);

// The path of the counter as it is, and the counter that follows it: one more, or 0 with wrapped
// set once it has passed kMaxSequenceNumber (at once for a counter above it). The top of the
// unsigned range rolls over to 0 unwrapped, as the advance itself does.
struct SequentialStep {
  std::string path;
  uint32_t next = 0;
  bool wrapped = false;
};
SequentialStep NextSequentialPath(const SequentialNaming& naming);

enum class OutputFormat { Bmp, Jpeg, Png, Refused };

// Picks the writer from the name's last four bytes, ".bmp", ".jpg" or ".png" in any letter case.
OutputFormat FormatForPath(std::string_view path);

// The file type as the settings keep it (SeqStillFileType): 0 BMP, 2 PNG, any other JPEG.
inline constexpr int32_t kBmpFileType = 0;
inline constexpr int32_t kJpegFileType = 1;
inline constexpr int32_t kPngFileType = 2;
OutputFormat FormatOfFileType(int32_t type);
// The type that stands for a writer's format; -1 for a refused one.
int32_t FileTypeOf(OutputFormat format);
