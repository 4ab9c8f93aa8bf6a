#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "Checker.h"
#include "TestPictures.h"
#include "core/capture/CaptureEngine.h"
#include "core/capture/DirectShot.h"
#include "core/image/BmpWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/JpegWriter.h"
#include "support/TempDir.h"

namespace {

// Rows as a screen device gives them: top-down, each padded with bytes of no pixel, the fourth
// byte of a 32-bit pixel not zero, colours of the photo-like picture.
class ScreenRows {
 public:
  ScreenRows(int width, int height, int bitsPerPixel) {
    const int bytes = bitsPerPixel / 8;
    pixels_.width = width;
    pixels_.height = height;
    pixels_.depth = 24;
    pixels_.bitsPerPixel = bitsPerPixel;
    pixels_.bytesPerLine = width * bytes + 12;
    pixels_.masks = kMasks888;
    block_.assign(static_cast<size_t>(pixels_.bytesPerLine) * height, 0x5a);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Rgb c = PhotoColor(x, y, width, height);
        uint8_t* p = block_.data() + static_cast<size_t>(y) * pixels_.bytesPerLine + x * bytes;
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
      }
    pixels_.rows = block_.data();
  }
  const ScreenPixels& pixels() const { return pixels_; }
  PixelRows rows() const { return *DirectShot::RowsOf(pixels_); }
  // The engine's picture of the same grab.
  CapturedImage Engines() const {
    CapturedImage image;
    EXPECT_EQ(CaptureEngine::ExtractDib(pixels_, image), 1);
    return image;
  }

 private:
  ScreenPixels pixels_;
  std::vector<uint8_t> block_;
};

struct Size {
  int width, height;
};

class RowsAsTheEnginesPicture : public ::testing::TestWithParam<std::tuple<int, Size>> {};

TEST_P(RowsAsTheEnginesPicture, SameBmpBytesAndOneStripSameJpegBytes) {
  const auto [bits, size] = GetParam();
  const ScreenRows screen(size.width, size.height, bits);
  const CapturedImage image = screen.Engines();
  TempDir dir;
  const std::string bmp = dir / "engine.bmp", rowsBmp = dir / "rows.bmp";
  const std::string jpeg = dir / "engine.jpg", rowsJpeg = dir / "rows.jpg";
  ASSERT_EQ(WriteBmpFile(&image.header(), image.pixels(), bmp.c_str()), 1);
  ASSERT_EQ(WriteBmpRows(screen.rows(), rowsBmp.c_str()), 1);
  EXPECT_EQ(ReadBytes(rowsBmp), ReadBytes(bmp));
  for (int quality : {1, 75, 100}) {
    SCOPED_TRACE(quality);
    ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), quality, jpeg.c_str()), 1);
    ASSERT_EQ(WriteJpegRows(screen.rows(), quality, 1, rowsJpeg.c_str()), 1);
    EXPECT_EQ(ReadBytes(rowsJpeg), ReadBytes(jpeg));
  }
}

// Widths whose 24-bit rows are padded by 0 to 3 bytes, heights that are and are not whole blocks.
INSTANTIATE_TEST_SUITE_P(LayoutsAndSizes, RowsAsTheEnginesPicture,
                         ::testing::Combine(::testing::Values(32, 24),
                                            ::testing::Values(Size{1, 1}, Size{2, 3}, Size{3, 16},
                                                              Size{17, 15}, Size{203, 61},
                                                              Size{640, 480})));

struct BandCase {
  int width, height, bits, strips, quality;
  int restarts;  // markers in the file: one between each two bands
};

void PrintTo(const BandCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " " << c.bits << " bits, " << c.strips << " strips, q"
      << c.quality;
}

class JpegBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(JpegBands, DecodeToExactlyTheSinglePassPixels) {
  const BandCase& c = GetParam();
  const ScreenRows screen(c.width, c.height, c.bits);
  const CapturedImage image = screen.Engines();
  TempDir dir;
  const std::string single = dir / "single.jpg", banded = dir / "banded.jpg";
  ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), c.quality, single.c_str()), 1);
  ASSERT_EQ(WriteJpegRows(screen.rows(), c.quality, c.strips, banded.c_str()), 1);
  EXPECT_CHECKER_PASSES("jpeg-restarts", banded, single, std::to_string(c.restarts));
  // Still the baseline file with one frame that the other files are.
  EXPECT_CHECKER_PASSES("jpeg-quant", banded, "1");
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegBands,
                         ::testing::Values(
                             // Too few block rows for more than one band: one pass.
                             BandCase{1, 1, 32, 8, 100, 0}, BandCase{17, 15, 32, 4, 100, 0},
                             // 4 block rows in bands of 2; the last band short of a whole block.
                             BandCase{203, 61, 32, 2, 100, 1}, BandCase{203, 61, 24, 3, 100, 1},
                             BandCase{101, 33, 32, 8, 100, 2}, BandCase{640, 480, 32, 8, 100, 7},
                             // More bands than the markers' cycle of eight.
                             BandCase{100, 321, 24, 11, 100, 10},
                             BandCase{1283, 1021, 32, 8, 100, 7}));

// The quality's tables as in one pass: the same pixels at the usual qualities too.
class JpegBandQualities : public ::testing::TestWithParam<int> {};

TEST_P(JpegBandQualities, DecodeToExactlyTheSinglePassPixels) {
  const ScreenRows screen(1920, 1080, 32);
  const CapturedImage image = screen.Engines();
  TempDir dir;
  const std::string single = dir / "single.jpg", banded = dir / "banded.jpg";
  ASSERT_EQ(WriteJpegFile(&image.header(), image.pixels(), GetParam(), single.c_str()), 1);
  ASSERT_EQ(WriteJpegRows(screen.rows(), GetParam(), 8, banded.c_str()), 1);
  EXPECT_CHECKER_PASSES("jpeg-restarts", banded, single, "7");
}

INSTANTIATE_TEST_SUITE_P(Qualities, JpegBandQualities, ::testing::Values(0, 50, 75));

