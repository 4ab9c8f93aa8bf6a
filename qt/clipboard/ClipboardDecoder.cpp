#include "qt/clipboard/ClipboardDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

#include "core/base/LittleEndian.h"
#include "core/image/BitmapInfoHeader.h"

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

bool WithinBounds(QSize size) {
  return size.width() > 0 && size.height() > 0 && size.width() <= kMaxClipboardSide &&
         size.height() <= kMaxClipboardSide &&
         std::int64_t{size.width()} * size.height() * 4 <= kMaxClipboardPictureBytes;
}

std::uint32_t LittleEndian(const QByteArray& bytes, qsizetype at, int size) {
  return ReadLittleEndian(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + at, size);
}

// Run-length rows end themselves: the picture is whole when its end, or its last row, comes
// before the bytes do. RLE8 has a byte a pixel, RLE4 half a byte.
bool RunLengthsReachTheEnd(const QByteArray& bytes, qsizetype at, bool fourBits,
                           std::int64_t rows) {
  std::int64_t row = 0;
  while (at + 2 <= bytes.size() && row < rows) {
    const int count = static_cast<std::uint8_t>(bytes[at]);
    const int code = static_cast<std::uint8_t>(bytes[at + 1]);
    at += 2;
    if (count > 0) continue;  // a run of one value
    switch (code) {
      case 0:  // the end of a row
        ++row;
        break;
      case 1:  // the end of the picture
        return true;
      case 2:  // a jump: right, then down
        if (at + 2 > bytes.size()) return false;
        row += static_cast<std::uint8_t>(bytes[at + 1]);
        at += 2;
        break;
      default: {  // pixels as they are, padded to a 16-bit word
        const qsizetype length = fourBits ? (code + 1) / 2 : code;
        at += length + (length & 1);
        if (at > bytes.size()) return false;
      }
    }
  }
  return row >= rows;
}

// A BMP must hold every row its header promises: the reader makes up the rows that are missing,
// black ones, and says nothing.
bool BmpIsWhole(const QByteArray& bytes) {
  constexpr qsizetype kFileHeader = 14;
  if (bytes.size() < kFileHeader + 16) return false;
  const std::uint32_t headerSize = LittleEndian(bytes, kFileHeader, 4);
  std::int64_t width, height;
  int bitCount;
  std::uint32_t compression = 0;
  if (headerSize == 12) {  // the old OS/2 header: 16-bit sizes, no compression
    width = LittleEndian(bytes, kFileHeader + 4, 2);
    height = static_cast<std::int16_t>(LittleEndian(bytes, kFileHeader + 6, 2));
    bitCount = static_cast<int>(LittleEndian(bytes, kFileHeader + 10, 2));
  } else if (headerSize >= 40 && bytes.size() >= kFileHeader + 40) {
    width = static_cast<std::int32_t>(LittleEndian(bytes, kFileHeader + 4, 4));
    height = static_cast<std::int32_t>(LittleEndian(bytes, kFileHeader + 8, 4));
    bitCount = static_cast<int>(LittleEndian(bytes, kFileHeader + 14, 2));
    compression = LittleEndian(bytes, kFileHeader + 16, 4);
  } else {
    return false;
  }
  const std::int64_t rows = height < 0 ? -height : height;
  const std::int64_t offset = LittleEndian(bytes, 10, 4);
  if (width <= 0 || offset > bytes.size()) return false;
  constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
  switch (compression) {
    case kRgb:
    case kBitFields: {
      // Compared by division: no header's numbers can overflow it.
      const std::int64_t stride = DibStride(width, bitCount);
      return stride > 0 && rows <= (bytes.size() - offset) / stride;
    }
    case kRle8:
    case kRle4:
      return RunLengthsReachTheEnd(bytes, offset, compression == kRle4, rows);
    default:
      return false;
  }
}

// Whether the sub-blocks from at on end with their terminator before the bytes do; at moves past.
bool SkipSubBlocks(const QByteArray& bytes, qsizetype& at) {
  while (at < bytes.size()) {
    const int length = static_cast<std::uint8_t>(bytes[at++]);
    if (length == 0) return true;
    at += length;
  }
  return false;
}

qsizetype ColourTableSize(int flags) {
  return (flags & 0x80) != 0 ? qsizetype{3} << ((flags & 7) + 1) : 0;
}

