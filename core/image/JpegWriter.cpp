#include "core/image/JpegWriter.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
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

// Where one band's compressed bytes go: a vector that grows as the library fills it. A vector
// that cannot grow ends the compression as the library's own allocations do.
struct MemoryDestination {
  jpeg_destination_mgr manager;  // first, so that the library's pointer to it is a pointer to us
  std::vector<uint8_t>* bytes;
};

MemoryDestination& DestinationOf(j_compress_ptr cinfo) {
  return *reinterpret_cast<MemoryDestination*>(cinfo->dest);
}

void GrowTo(j_compress_ptr cinfo, size_t used, size_t size) {
  MemoryDestination& destination = DestinationOf(cinfo);
  try {
    destination.bytes->resize(size);
  } catch (const std::exception&) {
    cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  }
  destination.manager.next_output_byte = destination.bytes->data() + used;
  destination.manager.free_in_buffer = size - used;
}

void StartMemory(j_compress_ptr cinfo) {
  // About what a photo-like screen takes at the usual qualities, so that most bands never grow.
  const size_t guess = size_t{cinfo->image_width} * cinfo->image_height / 2;
  GrowTo(cinfo, 0, std::max<size_t>(guess, 4096));
}

boolean EmptyMemory(j_compress_ptr cinfo) {
  const size_t size = DestinationOf(cinfo).bytes->size();
  GrowTo(cinfo, size, size * 2);
  return TRUE;
}

void FinishMemory(j_compress_ptr cinfo) {
  MemoryDestination& destination = DestinationOf(cinfo);
  destination.bytes->resize(destination.bytes->size() - destination.manager.free_in_buffer);
}

// Compresses count rows of rows from row first into stream, or into memory where stream is null.
int CompressRows(Compressor& compressor, std::FILE* stream, MemoryDestination& memory,
                 const PixelRows& rows, int first, int count, int quality) {
  if (setjmp(compressor.recovery()) != 0) return 0;
  jpeg_compress_struct* cinfo = compressor.cinfo();
  if (stream != nullptr) {
    jpeg_stdio_dest(cinfo, stream);
  } else {
    memory.manager.init_destination = StartMemory;
    memory.manager.empty_output_buffer = EmptyMemory;
    memory.manager.term_destination = FinishMemory;
    cinfo->dest = &memory.manager;
  }
  // A negative size becomes huge here, which the library refuses like a zero one.
  cinfo->image_width = static_cast<JDIMENSION>(rows.width);
  cinfo->image_height = static_cast<JDIMENSION>(count);
  const bool bgrx = rows.layout == PixelRows::Layout::Bgrx32;
  cinfo->input_components = bgrx ? 4 : 3;
  cinfo->in_color_space = bgrx ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  if (rows.top != nullptr) {
    auto array = static_cast<JSAMPARRAY>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                   static_cast<size_t>(count) * sizeof(JSAMPROW)));
    // The library only reads its input rows.
    for (int i = 0; i < count; ++i)
      array[i] = const_cast<JSAMPROW>(rows.Row(first + i));
    jpeg_write_scanlines(cinfo, array, static_cast<JDIMENSION>(count));
  }
  // Without rows the finish below meets the library's error for missing rows.
  jpeg_finish_compress(cinfo);
  return 1;
}

// One band compressed as a file of its own; nothing when it failed.
std::optional<std::vector<uint8_t>> CompressBand(const PixelRows& rows, int first, int count,
                                                 int quality) {
  std::vector<uint8_t> bytes;
  Compressor compressor;
  MemoryDestination memory{{}, &bytes};
  if (Create(compressor) == 0 ||
      CompressRows(compressor, nullptr, memory, rows, first, count, quality) == 0)
    return std::nullopt;
  return bytes;
}

constexpr uint8_t kSof0 = 0xc0, kSos = 0xda, kEoi = 0xd9, kRst0 = 0xd0, kDri = 0xdd;

// Where the marker segment of the given code begins in a band's file, searched from its start
// up to its scan, and where that segment ends; nothing when it is not there.
struct Segment {
  size_t begin, end;
};
std::optional<Segment> FindSegment(const std::vector<uint8_t>& file, uint8_t code) {
  for (size_t at = 2; at + 4 <= file.size() && file[at] == 0xff;) {
    const size_t end = at + 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
    if (end > file.size()) return std::nullopt;
    if (file[at + 1] == code) return Segment{at, end};
    if (file[at + 1] == kSos) return std::nullopt;
    at = end;
  }
  return std::nullopt;
}

