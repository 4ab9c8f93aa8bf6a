#include "core/image/JpegWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <utility>
#include <vector>

#include "Checker.h"
#include "TestPictures.h"
#include "core/image/BmpWriter.h"
#include "support/TempDir.h"

namespace {

class JpegFile : public ::testing::TestWithParam<std::tuple<uint16_t, int>> {};

TEST_P(JpegFile, BaselineJfifThatOtherDecodersReadBackUpright) {
  auto [bits, width] = GetParam();
  const int height = 75;
  CapturedImage image = MakePhoto(width, height, bits);
  TempDir dir;
  std::string path = dir / "photo.jpg";
  ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), 75, path.c_str()), 1);

  // The expected colours run top row first: a file upside down misses the PSNR by far.
  std::string expected = dir / "expected.rgb";
  WriteBytes(expected, PhotoRgb(width, height, bits));
  EXPECT_CHECKER_PASSES("jpeg", path, expected, std::to_string(width), std::to_string(height),
                        "30");
}

INSTANTIATE_TEST_SUITE_P(BitsAndWidths, JpegFile,
                         ::testing::Combine(::testing::Values(16, 24, 32),
                                            ::testing::Values(101, 102, 320)));

// The library with its defaults and cjpeg give the same bytes for the same rows, which makes cjpeg
// an exact reference for the whole path from the block to the file.
class JpegAgainstCjpeg : public ::testing::TestWithParam<std::tuple<uint16_t, int>> {};

TEST_P(JpegAgainstCjpeg, SameBytesAsCjpegOfTheSameBmp) {
  auto [bits, quality] = GetParam();
  CapturedImage image = MakePhoto(203, 61, bits);
  TempDir dir;
  std::string bmp = dir / "photo.bmp";
  std::string jpeg = dir / "photo.jpg";
  ASSERT_EQ(WriteBmpFile(&image.header(), image.pixels(), bmp.c_str()), 1);
  ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), quality, jpeg.c_str()), 1);
  EXPECT_CHECKER_PASSES("jpeg-oracle", jpeg, bmp, std::to_string(quality));
}

INSTANTIATE_TEST_SUITE_P(BitsAndQualities, JpegAgainstCjpeg,
                         ::testing::Combine(::testing::Values(24, 32),
                                            ::testing::Values(1, 50, 75, 100)));

// Pictures large enough to be converted in several bands at once give the bytes that cjpeg gives
// for the same colours: every band in its place, none left out. A 16-bit picture is held against
// a 24-bit BMP of its widened colours, which cjpeg can read.
class LargeJpegAgainstCjpeg
    : public ::testing::TestWithParam<std::tuple<uint16_t, std::pair<int, int>>> {};

TEST_P(LargeJpegAgainstCjpeg, SameBytesAsCjpegOfTheSameColours) {
  const auto [bits, size] = GetParam();
  const auto [width, height] = size;
  CapturedImage image = MakePhoto(width, height, bits);
  CapturedImage colours;
  ASSERT_EQ(colours.Prepare(width, height, 24), 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      PutPixel(colours, x, y, Stored(PhotoColor(x, y, width, height), bits));
  TempDir dir;
  std::string bmp = dir / "colours.bmp";
  std::string jpeg = dir / "photo.jpg";
  ASSERT_EQ(WriteBmpFile(&colours.header(), colours.pixels(), bmp.c_str()), 1);
  ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), 75, jpeg.c_str()), 1);
  EXPECT_CHECKER_PASSES("jpeg-oracle", jpeg, bmp, "75");
}

INSTANTIATE_TEST_SUITE_P(BitsAndSizes, LargeJpegAgainstCjpeg,
                         ::testing::Combine(::testing::Values(16, 24, 32),
                                            ::testing::Values(std::pair{1283, 1021},
                                                              std::pair{1920, 1080})));

TEST(JpegQuality, HundredGivesQuantisationTablesOfAllOnes) {
  CapturedImage image = MakePhoto(64, 48, 32);
  TempDir dir;
  std::string path = dir / "best.jpg";
  ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), 100, path.c_str()), 1);
  EXPECT_CHECKER_PASSES("jpeg-quant", path, "1");
}

TEST(JpegQuality, ZeroIsTakenAsOne) {
  CapturedImage image = MakePhoto(64, 48, 32);
  TempDir dir;
  std::string zero = dir / "q0.jpg";
  std::string one = dir / "q1.jpg";
  std::string two = dir / "q2.jpg";
  ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), 0, zero.c_str()), 1);
  ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), 1, one.c_str()), 1);
  ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), 2, two.c_str()), 1);
  EXPECT_EQ(ReadBytes(zero), ReadBytes(one));
  EXPECT_NE(ReadBytes(one), ReadBytes(two));  // the quality does reach the tables
}

TEST(JpegQuality, OutsideZeroToHundredCreatesNoFile) {
  CapturedImage image = MakePhoto(16, 16, 32);
  TempDir dir;
  std::string path = dir / "refused.jpg";
  for (int quality : {-1, 101, -2147483647 - 1, 2147483647}) {
    SCOPED_TRACE(quality);
    EXPECT_EQ(WriteJpegFile(&image.header(), image.pixels(), quality, path.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_EQ(WriteJpegFile(nullptr, image.pixels(), 75, path.c_str()), 0);
  EXPECT_EQ(WriteJpegFile(&image.header(), image.pixels(), 75, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Errors that the library treats as fatal: the writer must come back, with 0 and without the
// file it had begun, and stay usable.
struct FatalCase {
  const char* what;
  int32_t width, height;
  uint16_t bitCount;
};

void PrintTo(const FatalCase& c, std::ostream* os) {
  *os << c.what;
}

class JpegFatalError : public ::testing::TestWithParam<FatalCase> {};

TEST_P(JpegFatalError, ReturnsZeroAndRemovesTheFileBegun) {
  const FatalCase& c = GetParam();
  std::vector<uint8_t> block(4 * 16 * 16, 0x80);
  BitmapInfoHeader header{};
  header.biSize = 40;
  header.biWidth = c.width;
  header.biHeight = c.height;
  header.biPlanes = 1;
  header.biBitCount = c.bitCount;
  TempDir dir;
  std::string path = dir / "broken.jpg";
  WriteBytes(path, "an older picture");

  EXPECT_EQ(WriteJpegFile(&header, block.data(), 75, path.c_str()), 0);
  // The picture that was there stays as it was, and nothing else is left.
  EXPECT_EQ(ReadBytes(path), "an older picture");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  CapturedImage image = MakePhoto(16, 16, 32);
  EXPECT_EQ(WriteJpegFile(&image.header(), image.pixels(), 75, path.c_str()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegFatalError,
    ::testing::Values(FatalCase{"zero width", 0, 16, 32}, FatalCase{"zero height", 16, 0, 32},
                      FatalCase{"negative width", -16, 16, 32},
                      FatalCase{"wider than the format", 70000, 1, 32},
                      // The rows cannot be converted, so none reach the library.
                      FatalCase{"too few rows", 16, 16, 8}));

}  // namespace
