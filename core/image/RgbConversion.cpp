#include "core/image/RgbConversion.h"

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

RowConverter PortableConverterFor(uint16_t bitCount) {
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

#if defined(__x86_64__)

// The vector loop for 16 bits, the one depth whose rows the JPEG writer widens, takes 16 pixels,
// 48 output bytes, per step. Every load and store stays inside its row; the portable loop takes
// the rest. Large pictures are written with non-temporal stores: the rows are far larger than the
// caches, and streaming them out spares the memory bus reading every output line before it is
// overwritten. Those stores need 16-byte alignment, which a few pixels done the portable way
// reach first, as 3 is odd.

// Shuffle masks that build output block t (16 bytes of r g b triplets) from channel register q;
// -1 clears the byte.
struct ShuffleMasks {
  alignas(16) int8_t bytes[3][3][16];
};

constexpr ShuffleMasks MasksFromPlanes() {
  ShuffleMasks masks{};
  for (int t = 0; t < 3; ++t)
    for (int q = 0; q < 3; ++q)
      for (int i = 0; i < 16; ++i) {
        int pixel = (16 * t + i) / 3, channel = (16 * t + i) % 3;
        masks.bytes[t][q][i] = static_cast<int8_t>(channel == q ? pixel : -1);
      }
  return masks;
}

constexpr ShuffleMasks kFromPlanes = MasksFromPlanes();

__attribute__((target("ssse3"))) inline __m128i Mask(const ShuffleMasks& masks, int t, int q) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(masks.bytes[t][q]));
}

template <bool kStream>
__attribute__((target("ssse3"))) inline void Store(uint8_t* at, __m128i bytes) {
  if constexpr (kStream)
    _mm_stream_si128(reinterpret_cast<__m128i*>(at), bytes);
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
}

template <bool kStream>
size_t AlignedStart(const uint8_t* dst, size_t width) {
  size_t k = 0;
  if constexpr (kStream)
    while (k < width && (reinterpret_cast<uintptr_t>(dst + 3 * k) & 15) != 0)
      ++k;
  return k;
}

// Five-bit channels, one per byte, to eight bits: min(8v + 8, 255), and 0 for 0. The shift works
// on 16-bit lanes, but no byte is above 31, so no bit crosses into its neighbour.
__attribute__((target("ssse3"))) inline __m128i Expand5(__m128i v) {
  __m128i wide = _mm_adds_epu8(_mm_slli_epi16(v, 3), _mm_set1_epi8(8));
  return _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), wide);
}

template <bool kStream>
__attribute__((target("ssse3"))) void Row16Ssse3(const uint8_t* src, uint8_t* dst, size_t width) {
  size_t k = AlignedStart<kStream>(dst, width);
  Row16Portable(src, dst, 0, k);
  const __m128i five = _mm_set1_epi16(31);
  for (; k + 16 <= width; k += 16) {
    __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * k));
    __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * k + 16));
    __m128i planes[3] = {
        Expand5(_mm_packus_epi16(_mm_and_si128(_mm_srli_epi16(w0, 10), five),
                                 _mm_and_si128(_mm_srli_epi16(w1, 10), five))),
        Expand5(_mm_packus_epi16(_mm_and_si128(_mm_srli_epi16(w0, 5), five),
                                 _mm_and_si128(_mm_srli_epi16(w1, 5), five))),
        Expand5(_mm_packus_epi16(_mm_and_si128(w0, five), _mm_and_si128(w1, five)))};
    for (int t = 0; t < 3; ++t) {
      __m128i out = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(planes[0], Mask(kFromPlanes, t, 0)),
                                              _mm_shuffle_epi8(planes[1], Mask(kFromPlanes, t, 1))),
                                 _mm_shuffle_epi8(planes[2], Mask(kFromPlanes, t, 2)));
      Store<kStream>(dst + 3 * k + 16 * t, out);
    }
  }
  Row16Portable(src, dst, k, width);
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

RowConverter ConverterFor(uint16_t bitCount, bool stream) {
  if (bitCount != 16 || !HasSsse3()) return PortableConverterFor(bitCount);
  return stream ? Row16Ssse3<true> : Row16Ssse3<false>;
}

// Makes the streamed rows visible before anything else is stored.
void FinishStreaming() {
  _mm_sfence();
}

#else

RowConverter ConverterFor(uint16_t bitCount, bool) {
  return PortableConverterFor(bitCount);
}

void FinishStreaming() {}

#endif

// Output beyond this many bytes is streamed past the caches: it would not stay in them anyway.
constexpr size_t kStreamingBytes = size_t{1} << 20;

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
  if (PortableConverterFor(header->biBitCount) == nullptr) return 0;
  if (header->biWidth <= 0 || header->biHeight <= 0) return 1;  // no pixel to write
  size_t width = static_cast<size_t>(header->biWidth);
  size_t height = static_cast<size_t>(header->biHeight);
  size_t stride = static_cast<size_t>(DibStride(header->biWidth, header->biBitCount));
  bool stream = 3 * width * height >= kStreamingBytes;
  RowConverter convert = ConverterFor(header->biBitCount, stream);
  for (size_t i = 0; i < height; ++i)
    convert(pixels + (height - 1 - i) * stride, rows[i], width);
  if (stream) FinishStreaming();
  return 1;
}