std::string_view View(const std::vector<uint8_t>& bytes, size_t begin, size_t end) {
  return {reinterpret_cast<const char*>(bytes.data()) + begin, end - begin};
}

// The bands' files as one: the first band's header, which declares the whole height and a
// restart after each band's blocks, then every band's entropy-coded data, a restart marker
// between each two. Nothing where a band's file is not as the library writes it.
std::optional<std::vector<std::string_view>> JoinBands(std::vector<std::vector<uint8_t>>& bands,
                                                       int height, uint16_t interval,
                                                       std::vector<uint8_t>& glue) {
  std::vector<std::string_view> pieces;
  // The markers written between the pieces live in glue, which must not move once viewed.
  glue.assign(6 + 2 * bands.size(), 0);
  for (size_t k = 0; k < bands.size(); ++k) {
    std::vector<uint8_t>& band = bands[k];
    const std::optional<Segment> scan = FindSegment(band, kSos);
    if (!scan || band.size() < scan->end + 2 || band[band.size() - 1] != kEoi) return std::nullopt;
    if (k == 0) {
      const std::optional<Segment> frame = FindSegment(band, kSof0);
      if (!frame || frame->end - frame->begin < 9) return std::nullopt;
      band[frame->begin + 5] = static_cast<uint8_t>(height >> 8);
      band[frame->begin + 6] = static_cast<uint8_t>(height);
      const uint8_t restart[6] = {
          0xff, kDri, 0, 4, static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)};
      std::copy(std::begin(restart), std::end(restart), glue.begin());
      pieces.push_back(View(band, 0, scan->begin));
      pieces.push_back(View(glue, 0, 6));
      pieces.push_back(View(band, scan->begin, band.size() - 2));
    } else {
      const size_t marker = 6 + 2 * (k - 1);
      glue[marker] = 0xff;
      glue[marker + 1] = static_cast<uint8_t>(kRst0 + (k - 1) % 8);
      pieces.push_back(View(glue, marker, marker + 2));
      pieces.push_back(View(band, scan->end, band.size() - 2));
    }
  }
  const size_t end = glue.size() - 2;
  glue[end] = 0xff;
  glue[end + 1] = kEoi;
  pieces.push_back(View(glue, end, end + 2));
  return pieces;
}

// The picture that compress puts into a stream, written into the output file. The library hands
// the stream 4 KiB at a time, which its own buffer passes on as one write each: a buffer of its
// own makes a picture of a few hundred KiB a few writes, not a hundred. It outlives the stream,
// which is closed before it; the close flushes it, which can still fail on a full disk.
template <typename CompressInto>
int WriteStreamed(const char* path, OutputName name, std::optional<FileTime> replaceBefore,
                  CompressInto compress) {
  OutputFile file(path, name, replaceBefore);
  if (!file.Opened()) return file.Taken() ? kNameTaken : 0;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kStreamBuffer);
  UniqueFile stream = file.Stream();
  if (!stream.valid()) return 0;
  std::setvbuf(stream.get(), buffer.get(), _IOFBF, kStreamBuffer);
  const bool written = compress(stream.get());
  const bool closed = stream.Close();
  return written && closed ? file.Install() : 0;
}

}  // namespace

int WriteJpegFile(const BitmapInfoHeader* header, const uint8_t* pixels, int quality,
                  const char* path, OutputName name, std::optional<FileTime> replaceBefore) {
  if (quality < 0 || quality > 100 || header == nullptr || path == nullptr) return 0;
  Compressor compressor;
  if (Create(compressor) == 0) return 0;

  return WriteStreamed(path, name, replaceBefore, [&](std::FILE* stream) {
    return Compress(compressor, stream, *header, pixels, quality) == 1;
  });
}

int WriteJpegRows(const PixelRows& rows, int quality, int strips, const char* path, OutputName name,
                  std::optional<FileTime> replaceBefore) {
  if (quality < 0 || quality > 100 || path == nullptr || rows.layout == PixelRows::Layout::Rgb555)
    return 0;
  const int bandRows = JpegBandRows(rows.width, rows.height, strips);
  if (bandRows > 0 && rows.top != nullptr) {
    const auto band = [&](int first) {
      return rows.Band(first, std::min(bandRows, rows.height - first));
    };
    // One band on this thread, the others each on one of their own.
    const int bands = (rows.height + bandRows - 1) / bandRows;
    JpegBandWriter writer(rows.width, rows.height, bandRows, quality, bands - 1);
    for (int first = bandRows; first < rows.height; first += bandRows)
      writer.Compress(first, band(first));
    writer.Compress(0, band(0), true);
    return writer.Write(path, name, replaceBefore);
  }

  Compressor compressor;
  if (Create(compressor) == 0) return 0;
  return WriteStreamed(path, name, replaceBefore, [&](std::FILE* stream) {
    MemoryDestination unused{{}, nullptr};
    return CompressRows(compressor, stream, unused, rows, 0, rows.height, quality) == 1;
  });
}