// Bands handed over in any order, to fewer threads than there are bands, as a grab in bands hands
// them over: the file of WriteJpegRows, as often as it is asked for; a band left out, no file.
TEST(JpegBandWriter, BandsInAnyOrderGiveTheBandedFile) {
  const ScreenRows screen(203, 117, 32);
  const PixelRows rows = screen.rows();
  const int bandRows = JpegBandRows(rows.width, rows.height, 4);
  ASSERT_EQ(bandRows, 32);
  const auto band = [&](int first) {
    PixelRows part = rows;
    part.top = rows.Row(first);
    part.height = std::min(bandRows, rows.height - first);
    return part;
  };
  TempDir dir;
  const std::string want = dir / "want.jpg";
  ASSERT_EQ(WriteJpegRows(rows, 75, 4, want.c_str()), 1);
  for (int threads : {0, 1, 2, 8}) {
    SCOPED_TRACE(threads);
    JpegBandWriter writer(rows.width, rows.height, bandRows, 75, threads);
    for (int first : {96, 32, 64, 0})
      writer.Compress(first, band(first));
    const std::string once = dir / "once.jpg", again = dir / "again.jpg";
    ASSERT_EQ(writer.Write(once.c_str(), OutputName::Chosen), 1);
    ASSERT_EQ(writer.Write(again.c_str(), OutputName::Chosen), 1);
    EXPECT_EQ(ReadBytes(once), ReadBytes(want));
    EXPECT_EQ(ReadBytes(again), ReadBytes(want));
  }
  for (int missing : {0, 96}) {
    SCOPED_TRACE(missing);
    JpegBandWriter writer(rows.width, rows.height, bandRows, 75, 2);
    for (int first = 0; first < rows.height; first += bandRows)
      if (first != missing) writer.Compress(first, band(first));
    writer.Compress(missing + 1, band(missing));  // not where a band begins
    const std::string path = dir / "missing.jpg";
    EXPECT_EQ(writer.Write(path.c_str(), OutputName::Chosen), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

struct PlanCase {
  int width, height, strips, bandRows;
};

class JpegBandPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(JpegBandPlan, WholeBlocksAndARestartIntervalThatFitsItsField) {
  const PlanCase& c = GetParam();
  EXPECT_EQ(JpegBandRows(c.width, c.height, c.strips), c.bandRows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegBandPlan,
    ::testing::Values(PlanCase{1920, 1080, 8, 144}, PlanCase{1920, 1080, 4, 272},
                      PlanCase{1920, 1080, 1, 0}, PlanCase{1920, 1080, 0, 0},
                      PlanCase{1920, 16, 8, 0}, PlanCase{1920, 17, 8, 16}, PlanCase{0, 1080, 8, 0},
                      PlanCase{1920, -1, 8, 0},
                      // 480 blocks a row: 136 block rows a band are 65280 blocks, 137 too many.
                      PlanCase{7680, 4352, 2, 2176}, PlanCase{7680, 4353, 2, 0},
                      // 4096 blocks a row: 15 block rows a band fit, 16 do not.
                      PlanCase{65535, 960, 4, 240}, PlanCase{65535, 1024, 4, 0}));

struct StripsCase {
  int width, height, cores, strips;
};

class JpegStrips : public ::testing::TestWithParam<StripsCase> {};

TEST_P(JpegStrips, AsManyAsTheCoresAndThePictureCarry) {
  const StripsCase& c = GetParam();
  EXPECT_EQ(JpegStripsFor(c.width, c.height, c.cores), c.strips);
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegStrips,
                         ::testing::Values(StripsCase{1920, 1080, 15, 8},
                                           StripsCase{1920, 1080, 4, 4},
                                           StripsCase{1920, 1080, 2, 2},
                                           StripsCase{1920, 1080, 1, 1}, StripsCase{512, 512, 8, 2},
                                           StripsCase{64, 64, 8, 1}, StripsCase{4000, 66, 8, 2},
                                           StripsCase{4000, 20, 8, 1}, StripsCase{0, 0, 8, 1},
                                           StripsCase{1920, 1080, 0, 1}));

// A refused call creates nothing and leaves a file under the name as it was.
struct RefusedCase {
  const char* what;
  int width, height;
  bool rows;
  int quality;
  const char* folder;  // under the test's folder
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.what;
}

class RowsRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RowsRefused, WriteNothing) {
  const RefusedCase& c = GetParam();
  const ScreenRows screen(std::max(c.width, 1), std::max(c.height, 1), 32);
  PixelRows rows = screen.rows();
  rows.width = c.width;
  rows.height = c.height;
  if (!c.rows) rows.top = nullptr;
  TempDir dir;
  std::filesystem::create_directory(dir / "here");
  const std::string path = dir / (std::string(c.folder) + "/picture");
  if (std::string(c.folder) == "here") WriteBytes(path, "an older picture");
  for (int strips : {1, 4}) {
    SCOPED_TRACE(strips);
    EXPECT_EQ(WriteJpegRows(rows, c.quality, strips, path.c_str()), 0);
    if (c.quality >= 0 && c.quality <= 100) {
      EXPECT_EQ(WriteBmpRows(rows, path.c_str()), 0);
    }
  }
  if (std::string(c.folder) == "here") {
    EXPECT_EQ(ReadBytes(path), "an older picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "here"), {}), 1);
  } else {
    EXPECT_FALSE(std::filesystem::exists(dir / c.folder));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowsRefused,
    ::testing::Values(RefusedCase{"no rows", 640, 480, false, 75, "here"},
                      RefusedCase{"no columns", 0, 480, true, 75, "here"},
                      RefusedCase{"negative height", 640, -1, true, 75, "here"},
                      RefusedCase{"quality above 100", 640, 480, true, 101, "here"},
                      RefusedCase{"quality below 0", 640, 480, true, -1, "here"},
                      RefusedCase{"a missing folder", 640, 480, true, 75, "missing"}));

}  // namespace
