/*
 * Builds the paths of numbered files and translates between file types, formats and extensions.
 * NextSequentialPath composes the current path and computes the following counter without storing
 * it, so advancing is left to the caller.
 */
#include "core/image/FileNaming.h"

#include <cstdio>

#include "core/base/AsciiCase.h"

namespace {

// The counter is unsigned, but its digits are those of the same 32 bits read as signed, as the
// naming always did for counters outside the page's range.
std::string FormatSigned(uint32_t value, const char* format) {
  // The longest result, -2147483648, takes 11 characters and the terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, format, static_cast<int32_t>(value));
  return digits;
}

}  // namespace

std::string ComposeSequentialPath(const SequentialNaming& naming) {
  std::string path(naming.SeqStillFileDir);
  // Counter 12345 with subfolders on gives "/012K/", then the prefix and "012345".
  if (naming.CheckStillFileSubDir != 0) {
    path += '/';
    path += FormatSigned(naming.SeqStillFileCount / 1000, "%03d");
    path += 'K';
  }
  path += '/';
  path += naming.SeqStillFilePrefix;
  path += FormatSigned(naming.SeqStillFileCount, "%06d");
  switch (FormatOfFileType(naming.SeqStillFileType)) {
    case OutputFormat::Bmp:
      path += ".bmp";
      break;
    case OutputFormat::Png:
      path += ".png";
      break;
    default:
      path += ".jpg";
  }
  return path;
}

SequentialStep NextSequentialPath(const SequentialNaming& naming) {
  SequentialStep step{ComposeSequentialPath(naming), naming.SeqStillFileCount + 1, false};
  if (step.next > kMaxSequenceNumber) step = {std::move(step.path), 0, true};
  return step;
}

OutputFormat FormatForPath(std::string_view path) {
  // Names of four bytes or fewer are compared whole, as the subtraction would wrap for shorter
  // ones. "photo.jpeg" is refused, because its tail is "jpeg".
  std::string_view tail = path.size() > 4 ? path.substr(path.size() - 4) : path;
  if (EqualsIgnoringAsciiCase(tail, ".bmp")) return OutputFormat::Bmp;
  if (EqualsIgnoringAsciiCase(tail, ".jpg")) return OutputFormat::Jpeg;
  if (EqualsIgnoringAsciiCase(tail, ".png")) return OutputFormat::Png;
  return OutputFormat::Refused;
}

OutputFormat FormatOfFileType(int32_t type) {
  return type == kBmpFileType   ? OutputFormat::Bmp
         : type == kPngFileType ? OutputFormat::Png
                                : OutputFormat::Jpeg;
}

int32_t FileTypeOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Bmp:
      return kBmpFileType;
    case OutputFormat::Jpeg:
      return kJpegFileType;
    case OutputFormat::Png:
      return kPngFileType;
    case OutputFormat::Refused:
      break;
  }
  // Don't feed this back into FormatOfFileType, which would read -1 as JPEG.
  return -1;
}
