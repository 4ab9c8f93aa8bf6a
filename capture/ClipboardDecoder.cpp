#include "capture/ClipboardDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

bool WithinBounds(QSize size) {
  return size.width() > 0 && size.height() > 0 && size.width() <= kMaxClipboardSide &&
         size.height() <= kMaxClipboardSide &&
         std::int64_t{size.width()} * size.height() * 4 <= kMaxClipboardPictureBytes;
}

std::uint32_t LittleEndian32(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// An uncompressed BMP must hold every row its header promises; the reader would make up the
// rows that are missing.
bool BmpHoldsItsRows(const QByteArray& bytes) {
  constexpr qsizetype kFileHeader = 14, kInfoHeader = 40;
  if (bytes.size() < kFileHeader + kInfoHeader) return false;
  const std::uint32_t headerSize = LittleEndian32(bytes, kFileHeader);
  if (headerSize < kInfoHeader) return true;  // an old OS/2 header: left to the reader
  const std::uint32_t compression = LittleEndian32(bytes, kFileHeader + 16);
  constexpr std::uint32_t kRgb = 0, kBitFields = 3;
  if (compression != kRgb && compression != kBitFields) return true;  // run lengths end themselves
  const auto width = static_cast<std::int32_t>(LittleEndian32(bytes, kFileHeader + 4));
  const auto height = static_cast<std::int32_t>(LittleEndian32(bytes, kFileHeader + 8));
  const int bitCount = static_cast<std::uint8_t>(bytes[kFileHeader + 14]) |
                       static_cast<std::uint8_t>(bytes[kFileHeader + 15]) << 8;
  const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
  const std::int64_t stride = (std::int64_t{width} * bitCount + 31) / 32 * 4;
  const std::int64_t offset = LittleEndian32(bytes, 10);
  return width > 0 && offset + stride * rows <= bytes.size();
}

}  // namespace

QImage DecodeClipboardPicture(const QByteArray& bytes) {
  // Our own bound replaces the reader's smaller default; it is the same for the whole process.
  QImageReader::setAllocationLimit(static_cast<int>(kMaxClipboardPictureBytes >> 20) + 1);
  QByteArray data = bytes;
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  if (reader.format().isEmpty()) return {};
  const QSize declared = reader.size();
  if (declared.isValid() && !WithinBounds(declared)) return {};
  if (reader.format() == "bmp" && !BmpHoldsItsRows(bytes)) return {};
  QImage picture;
  // A reader that stops early may still hand out what it had: only a whole picture counts.
  if (!reader.read(&picture) || !WithinBounds(picture.size())) return {};
  return picture;
}

std::uint64_t PictureFingerprint(const QImage& picture) {
  const auto lineBytes =
      static_cast<size_t>((static_cast<std::int64_t>(picture.width()) * picture.depth() + 7) / 8);
  std::uint64_t hash = std::hash<int>{}(picture.width()) * 31 + std::hash<int>{}(picture.height());
  hash = hash * 31 + static_cast<std::uint64_t>(picture.format());
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const char*>(picture.constScanLine(y));
    hash = hash * 1099511628211u ^ std::hash<std::string_view>{}(std::string_view(line, lineBytes));
  }
  return hash;
}