// A GIF's reader shows the first picture, also one whose data are cut short: its data must end
// with their terminator.
bool GifIsWhole(const QByteArray& bytes) {
  constexpr qsizetype kScreenDescriptor = 13;
  if (bytes.size() < kScreenDescriptor) return false;
  qsizetype at = kScreenDescriptor + ColourTableSize(static_cast<std::uint8_t>(bytes[10]));
  while (at < bytes.size()) {
    switch (static_cast<std::uint8_t>(bytes[at])) {
      case 0x21:  // an extension: its label, then its sub-blocks
        at += 2;
        if (!SkipSubBlocks(bytes, at)) return false;
        break;
      case 0x2C: {  // the first picture: its descriptor, its colours, the code size, its data
        constexpr qsizetype kImageDescriptor = 10;
        if (at + kImageDescriptor > bytes.size()) return false;
        at += kImageDescriptor +
              ColourTableSize(static_cast<std::uint8_t>(bytes[at + kImageDescriptor - 1])) + 1;
        return SkipSubBlocks(bytes, at);
      }
      default:  // the trailer, or something else: no picture
        return false;
    }
  }
  return false;
}

// The decompressor's standard error manager, but a fatal error jumps back into the check, and
// the warnings that tell of data missing are noted.
struct JpegErrors {
  jpeg_error_mgr standard;  // first, so that the library's pointer to it is a pointer to us
  std::jmp_buf recovery;
  bool dataMissing;
};

[[noreturn]] void JumpToRecovery(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->recovery, 1);
}

void NoteWarning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC)
    reinterpret_cast<JpegErrors*>(cinfo->err)->dataMissing = true;
}

// Owns the decompression object; destroying it releases whatever the library holds, also after
// a fatal error in the middle.
class Decompressor {
 public:
  Decompressor() {
    cinfo_.err = jpeg_std_error(&errors_.standard);
    errors_.standard.error_exit = JumpToRecovery;
    errors_.standard.emit_message = NoteWarning;
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&cinfo_); }

  jpeg_decompress_struct* cinfo() { return &cinfo_; }
  JpegErrors& errors() { return errors_; }

 private:
  jpeg_decompress_struct cinfo_{};
  JpegErrors errors_{};
};

// Decodes all of the data, at an eighth of the size, which still reads every coefficient: the
// library fills what is missing with grey and only warns. Holds the recovery point; every local
// in its frame is trivially destructible, so that the jump back skips no destructor.
bool JpegDecodesWhole(Decompressor& decompressor, const QByteArray& bytes) {
  if (setjmp(decompressor.errors().recovery) != 0) return false;
  jpeg_decompress_struct* cinfo = decompressor.cinfo();
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
               static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  cinfo->scale_num = 1;
  cinfo->scale_denom = 8;
  cinfo->dct_method = JDCT_IFAST;
  cinfo->do_fancy_upsampling = FALSE;
  jpeg_start_decompress(cinfo);
  JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               cinfo->output_width * cinfo->output_components, 1);
  while (cinfo->output_scanline < cinfo->output_height)
    jpeg_read_scanlines(cinfo, row, 1);
  jpeg_finish_decompress(cinfo);
  return !decompressor.errors().dataMissing;
}

bool JpegIsWhole(const QByteArray& bytes) {
  Decompressor decompressor;
  return JpegDecodesWhole(decompressor, bytes);
}

// The formats taken from the clipboard, each with what shows that a picture is whole: its
// reader fails on a picture cut short, or it does not and a check of ours looks first. Any
// other format is refused, as its reader may hand out rows that it made up.
struct WholeFormat {
  std::string_view name;
  bool (*isWhole)(const QByteArray& bytes);  // null: the reader itself fails
};
constexpr WholeFormat kFormats[] = {
    {"png", nullptr}, {"bmp", BmpIsWhole}, {"jpeg", JpegIsWhole}, {"gif", GifIsWhole},
    {"ppm", nullptr}, {"pgm", nullptr},    {"pbm", nullptr},      {"xpm", nullptr},
    {"ico", nullptr}, {"cur", nullptr},
};

}  // namespace

QImage DecodeClipboardPicture(const QByteArray& bytes) {
  // Our own bound replaces the reader's smaller default; it is the same for the whole process.
  QImageReader::setAllocationLimit(static_cast<int>(kMaxClipboardPictureBytes >> 20) + 1);
  QByteArray data = bytes;
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  const auto known = std::find_if(std::begin(kFormats), std::end(kFormats),
                                  [&](const WholeFormat& f) { return f.name == format.data(); });
  if (known == std::end(kFormats)) return {};
  const QSize declared = reader.size();
  if (declared.isValid() && !WithinBounds(declared)) return {};
  if (known->isWhole != nullptr && !known->isWhole(bytes)) return {};
  QImage picture;
  // A reader that stops early may still hand out what it had: only a whole picture counts.
  if (!reader.read(&picture) || !WithinBounds(picture.size())) return {};
  return picture;
}
