#include "core/image/JpegWriter.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "core/base/UniqueFile.h"
#include "core/image/OutputFile.h"
#include "core/image/RgbConversion.h"

namespace {

// The library's standard error manager, but a fatal error jumps back into the writer instead of
// ending the process.
struct RecoveringErrors {
  jpeg_error_mgr standard;  // first, so that the library's pointer to it is a pointer to us
  std::jmp_buf recovery;
};

[[noreturn]] void JumpToRecovery(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<RecoveringErrors*>(cinfo->err)->recovery, 1);
}

// The program shows its own message when a file cannot be saved; the library prints nothing.
void Silent(j_common_ptr) {}

// Owns the compression object; destroying it releases whatever the library holds, also after a
// fatal error in the middle of a compression.
class Compressor {
 public:
  Compressor() {
    cinfo_.err = jpeg_std_error(&errors_.standard);
    errors_.standard.error_exit = JumpToRecovery;
    errors_.standard.output_message = Silent;
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  // Safe on a zeroed object that was never created.
  ~Compressor() { jpeg_destroy_compress(&cinfo_); }

  jpeg_compress_struct* cinfo() { return &cinfo_; }
  std::jmp_buf& recovery() { return errors_.recovery; }

 private:
  jpeg_compress_struct cinfo_{};
  RecoveringErrors errors_{};
};

// The conversion is bound by memory, of which one core of a busy machine gets only part of the
// speed: a large picture is converted in bands of whole rows side by side, each band the same
// rows and bytes that one pass would write. A band of less than a MiB of rows saves less than a
// thread costs to start.
constexpr int kMaxBands = 4;
constexpr int64_t kBandBytes = int64_t{1} << 20;

int ConvertInBands(const BitmapInfoHeader& header, const uint8_t* pixels, int rowLength,
                   uint8_t* const* rows) {
  const uint16_t bits = header.biBitCount;
  const int64_t height = header.biHeight;
  const int64_t bytes = int64_t{rowLength} * std::max<int64_t>(height, 0);
  const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  const int bands =
      static_cast<int>(std::min({int64_t{kMaxBands}, cores, bytes / kBandBytes, height}));
  if (pixels == nullptr || rows == nullptr || (bits != 16 && bits != 24 && bits != 32) ||
      header.biWidth <= 0 || bands < 2)
    return ConvertRowsToRgb(&header, pixels, rowLength, rows);

  const int64_t stride = DibStride(header.biWidth, bits);
  const auto convert = [&](int band) {
    // Output rows first..end-1 are the block's rows height-end..height-1-first, bottom-up.
    const int64_t first = height * band / bands, end = height * (band + 1) / bands;
    BitmapInfoHeader part = header;
    part.biHeight = static_cast<int32_t>(end - first);
    ConvertRowsToRgb(&part, pixels + (height - end) * stride, rowLength, rows + first);
  };
  std::vector<std::jthread> helpers;
  int band = 1;
  try {
    helpers.reserve(static_cast<size_t>(bands - 1));
    for (; band < bands; ++band)
      helpers.emplace_back(convert, band);
  } catch (const std::exception&) {
    for (; band < bands; ++band)  // no more threads to be had: the rest here
      convert(band);
  }
  convert(0);
  return 1;  // the helpers are joined on the way out
}

constexpr size_t kStreamBuffer = size_t{256} << 10;

// Create and Compress hold the recovery point. A longjmp back into them skips no destructor
// because every local in their frames is trivially destructible; keep it so.

int Create(Compressor& compressor) {
  if (setjmp(compressor.recovery()) != 0) return 0;
  jpeg_create_compress(compressor.cinfo());
  return 1;
}

// How the picture's pixels reach the library: 24- and 32-bit rows as they are, in the library's
// blue-green-red orders, which it turns into YCbCr with the same arithmetic and so the same bytes
// as from RGB rows; 16-bit rows widened into RGB rows first.
struct InputLayout {
  int components;
  J_COLOR_SPACE space;
  bool direct;
};

InputLayout LayoutFor(uint16_t bitCount) {
  switch (bitCount) {
    case 32:
      return {4, JCS_EXT_BGRX, true};
    case 24:
      return {3, JCS_EXT_BGR, true};
    default:
      return {3, JCS_RGB, false};
  }
}

// The picture's own rows, top row first, from the image pool, which the library frees when it
// finishes; null when there are none.
JSAMPARRAY RowsOfPicture(jpeg_compress_struct* cinfo, const BitmapInfoHeader& header,
                         const uint8_t* pixels) {
  if (pixels == nullptr) return nullptr;
  const JDIMENSION height = cinfo->image_height;
  const size_t stride = static_cast<size_t>(DibStride(header.biWidth, header.biBitCount));
  auto rows = static_cast<JSAMPARRAY>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, height * sizeof(JSAMPROW)));
  // The library only reads its input rows.
  for (JDIMENSION i = 0; i < height; ++i)
    rows[i] = const_cast<JSAMPROW>(pixels + (height - 1 - i) * stride);
  return rows;
}

