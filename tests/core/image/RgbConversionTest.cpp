/*
 * Checks Expand555 on single pixels and ConvertRowsToRgb on whole pictures. The converter reads a
 * bottom-up block of 16-, 24- or 32-bit pixels and fills caller-supplied rows, top row first,
 * three bytes a pixel with red in front. Expected values come from kExpanded5 and from two
 * helpers, SourceStride for finding a row and Expected for its colours. Output memory is filled
 * with 0xCD before most calls, so a stray write, or any write by a refused call, shows up as a
 * changed byte.
 */
#include "core/image/RgbConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "TestPictures.h"

namespace {

struct Expand555Case {
  uint16_t pixel;
  uint8_t r, g, b;
};

void PrintTo(const Expand555Case& c, std::ostream* os) {
  *os << "0x" << std::hex << c.pixel;
}

class Expand555Table : public ::testing::TestWithParam<Expand555Case> {};

TEST_P(Expand555Table, WidensEachChannel) {
  const Expand555Case& c = GetParam();
  // The result holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Pixel 0x4210 has
  // 16 in each five-bit channel, kExpanded5[16] is 136, and so 0x888888 is expected.
  EXPECT_EQ(Expand555(c.pixel), uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
}

// Ten fixed pixels and 32 * 3 generated ones make 106 cases. The fixed ones do not go through
// kExpanded5, so they would also catch a wrong entry there that they touch.
std::vector<Expand555Case> Expand555Cases() {
  std::vector<Expand555Case> cases = {
      {0x0000, 0, 0, 0},       {0x7FFF, 255, 255, 255}, {0x8000, 0, 0, 0},   {0x0001, 0, 0, 16},
      {0x001F, 0, 0, 255},     {0x0421, 16, 16, 16},    {0x7C00, 255, 0, 0}, {0x03E0, 0, 255, 0},
      {0x4210, 136, 136, 136}, {0xFFFF, 255, 255, 255}};
  // Every entry of the table, in each channel on its own and with bit 15 set beside it.
  for (uint16_t v = 0; v < 32; ++v) {
    uint8_t e = kExpanded5[v];
    // The shift yields an int, which the braces would reject as narrowing without the cast. For v
    // = 1 the three pixels are 0x0400, 0x0020 and 0x8001, each with one channel at 16.
    cases.push_back({static_cast<uint16_t>(v << 10), e, 0, 0});
    cases.push_back({static_cast<uint16_t>(v << 5), 0, e, 0});
    cases.push_back({static_cast<uint16_t>(0x8000 | v), 0, 0, e});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Expand555Table, ::testing::ValuesIn(Expand555Cases()));

// Source stride and the three output bytes of pixel k, written out per bit count as the format
// defines them, independently of the code under test.
size_t SourceStride(uint16_t bits, size_t w) {
  // Rows end on whole 4-byte words. At width 101 that is 102 pixels or 204 bytes for 16 bits, 303
  // rounded up to 304 for 24 bits, and 404 with nothing to add for 32 bits.
  switch (bits) {
    case 16:
      return 2 * ((w + 1) / 2 * 2);
    case 24:
      return (3 * w + 3) / 4 * 4;
    default:
      return 4 * w;
  }
}

std::array<uint8_t, 3> Expected(uint16_t bits, const uint8_t* row, size_t k) {
  if (bits == 16) {
    // The word is put together low byte first, whatever the byte order of the machine; bit 15
    // drops out through the masks.
    uint16_t word = static_cast<uint16_t>(row[2 * k] | row[2 * k + 1] << 8);
    return {kExpanded5[(word >> 10) & 31], kExpanded5[(word >> 5) & 31], kExpanded5[word & 31]};
  }
  size_t bytes = bits / 8;
  // The source holds blue, green, red, so the indices run backwards. A fourth byte at 32 bits is
  // stepped over and never read.
  return {row[bytes * k + 2], row[bytes * k + 1], row[bytes * k]};
}

struct ConvertCase {
  uint16_t bits;
  int width, height;
};

void PrintTo(const ConvertCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << "x" << c.bits;
}

class ConvertRows : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertRows, TopRowFirstRedGreenBlueAndNothingBeyondTheRow) {
  auto [bits, width, height] = GetParam();
  size_t w = static_cast<size_t>(width);
  size_t stride = SourceStride(bits, w);
  // Random bytes everywhere, padding included: padding must never reach the output. The block is
  // exactly as long as the rows, so that a sanitizer sees any read past it.
  std::vector<uint8_t> block(stride * height);
  // Seeded from the case itself, so a failing case meets the same bytes on each run: 101 wide at
  // 24 bits uses 10124.
  std::mt19937 random(width * 100 + bits);
  for (uint8_t& b : block)
    b = static_cast<uint8_t>(random());
  BitmapInfoHeader header{};
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = bits;

  // Rows start at every offset within 16 bytes, and a guard follows each.
  const size_t guard = 16;
  // Each buffer is 3 * w + 32 bytes. A row starts at most 15 bytes in, which leaves at least 17
  // guarded bytes behind it.
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(16 + 3 * w + guard, 0xCD));
  std::vector<uint8_t*> pointers;
  pointers.reserve(height);
  for (int i = 0; i < height; ++i)
    pointers.push_back(rows[i].data() + i % 16);
  ASSERT_EQ(ConvertRowsToRgb(&header, block.data(), static_cast<int>(3 * w), pointers.data()), 1);

  for (int i = 0; i < height; ++i) {
    const uint8_t* source = block.data() + (height - 1 - i) * stride;  // last block row on top
    const uint8_t* out = pointers[i];
    for (size_t k = 0; k < w; ++k) {
      auto want = Expected(bits, source, k);
      ASSERT_EQ(out[3 * k], want[0]) << "row " << i << " pixel " << k;
      ASSERT_EQ(out[3 * k + 1], want[1]) << "row " << i << " pixel " << k;
      ASSERT_EQ(out[3 * k + 2], want[2]) << "row " << i << " pixel " << k;
    }
    // Walks the whole buffer, so bytes in front of the row are checked too; for those the offset
    // in the message is negative.
    for (const uint8_t* at = rows[i].data(); at < rows[i].data() + rows[i].size(); ++at) {
      if (at < out || at >= out + 3 * w) {
        ASSERT_EQ(*at, 0xCD) << "row " << i << " written outside at " << (at - out);
      }
    }
  }
}

// 23 shapes for each of 3 bit counts, 69 cases. The height of 17 lets i % 16 in the test take each
// offset from 0 to 15.
std::vector<ConvertCase> ConvertCases() {
  std::vector<ConvertCase> cases;
  for (uint16_t bits : {16, 24, 32}) {
    // Widths around every vector step and tail, and the padded widths 101 and 102.
    for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 31, 32, 33, 47, 48, 49, 101, 102})
      cases.push_back({bits, width, 17});
    // Pictures as large as a screen take another path through memory.
    cases.push_back({bits, 1920, 190});
    // The odd width brings padding to the large pictures: 3842 bytes grow to 3844 at 16 bits and
    // 5763 to 5764 at 24.
    cases.push_back({bits, 1921, 190});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ConvertRows, ::testing::ValuesIn(ConvertCases()));