int JpegBandRows(int width, int height, int strips) {
  if (width <= 0 || height <= 0 || strips < 2) return 0;
  // Bands of whole blocks of 16 rows, the chroma's blocks halved both ways; the restart interval
  // counts a band's blocks in 16 bits.
  const int blockRows = (height + 15) / 16;
  const int bandBlocks = (blockRows + strips - 1) / strips;
  const int64_t interval = int64_t{(width + 15) / 16} * bandBlocks;
  return bandBlocks < blockRows && interval <= 0xffff ? bandBlocks * 16 : 0;
}

int JpegStripsFor(int width, int height, int cores) {
  // A band of fewer pixels than this compresses in less time than its thread takes to start.
  constexpr int64_t kBandPixels = int64_t{1} << 17;
  constexpr int kMaxStrips = 8;
  if (width <= 0 || height <= 0) return 1;
  const int64_t strips = std::min({int64_t{kMaxStrips}, int64_t{cores}, int64_t{(height + 15) / 16},
                                   int64_t{width} * height / kBandPixels});
  return static_cast<int>(std::max<int64_t>(strips, 1));
}

JpegBandWriter::JpegBandWriter(int width, int height, int bandRows, int quality, int workers)
    : width_(width), height_(height), bandRows_(bandRows), quality_(quality) {
  if (width > 0 && height > 0 && bandRows > 0)
    compressed_.resize(static_cast<size_t>((height + bandRows - 1) / bandRows));
  try {
    for (int i = 0; i < std::min<int>(workers, static_cast<int>(compressed_.size())); ++i)
      threads_.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    // Fewer threads than asked for; with none at all, Compress does each band itself.
  }
}

JpegBandWriter::~JpegBandWriter() {
  Finish();
}

void JpegBandWriter::Work() {
  for (;;) {
    Band band;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !waiting_.empty() || finishing_; });
      if (waiting_.empty()) return;
      band = waiting_.front();
      waiting_.pop_front();
    }
    compressed_[band.index] = CompressBand(band.rows, 0, band.rows.height, quality_);
  }
}

void JpegBandWriter::Finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_all();
  threads_.clear();  // each thread compresses what is waiting, then ends
}

void JpegBandWriter::Compress(int first, const PixelRows& rows, bool here) {
  if (joined_ || rows.top == nullptr || bandRows_ <= 0 || first < 0 || first % bandRows_ != 0 ||
      rows.width != width_ || first / bandRows_ >= static_cast<int>(compressed_.size()) ||
      rows.height != std::min(bandRows_, height_ - first))
    return;
  const Band band{static_cast<size_t>(first / bandRows_), rows};
  if (here || threads_.empty()) {
    compressed_[band.index] = CompressBand(rows, 0, rows.height, quality_);
    return;
  }
  try {
    std::lock_guard lock(mutex_);
    waiting_.push_back(band);
  } catch (const std::exception&) {
    compressed_[band.index] = CompressBand(rows, 0, rows.height, quality_);
    return;
  }
  wake_.notify_one();
}

int JpegBandWriter::Write(const char* path, OutputName name,
                          std::optional<FileTime> replaceBefore) {
  if (path == nullptr) return 0;
  if (!joined_) {
    Finish();
    joined_ = true;
    for (std::optional<std::vector<uint8_t>>& band : compressed_) {
      if (!band) {
        bands_.clear();
        break;
      }
      bands_.push_back(std::move(*band));
    }
    if (!bands_.empty() && bands_.size() == compressed_.size()) {
      const auto interval = static_cast<uint16_t>((width_ + 15) / 16 * (bandRows_ / 16));
      pieces_ = JoinBands(bands_, height_, interval, glue_);
    }
  }
  if (!pieces_) return 0;

  OutputFile file(path, name, replaceBefore);
  if (!file.Opened()) return file.Taken() ? kNameTaken : 0;
  bool written = true;
  for (std::string_view piece : *pieces_)
    written = written && file.Write(piece);
  // Some file systems report a full disk only when the file is closed.
  bool closed = file.Close();
  return written && closed ? file.Install() : 0;
}
