#include "core/image/CapturedImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

bool AllZero(const uint8_t* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

TEST(CapturedImage, StartsEmpty) {
  CapturedImage image;
  EXPECT_EQ(image.pixels(), nullptr);
  EXPECT_EQ(image.capacity(), 0u);
  BitmapInfoHeader zero{};
  EXPECT_EQ(std::memcmp(&image.header(), &zero, sizeof zero), 0);
}

struct ShapeCase {
  int32_t width, height;
  uint16_t bitCount;
  uint32_t sizeImage;  // stride * height
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << "x" << c.bitCount;
}

class CapturedImageShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CapturedImageShape, HeaderAndBlockDescribeThePicture) {
  const ShapeCase& c = GetParam();
  CapturedImage image;
  ASSERT_EQ(image.Prepare(c.width, c.height, c.bitCount), 1);
  const BitmapInfoHeader& h = image.header();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, c.width);
  EXPECT_EQ(h.biHeight, c.height);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, c.bitCount);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, c.sizeImage);
  EXPECT_EQ(h.biXPelsPerMeter, 0);
  EXPECT_EQ(h.biYPelsPerMeter, 0);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(h.biClrImportant, 0u);
  EXPECT_EQ(image.capacity(), c.sizeImage);
  EXPECT_TRUE(AllZero(image.pixels(), image.capacity()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CapturedImageShape,
                         ::testing::Values(ShapeCase{320, 240, 32, 307200},
                                           ShapeCase{101, 1, 24, 304},  // 303 bytes + 1 pad
                                           ShapeCase{102, 2, 24, 616},  // stride 308
                                           ShapeCase{101, 3, 16, 612},  // stride 204
                                           ShapeCase{1, 1, 16, 4}));

TEST(CapturedImage, BlockGrowsToExactlyTheLargerSizeAndNeverShrinks) {
  CapturedImage image;
  ASSERT_EQ(image.Prepare(1024, 768, 32), 1);
  EXPECT_EQ(image.capacity(), 3145728u);
  std::memset(image.pixels(), 0xFF, image.capacity());
  const uint8_t* block = image.pixels();

  ASSERT_EQ(image.Prepare(320, 240, 32), 1);
  EXPECT_EQ(image.pixels(), block);
  EXPECT_EQ(image.capacity(), 3145728u);
  EXPECT_EQ(image.header().biSizeImage, 307200u);
  // The whole block is cleared, not only the new picture's part.
  EXPECT_TRUE(AllZero(image.pixels(), image.capacity()));

  std::memset(image.pixels(), 0xFF, image.capacity());
  ASSERT_EQ(image.Prepare(1280, 1024, 24), 1);
  EXPECT_EQ(image.capacity(), 1280u * 3 * 1024);
  EXPECT_TRUE(AllZero(image.pixels(), image.capacity()));
}

// For a caller that writes every pixel itself: a block reused from a larger picture keeps the
// old bytes where the new pixels go and nowhere else.
class PrepareToOverwrite : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PrepareToOverwrite, ClearsAllButThePixels) {
  const ShapeCase& c = GetParam();
  CapturedImage image;
  ASSERT_EQ(image.Prepare(400, 30, 32), 1);
  std::memset(image.pixels(), 0xFF, image.capacity());
  const uint8_t* block = image.pixels();

  ASSERT_EQ(image.PrepareToOverwrite(c.width, c.height, c.bitCount), 1);
  EXPECT_EQ(image.pixels(), block);
  EXPECT_EQ(image.capacity(), 400u * 4 * 30);
  EXPECT_EQ(image.header().biWidth, c.width);
  EXPECT_EQ(image.header().biHeight, c.height);
  EXPECT_EQ(image.header().biBitCount, c.bitCount);
  EXPECT_EQ(image.header().biSizeImage, c.sizeImage);
  const size_t stride = c.sizeImage / static_cast<uint32_t>(c.height);
  const size_t used = static_cast<size_t>(c.width) * (c.bitCount / 8);
  for (size_t at = 0; at < image.capacity(); ++at) {
    const bool pixel = at < c.sizeImage && at % stride < used;
    ASSERT_EQ(image.pixels()[at], pixel ? 0xFF : 0) << "byte " << at;
  }

  // A fresh block has nothing left from before.
  CapturedImage fresh;
  ASSERT_EQ(fresh.PrepareToOverwrite(c.width, c.height, c.bitCount), 1);
  EXPECT_EQ(fresh.capacity(), c.sizeImage);
  EXPECT_TRUE(AllZero(fresh.pixels(), fresh.capacity()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrepareToOverwrite,
                         ::testing::Values(ShapeCase{320, 24, 32, 30720},
                                           ShapeCase{101, 1, 24, 304}, ShapeCase{102, 2, 24, 616},
                                           ShapeCase{103, 3, 24, 936},  // 309 bytes + 3 pad
                                           ShapeCase{101, 3, 16, 612},
                                           ShapeCase{102, 3, 16, 612},  // no pad
                                           ShapeCase{1, 1, 16, 4}));

TEST(CapturedImage, RefusedPictureLeavesTheRecordAsItWas) {
  CapturedImage image;
  ASSERT_EQ(image.Prepare(64, 32, 24), 1);
  image.pixels()[0] = 0x5A;
  BitmapInfoHeader before = image.header();
  const uint8_t* block = image.pixels();

  struct Refused {
    int32_t width, height;
    uint16_t bitCount;
  };
  for (Refused r : {Refused{0, 10, 32}, Refused{10, 0, 32}, Refused{-5, 10, 32},
                    Refused{10, -5, 32}, Refused{10, 10, 8}, Refused{10, 10, 15},
                    Refused{65536, 16385, 32}}) {  // 4 GiB + 256 KiB: more than 32 bits count
    SCOPED_TRACE(::testing::Message() << r.width << "x" << r.height << "x" << r.bitCount);
    EXPECT_EQ(image.Prepare(r.width, r.height, r.bitCount), 0);
    EXPECT_EQ(std::memcmp(&image.header(), &before, sizeof before), 0);
    EXPECT_EQ(image.pixels(), block);
    EXPECT_EQ(image.capacity(), 64u * 3 * 32);
    EXPECT_EQ(image.pixels()[0], 0x5A);
  }
}

}  // namespace
