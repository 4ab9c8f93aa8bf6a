/*
 * Writes a picture as a BMP file, either from top-down rows, which are turned over and padded on
 * the way out, or from a ready header and pixel block, which go out as they stand. Both paths
 * check their input before an OutputFile exists, then write file header, bitmap header and pixels
 * in that order. Install comes last, and only when the writes and the close have succeeded.
 */
#include "core/image/BmpWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/base/LittleEndian.h"
#include "core/image/OutputFile.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
// 14 + 40 = 54, the offset at which the pixels begin.
constexpr uint32_t kPixelOffset = kFileHeaderSize + sizeof(BitmapInfoHeader);

std::string_view Bytes(const void* data, size_t size) {
  return {static_cast<const char*>(data), size};
}

// The file's rows are written in runs of about this many bytes, each gathered from the rows first.
constexpr size_t kRunBytes = size_t{256} << 10;

// One bottom-up file row from a top-down one, with what the row's layout leaves as 0.
void FileRow(const PixelRows& rows, int y, uint8_t* out) {
  const uint8_t* in = rows.Row(y);
  const size_t width = static_cast<size_t>(rows.width);
  if (rows.layout == PixelRows::Layout::Bgr24) {
    std::memcpy(out, in, width * 3);
    return;
  }
  for (size_t x = 0; x < width; ++x) {
    uint32_t word;
    // Copying through a word needs no alignment of the source row. On the little-endian host the
    // word's top byte is the fourth byte in memory, so the mask clears exactly that one.
    std::memcpy(&word, in + 4 * x, 4);
    word &= 0x00ffffffu;  // the fourth byte carries no colour
    std::memcpy(out + 4 * x, &word, 4);
  }
}

}  // namespace

int WriteBmpRows(const PixelRows& rows, const char* path, OutputName name,
                 std::optional<FileTime> replaceBefore) {
  if (path == nullptr || rows.top == nullptr || rows.width <= 0 || rows.height <= 0 ||
      rows.layout == PixelRows::Layout::Rgb555)
    return 0;
  const uint16_t bitCount = rows.layout == PixelRows::Layout::Bgrx32 ? 32 : 24;
  // A 24-bit row 3 pixels wide has 9 bytes of colour and a stride of 12, so 3 bytes of padding
  // follow it.
  const int64_t stride = DibStride(rows.width, bitCount);
  if (stride * rows.height > int64_t{0xffffffff} - kPixelOffset) return 0;
  BitmapInfoHeader header{};
  header.biSize = sizeof(BitmapInfoHeader);
  header.biWidth = rows.width;
  header.biHeight = rows.height;
  header.biPlanes = 1;
  header.biBitCount = bitCount;
  header.biCompression = kBiRgb;
  header.biSizeImage = static_cast<uint32_t>(stride * rows.height);

  std::array<uint8_t, kFileHeaderSize> fileHeader{};
  fileHeader[0] = 'B';
  fileHeader[1] = 'M';
  WriteLittleEndian(&fileHeader[2], header.biSizeImage + kPixelOffset, 4);
  WriteLittleEndian(&fileHeader[10], kPixelOffset, 4);

  // Zeroed once: the padding at each row's end is never written over.
  const size_t rowBytes = static_cast<size_t>(stride);
  // A 32-bit row of 1920 pixels takes 7680 bytes, so a run holds 34 rows. A row longer than
  // kRunBytes would give 0, and the loop below would then never advance; the lower bound of 1
  // prevents that.
  const size_t runRows = std::max<size_t>(1, kRunBytes / rowBytes);
  std::vector<uint8_t> run(runRows * rowBytes, 0);

  OutputFile file(path, name, replaceBefore);
  if (!file.Opened()) return file.Taken() ? kNameTaken : 0;
  bool written = file.Write(Bytes(fileHeader.data(), fileHeader.size())) &&
                 file.Write(Bytes(&header, sizeof header));
  // bottom counts the rows still to be written, and the row just above that count goes first. With
  // 100 rows and runs of 34, the runs start at rows 99, 65 and 31, and the last one holds only 32
  // rows.
  for (int bottom = rows.height; written && bottom > 0;) {
    const int count = static_cast<int>(std::min<size_t>(runRows, static_cast<size_t>(bottom)));
    for (int i = 0; i < count; ++i)
      FileRow(rows, bottom - 1 - i, run.data() + static_cast<size_t>(i) * rowBytes);
    written = file.Write(Bytes(run.data(), static_cast<size_t>(count) * rowBytes));
    bottom -= count;
  }
  bool closed = file.Close();
  return written && closed ? file.Install() : 0;
}

int WriteBmpFile(const BitmapInfoHeader* header, const uint8_t* pixels, const char* path,
                 OutputName name, std::optional<FileTime> replaceBefore) {
  // Only null pointers can be caught here: the caller must see to it that pixels has biSizeImage
  // readable bytes.
  if (header == nullptr || path == nullptr || (pixels == nullptr && header->biSizeImage != 0))
    return 0;

  std::array<uint8_t, kFileHeaderSize> fileHeader{};
  fileHeader[0] = 'B';
  fileHeader[1] = 'M';
  WriteLittleEndian(&fileHeader[2], header->biSizeImage + kPixelOffset, 4);  // wraps like the field
  WriteLittleEndian(&fileHeader[10], kPixelOffset, 4);

  OutputFile file(path, name, replaceBefore);
  if (!file.Opened()) return file.Taken() ? kNameTaken : 0;
  bool written = file.Write(Bytes(fileHeader.data(), fileHeader.size())) &&
                 file.Write(Bytes(header, sizeof *header)) &&
                 file.Write(Bytes(pixels, header->biSizeImage));
  // Some file systems report a full disk only when the file is closed.
  bool closed = file.Close();
  return written && closed ? file.Install() : 0;
}
