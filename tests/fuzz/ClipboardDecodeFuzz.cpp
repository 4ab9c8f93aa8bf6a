// Arbitrary bytes, as another program may offer them on the clipboard, through the decoding
// that every clipboard picture takes: no crash, no picture beyond the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qt/clipboard/ClipboardDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QImage picture = DecodeClipboardPicture(bytes);
  if (picture.isNull()) return 0;
  if (picture.width() > kMaxClipboardSide || picture.height() > kMaxClipboardSide) std::abort();
  return 0;
}