// The whole picture widened into one array from the image pool; null when it cannot be.
JSAMPARRAY ConvertedRows(jpeg_compress_struct* cinfo, const BitmapInfoHeader& header,
                         const uint8_t* pixels) {
  JDIMENSION samplesPerRow = cinfo->image_width * static_cast<JDIMENSION>(cinfo->input_components);
  JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                samplesPerRow, cinfo->image_height);
  return ConvertInBands(header, pixels, static_cast<int>(samplesPerRow), rows) == 1 ? rows
                                                                                    : nullptr;
}

int Compress(Compressor& compressor, std::FILE* stream, const BitmapInfoHeader& header,
             const uint8_t* pixels, int quality) {
  if (setjmp(compressor.recovery()) != 0) return 0;
  jpeg_compress_struct* cinfo = compressor.cinfo();
  jpeg_stdio_dest(cinfo, stream);
  // A negative size becomes huge here, which the library refuses like a zero one.
  cinfo->image_width = static_cast<JDIMENSION>(header.biWidth);
  cinfo->image_height = static_cast<JDIMENSION>(header.biHeight);
  const InputLayout layout = LayoutFor(header.biBitCount);
  cinfo->input_components = layout.components;
  cinfo->in_color_space = layout.space;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);

  JSAMPARRAY rows =
      layout.direct ? RowsOfPicture(cinfo, header, pixels) : ConvertedRows(cinfo, header, pixels);
  // Without rows the finish below meets the library's error for missing rows.
  if (rows != nullptr) jpeg_write_scanlines(cinfo, rows, cinfo->image_height);
  jpeg_finish_compress(cinfo);
  return 1;
}

}  // namespace

int WriteJpegFile(const BitmapInfoHeader* header, const uint8_t* pixels, int quality,
                  const char* path, OutputName name, std::optional<FileTime> replaceBefore) {
  if (quality < 0 || quality > 100 || header == nullptr || path == nullptr) return 0;
  Compressor compressor;
  if (Create(compressor) == 0) return 0;

  OutputFile file(path, name, replaceBefore);
  if (!file.Opened()) return file.Taken() ? kNameTaken : 0;
  // The library hands the stream 4 KiB at a time, which its own buffer passes on as one write
  // each: a buffer of its own makes a picture of a few hundred KiB a few writes, not a hundred.
  // It outlives the stream, which is closed before it.
  const auto buffer = std::make_unique_for_overwrite<char[]>(kStreamBuffer);
  UniqueFile stream = file.Stream();
  if (!stream.valid()) return 0;
  std::setvbuf(stream.get(), buffer.get(), _IOFBF, kStreamBuffer);

  bool written = Compress(compressor, stream.get(), *header, pixels, quality) == 1;
  // The close flushes the stream's own buffer, which can still fail on a full disk.
  bool closed = stream.Close();
  return written && closed ? file.Install() : 0;
}
