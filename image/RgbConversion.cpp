#include "image/RgbConversion.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// 0 stays 0 and 31 becomes 255; between them 8 * (v + 1).
constexpr std::array<uint8_t, 32> kExpand5 = [] {
  std::array<uint8_t, 32> table{};
  for (int v = 1; v < 31; ++v)
    table[v] = static_cast<uint8_t>(8 * (v + 1));
  table[31] = 255;
  return table;
}();

uint16_t LoadWord(const uint8_t* bytes) {
  uint16_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The portable loops. They also finish each row behind the vector loops, from pixel `from` on.
void Row16Portable(const uint8_t* src, uint8_t* dst, size_t from, size_t width) {
  for (size_t k = from; k < width; ++k) {
    uint16_t word = LoadWord(src + 2 * k);
    dst[3 * k] = kExpand5[(word >> 10) & 31];
    dst[3 * k + 1] = kExpand5[(word >> 5) & 31];
    dst[3 * k + 2] = kExpand5[word & 31];
  }
}

void Row24Portable(const uint8_t* src, uint8_t* dst, size_t from, size_t width) {
  for (size_t k = from; k < width; ++k) {
    dst[3 * k] = src[3 * k + 2];
    dst[3 * k + 1] = src[3 * k + 1];
    dst[3 * k + 2] = src[3 * k];
  }
}

void Row32Portable(const uint8_t* src, uint8_t* dst, size_t from, size_t width) {
  for (size_t k = from; k < width; ++k) {
    dst[3 * k] = src[4 * k + 2];
    dst[3 * k + 1] = src[4 * k + 1];
    dst[3 * k + 2] = src[4 * k];
  }
}

using RowConverter = void (*)(const uint8_t* src, uint8_t* dst, size_t width);

template <void (*Portable)(const uint8_t*, uint8_t*, size_t, size_t)>
void RowPortable(const uint8_t* src, uint8_t* dst, size_t width) {
  Portable(src, dst, 0, width);
}

#if defined(__x86_64__)

// The vector loops stay inside the row: every 16-byte load and store ends at or before the row's
// last byte, and the portable loop takes the rest. Stores overlap by a few bytes, which the next
// store overwrites with the right ones.

__attribute__((target("ssse3"))) void Row16Ssse3(const uint8_t* src, uint8_t* dst, size_t width) {
  const __m128i five = _mm_set1_epi16(31);
  const __m128i eight = _mm_set1_epi16(8);
  const __m128i max = _mm_set1_epi16(255);
  const __m128i zero = _mm_setzero_si128();
  // Channel v in 16-bit lanes to its 8-bit value: min(8v + 8, 255), and 0 for 0.
  auto expand = [&](__m128i v) {
    __m128i wide = _mm_min_epi16(_mm_add_epi16(_mm_slli_epi16(v, 3), eight), max);
    return _mm_andnot_si128(_mm_cmpeq_epi16(v, zero), wide);
  };
  // From red0..7 green0..7 (rg) and blue0..7 (bb), 24 bytes r g b per pixel; -1 gives 0.
  const __m128i rgLow = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m128i bLow = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i rgHigh =
      _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i bHigh = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  size_t k = 0;
  for (; k + 8 <= width; k += 8) {
    __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * k));
    __m128i blue = expand(_mm_and_si128(words, five));
    __m128i green = expand(_mm_and_si128(_mm_srli_epi16(words, 5), five));
    __m128i red = expand(_mm_and_si128(_mm_srli_epi16(words, 10), five));
    __m128i rg = _mm_packus_epi16(red, green);
    __m128i bb = _mm_packus_epi16(blue, blue);
    __m128i low = _mm_or_si128(_mm_shuffle_epi8(rg, rgLow), _mm_shuffle_epi8(bb, bLow));
    __m128i high = _mm_or_si128(_mm_shuffle_epi8(rg, rgHigh), _mm_shuffle_epi8(bb, bHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * k), low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * k + 16), high);
  }
  Row16Portable(src, dst, k, width);
}

__attribute__((target("ssse3"))) void Row24Ssse3(const uint8_t* src, uint8_t* dst, size_t width) {
  // Five pixels per step: swap the outer bytes of each triplet; byte 15 is overwritten later.
  const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t k = 0;
  for (; 3 * k + 16 <= 3 * width; k += 5) {
    __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * k), _mm_shuffle_epi8(bgr, swap));
  }
  Row24Portable(src, dst, k, width);
}

__attribute__((target("ssse3"))) void Row32Ssse3(const uint8_t* src, uint8_t* dst, size_t width) {
  // Four pixels per step into 12 bytes; the last four bytes of each store are overwritten later.
  const __m128i pick = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  size_t k = 0;
  for (; 3 * k + 16 <= 3 * width; k += 4) {
    __m128i bgrx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * k), _mm_shuffle_epi8(bgrx, pick));
  }
  Row32Portable(src, dst, k, width);
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

RowConverter ConverterFor(uint16_t bitCount) {
  bool vector = HasSsse3();
  switch (bitCount) {
    case 16:
      return vector ? Row16Ssse3 : RowPortable<Row16Portable>;
    case 24:
      return vector ? Row24Ssse3 : RowPortable<Row24Portable>;
    case 32:
      return vector ? Row32Ssse3 : RowPortable<Row32Portable>;
    default:
      return nullptr;
  }
}

#else

RowConverter ConverterFor(uint16_t bitCount) {
  switch (bitCount) {
    case 16:
      return RowPortable<Row16Portable>;
    case 24:
      return RowPortable<Row24Portable>;
    case 32:
      return RowPortable<Row32Portable>;
    default:
      return nullptr;
  }
}

#endif

}  // namespace

uint32_t Expand555(uint16_t pixel) {
  uint32_t red = kExpand5[(pixel >> 10) & 31];
  uint32_t green = kExpand5[(pixel >> 5) & 31];
  uint32_t blue = kExpand5[pixel & 31];
  return (red << 16) | (green << 8) | blue;
}

int ConvertRowsToRgb(const BitmapInfoHeader* header, const uint8_t* pixels, int rowLength,
                     uint8_t* const* rows) {
  if (header == nullptr || pixels == nullptr || rows == nullptr || rowLength <= 0) return 0;
  RowConverter convert = ConverterFor(header->biBitCount);
  if (convert == nullptr) return 0;
  if (header->biWidth <= 0 || header->biHeight <= 0) return 1;  // no pixel to write
  size_t width = static_cast<size_t>(header->biWidth);
  size_t height = static_cast<size_t>(header->biHeight);
  size_t stride = static_cast<size_t>(DibStride(header->biWidth, header->biBitCount));
  for (size_t i = 0; i < height; ++i)
    convert(pixels + (height - 1 - i) * stride, rows[i], width);
  return 1;
}
