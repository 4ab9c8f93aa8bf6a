#include "core/image/PngWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/image/OutputFile.h"
#include "core/image/RgbConversion.h"

namespace {

// Measured on screen rows at 1920x1080 and 3840x2160: level 2 is the fastest on desktop-like
// pictures and within 2-4 % of the smallest files of levels up to 6, which cost up to twice the
// time; on grainy photos level 1 is a little faster but bigger and slower on desktops.
constexpr int kCompressionLevel = 2;
// The Up filter, a plain subtraction of the row above, gives smaller files than None or Sub at the
// same speed; choosing a filter per row costs more than it saves on screens.
constexpr uint8_t kFilterUp = 2;

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2;
// The stream goes in IDAT chunks of at most a MiB, which any reader's buffers take; twelve bytes
// a chunk are nothing beside a MiB, and every large picture takes the same way through here.
constexpr size_t kMaxChunk = size_t{1} << 20;

struct FreeBlock {
  void operator()(uint8_t* block) const { std::free(block); }
};
using Block = std::unique_ptr<uint8_t[], FreeBlock>;

// malloc leaves errno at ENOMEM when it fails, which is what the caller reports.
Block Allocate(size_t bytes) {
  return Block(static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes, 1))));
}

struct FreeCompressor {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

void PutBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

std::string_view Bytes(const void* data, size_t size) {
  return {static_cast<const char*>(data), size};
}

// One chunk: its length, type, data and the CRC of type and data.
bool WriteChunk(OutputFile& file, const char (&type)[5], const uint8_t* data, size_t size) {
  std::array<uint8_t, 8> head{};
  PutBigEndian(head.data(), static_cast<uint32_t>(size));
  std::memcpy(&head[4], type, 4);
  uint32_t crc = libdeflate_crc32(0, &head[4], 4);
  // The library answers its starting value for no data at all.
  if (size != 0) crc = libdeflate_crc32(crc, data, size);
  std::array<uint8_t, 4> tail{};
  PutBigEndian(tail.data(), crc);
  return file.Write(Bytes(head.data(), head.size())) &&
         (size == 0 || file.Write(Bytes(data, size))) &&
         file.Write(Bytes(tail.data(), tail.size()));
}

void RowToRgb(const PixelRows& rows, int y, uint8_t* out) {
  const uint8_t* in = rows.Row(y);
  const int step = rows.layout == PixelRows::Layout::Bgrx32 ? 4 : 3;
  for (int x = 0; x < rows.width; ++x, in += step, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// Every row as PNG filters it: the filter's byte, then each RGB byte less the one above it (the
// top row's less zero).
Block FilteredRows(const PixelRows& rows, size_t& size) {
  const size_t rgbRow = size_t{3} * static_cast<size_t>(rows.width);
  const size_t height = static_cast<size_t>(rows.height);
  size = (rgbRow + 1) * height;
  Block filtered = Allocate(size);
  Block lines = Allocate(2 * rgbRow);
  if (!filtered || !lines) return nullptr;
  uint8_t* above = lines.get();
  uint8_t* current = above + rgbRow;
  std::memset(above, 0, rgbRow);
  uint8_t* out = filtered.get();
  for (int y = 0; y < rows.height; ++y) {
    RowToRgb(rows, y, current);
    *out++ = kFilterUp;
    for (size_t i = 0; i < rgbRow; ++i)
      out[i] = static_cast<uint8_t>(current[i] - above[i]);
    out += rgbRow;
    std::swap(above, current);
  }
  return filtered;
}

bool Usable(const PixelRows& rows) {
  const int64_t pixelBytes = rows.layout == PixelRows::Layout::Bgrx32 ? 4 : 3;
  const int64_t reach = rows.stride < 0 ? -int64_t{rows.stride} : int64_t{rows.stride};
  return rows.top != nullptr && rows.layout != PixelRows::Layout::Rgb555 && rows.width > 0 &&
         rows.height > 0 && reach >= pixelBytes * rows.width;
}

// A 16-bit picture's rows widened into top-down blue-green-red rows.
Block WidenedRows(const BitmapInfoHeader& header, const uint8_t* pixels) {
  const size_t width = static_cast<size_t>(header.biWidth);
  const int64_t stride = DibStride(header.biWidth, 16);
  Block widened = Allocate(width * 3 * static_cast<size_t>(header.biHeight));
  if (!widened) return nullptr;
  uint8_t* out = widened.get();
  for (int32_t y = header.biHeight - 1; y >= 0; --y) {
    const uint8_t* in = pixels + y * stride;
    for (size_t x = 0; x < width; ++x, out += 3) {
      const uint32_t colour = Expand555(static_cast<uint16_t>(in[2 * x] | in[2 * x + 1] << 8));
      out[0] = static_cast<uint8_t>(colour);
      out[1] = static_cast<uint8_t>(colour >> 8);
      out[2] = static_cast<uint8_t>(colour >> 16);
    }
  }
  return widened;
}

// The stream of the rows into the file opened for them; false when it cannot be made or a write
// fails. A file that cannot be had is found before any compression, so that a run that skips taken
// names compresses its picture once.
bool WriteRows(OutputFile& file, const PixelRows& rows) {
  size_t filteredSize = 0;
  const Block filtered = FilteredRows(rows, filteredSize);
  if (!filtered) return false;
  const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  if (!compressor) {
    errno = ENOMEM;
    return false;
  }
  const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredSize);
  const Block stream = Allocate(bound);
  if (!stream) return false;
  const size_t streamSize =
      libdeflate_zlib_compress(compressor.get(), filtered.get(), filteredSize, stream.get(), bound);
  if (streamSize == 0) return false;  // never within the bound

  std::array<uint8_t, 13> header{};
  PutBigEndian(header.data(), static_cast<uint32_t>(rows.width));
  PutBigEndian(&header[4], static_cast<uint32_t>(rows.height));
  header[8] = kBitDepth;
  header[9] = kColourTypeRgb;  // compression, filter method and interlace stay 0
  bool written = file.Write(Bytes(kSignature.data(), kSignature.size())) &&
                 WriteChunk(file, "IHDR", header.data(), header.size());
  for (size_t at = 0; written && at < streamSize; at += kMaxChunk)
    written = WriteChunk(file, "IDAT", stream.get() + at, std::min(kMaxChunk, streamSize - at));
  return written && WriteChunk(file, "IEND", nullptr, 0);
}

// Closes what was written and puts it in place; 0 when anything failed, and nothing is left.
int Finish(OutputFile& file, bool written) {
  // Some file systems report a full disk only when the file is closed.
  const bool closed = file.Close();
  return written && closed ? file.Install() : 0;
}

}  // namespace

int WritePngFile(const PixelRows& rows, const char* path, OutputName name,
                 std::optional<FileTime> replaceBefore) {
  if (path == nullptr || !Usable(rows)) return 0;
  OutputFile file(path, name, replaceBefore);
  if (!file.Opened()) return file.Taken() ? kNameTaken : 0;
  return Finish(file, WriteRows(file, rows));
}

int WritePngFile(const BitmapInfoHeader* header, const uint8_t* pixels, const char* path,
                 OutputName name, std::optional<FileTime> replaceBefore) {
  if (header == nullptr || pixels == nullptr || path == nullptr || header->biWidth <= 0 ||
      header->biHeight <= 0)
    return 0;
  const uint16_t bits = header->biBitCount;
  if (bits != 16 && bits != 24 && bits != 32) return 0;
  if (bits != 16) {
    const ptrdiff_t stride = DibStride(header->biWidth, bits);
    const PixelRows rows{header->biWidth, header->biHeight,
                         bits == 32 ? PixelRows::Layout::Bgrx32 : PixelRows::Layout::Bgr24,
                         pixels + (header->biHeight - 1) * stride, -stride};
    return WritePngFile(rows, path, name, replaceBefore);
  }
  OutputFile file(path, name, replaceBefore);
  if (!file.Opened()) return file.Taken() ? kNameTaken : 0;
  const Block widened = WidenedRows(*header, pixels);
  const PixelRows rows{header->biWidth, header->biHeight, PixelRows::Layout::Bgr24, widened.get(),
                       ptrdiff_t{3} * header->biWidth};
  return Finish(file, widened != nullptr && WriteRows(file, rows));
}