TEST(ConvertRows, ColourBytesComeOutReversed) {
  for (uint16_t bits : {24, 32}) {
    CapturedImage image;
    ASSERT_EQ(image.Prepare(2, 1, bits), 1);
    // Only the second pixel is set, so only output bytes 3 to 5 are checked. PutPixel stores it as
    // 0x10, 0x20, 0x30, and the converter has to turn that round.
    PutPixel(image, 1, 0, {0x30, 0x20, 0x10});
    uint8_t row[6] = {};
    uint8_t* rows[] = {row};
    ASSERT_EQ(ConvertRowsToRgb(&image.header(), image.pixels(), 6, rows), 1);
    EXPECT_EQ(row[3], 0x30);
    EXPECT_EQ(row[4], 0x20);
    EXPECT_EQ(row[5], 0x10);
  }
}

TEST(ConvertRows, RefusesWithoutWritingAnything) {
  // Larger than the 4 * 4 * 2 = 32 bytes the good header describes, so no refusal here is owed to
  // a short block.
  std::vector<uint8_t> block(64, 0x11);
  BitmapInfoHeader good{};
  good.biWidth = 4;
  good.biHeight = 2;
  good.biBitCount = 32;
  struct Refusal {
    const char* what;
    // Serves only as a yes or no: the call gets the loop's own copy of good with bitCount put in,
    // or null.
    const BitmapInfoHeader* header;
    const uint8_t* pixels;
    // 12 is the right length for four pixels of three bytes.
    int rowLength;
    uint16_t bitCount;
  };
  for (Refusal r : {Refusal{"no header", nullptr, block.data(), 12, 32},
                    Refusal{"no pixels", &good, nullptr, 12, 32},
                    Refusal{"row length 0", &good, block.data(), 0, 32},
                    Refusal{"row length -1", &good, block.data(), -1, 32},
                    Refusal{"8 bits", &good, block.data(), 12, 8},
                    Refusal{"15 bits", &good, block.data(), 12, 15},
                    Refusal{"0 bits", &good, block.data(), 12, 0}}) {
    SCOPED_TRACE(r.what);
    BitmapInfoHeader header = good;
    header.biBitCount = r.bitCount;
    uint8_t out[2][12];
    std::memset(out, 0xCD, sizeof out);
    uint8_t* rows[] = {out[0], out[1]};
    EXPECT_EQ(ConvertRowsToRgb(r.header ? &header : nullptr, r.pixels, r.rowLength, rows), 0);
    for (auto& row : out)
      for (uint8_t b : row)
        ASSERT_EQ(b, 0xCD);
  }
}

// A height of 0 counts as done here, whereas WritePngFile is expected to refuse a header with no
// rows.
TEST(ConvertRows, NoRowsIsASuccessThatWritesNothing) {
  uint8_t pixel[4] = {};
  BitmapInfoHeader header{};
  header.biWidth = 1;
  header.biHeight = 0;
  header.biBitCount = 32;
  uint8_t row[3] = {0xCD, 0xCD, 0xCD};
  uint8_t* rows[] = {row};
  EXPECT_EQ(ConvertRowsToRgb(&header, pixel, 3, rows), 1);
  EXPECT_EQ(row[0], 0xCD);
}

}  // namespace
