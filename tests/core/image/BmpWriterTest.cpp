#include "core/image/BmpWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "Checker.h"
#include "TestPictures.h"
#include "support/TempDir.h"

namespace {

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

uint16_t Le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

// The file is the 14-byte header, the record's header byte for byte and the first biSizeImage
// bytes of the block, and nothing else.
void ExpectBmpLayout(const std::string& file, const CapturedImage& image) {
  const BitmapInfoHeader& h = image.header();
  ASSERT_EQ(file.size(), 54u + h.biSizeImage);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(Le32(file, 2), 54u + h.biSizeImage);  // bfSize
  EXPECT_EQ(Le16(file, 6), 0);
  EXPECT_EQ(Le16(file, 8), 0);
  EXPECT_EQ(Le32(file, 10), 54u);  // bfOffBits: no colour table or masks, 16 bits too
  // The bitmap header at its offsets in the file.
  EXPECT_EQ(Le32(file, 14), 40u);
  EXPECT_EQ(Le32(file, 18), static_cast<uint32_t>(h.biWidth));
  EXPECT_EQ(Le32(file, 22), static_cast<uint32_t>(h.biHeight));
  EXPECT_EQ(Le16(file, 26), 1);
  EXPECT_EQ(Le16(file, 28), h.biBitCount);
  EXPECT_EQ(Le32(file, 30), 0u);  // BI_RGB
  EXPECT_EQ(Le32(file, 34), h.biSizeImage);
  for (size_t at = 38; at < 54; at += 4)
    EXPECT_EQ(Le32(file, at), 0u) << "offset " << at;
  EXPECT_EQ(std::memcmp(file.data() + 14, &h, 40), 0);
  EXPECT_EQ(std::memcmp(file.data() + 54, image.pixels(), h.biSizeImage), 0);
}

class BmpFile : public ::testing::TestWithParam<std::tuple<uint16_t, int>> {};

TEST_P(BmpFile, HeaderAsSpecifiedAndPixelsAsOtherReadersSeeThem) {
  auto [bits, width] = GetParam();
  const int height = 37;
  CapturedImage image = MakePhoto(width, height, bits);
  TempDir dir;
  std::string path = dir / "picture.bmp";
  ASSERT_EQ(WriteBmpFile(&image.header(), image.pixels(), path.c_str()), 1);

  ExpectBmpLayout(ReadBytes(path), image);
  std::string expected = dir / "expected.rgb";
  WriteBytes(expected, PhotoRgb(width, height, bits));
  EXPECT_CHECKER_PASSES("bmp", path, expected, std::to_string(width), std::to_string(height),
                        std::to_string(bits));
}

INSTANTIATE_TEST_SUITE_P(BitsAndPaddedWidths, BmpFile,
                         ::testing::Combine(::testing::Values(16, 24, 32),
                                            ::testing::Values(101, 102, 320)));

TEST(BmpFile, OddWidthRowEndsInAZeroPadByte) {
  CapturedImage image = MakePhoto(101, 1, 24);
  TempDir dir;
  std::string path = dir / "row.bmp";
  ASSERT_EQ(WriteBmpFile(&image.header(), image.pixels(), path.c_str()), 1);
  std::string file = ReadBytes(path);
  ASSERT_EQ(file.size(), 358u);
  EXPECT_EQ(file[54 + 303], '\0');
}

TEST(BmpFile, SmallerPictureInALargerBlockWritesOnlyItsOwnBytes) {
  CapturedImage image = MakePhoto(1024, 768, 32);
  ASSERT_EQ(image.Prepare(320, 240, 32), 1);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      PutPixel(image, x, y, PhotoColor(x, y, 320, 240));
  ASSERT_EQ(image.capacity(), 3145728u);

  TempDir dir;
  std::string path = dir / "small.bmp";
  ASSERT_EQ(WriteBmpFile(&image.header(), image.pixels(), path.c_str()), 1);
  std::string file = ReadBytes(path);
  EXPECT_EQ(file.size(), 307254u);
  EXPECT_EQ(Le32(file, 2), 307254u);
  ExpectBmpLayout(file, image);
  std::string expected = dir / "expected.rgb";
  WriteBytes(expected, PhotoRgb(320, 240, 32));
  EXPECT_CHECKER_PASSES("bmp", path, expected, "320", "240", "32");
}

TEST(BmpFile, MissingArgumentsCreateNothing) {
  CapturedImage image = MakePhoto(4, 4, 32);
  TempDir dir;
  std::string path = dir / "none.bmp";
  EXPECT_EQ(WriteBmpFile(nullptr, image.pixels(), path.c_str()), 0);
  EXPECT_EQ(WriteBmpFile(&image.header(), nullptr, path.c_str()), 0);
  EXPECT_EQ(WriteBmpFile(&image.header(), image.pixels(), nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
