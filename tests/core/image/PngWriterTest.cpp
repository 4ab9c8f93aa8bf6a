/*
 * Runs both forms of WritePngFile, the one that takes PixelRows and the one that takes a bitmap
 * header with its pixel block. The accepting tests lay the PhotoColor picture out in memory, write
 * it into a TempDir and pass the file to the checker next to the raw colours that PhotoRgb
 * computes for the same size and bit count. The refusing tests take a well-formed picture, spoil
 * one argument or field, and expect the result 0 and a folder that is still empty. A last test
 * aims the writer at a device instead of a folder and looks at errno as well.
 */
#include "core/image/PngWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "Checker.h"
#include "TestPictures.h"
#include "support/TempDir.h"

namespace {

enum class Order { TopDown, BottomUp };

// The photo's rows laid out in memory as a device or a bitmap may hold them: each row padded by
// `padding` bytes, the fourth byte of a pixel and the padding filled with what no decoder may show.
struct RowsInMemory {
  // Owns the memory and describes it in one step, so rows can go straight to WritePngFile.
  RowsInMemory(int width, int height, PixelRows::Layout layout, Order order, int padding) {
    const int pixelBytes = layout == PixelRows::Layout::Bgrx32 ? 4 : 3;
    // Three Bgrx32 pixels with 7 bytes of padding make a stride of 4 * 3 + 7 = 19. The type is
    // signed because the bottom-up case negates it below.
    const ptrdiff_t stride = ptrdiff_t{pixelBytes} * width + padding;
    bytes.assign(static_cast<size_t>(stride * height), 0xA5);
    for (int y = 0; y < height; ++y) {
      // y counts picture rows from the top. With height 4 and BottomUp, row 0 goes to the fourth
      // slot, 3 * stride bytes in, and row 3 to the start of the block.
      uint8_t* row = bytes.data() + (order == Order::TopDown ? y : height - 1 - y) * stride;
      for (int x = 0; x < width; ++x) {
        const Rgb c = PhotoColor(x, y, width, height);
        uint8_t* at = row + x * pixelBytes;
        at[0] = c.b, at[1] = c.g, at[2] = c.r;
        if (pixelBytes == 4) at[3] = 0x5A;
      }
    }
    // top is the picture's top row in either order, and adding stride steps down the picture. An
    // 8x4 Bgrx32 block without padding, held bottom-up, has top at byte 96 and stride -32, so its
    // last row is at byte 0.
    rows = {width, height, layout,
            order == Order::TopDown ? bytes.data() : bytes.data() + (height - 1) * stride,
            order == Order::TopDown ? stride : -stride};
  }
  std::vector<uint8_t> bytes;
  // Points into bytes, so it is valid only as long as this object lives. A copy of the struct
  // would still point into the buffer of the one it was copied from.
  PixelRows rows;
};

struct Size {
  int width, height;
};

class PngRows : public ::testing::TestWithParam<std::tuple<Size, PixelRows::Layout, Order, int>> {};

// Every layout of the same colours gives the same file, and other decoders read exactly the
// colours back, upright.
TEST_P(PngRows, LosslessRgbThatOtherDecodersReadBackUpright) {
  const auto [size, layout, order, padding] = GetParam();
  const RowsInMemory held(size.width, size.height, layout, order, padding);
  // The reference has the simplest layout: three bytes a pixel, top-down, no padding. Comparing
  // whole files shows that stride, direction and filler bytes leave no trace in the output.
  const RowsInMemory plain(size.width, size.height, PixelRows::Layout::Bgr24, Order::TopDown, 0);
  TempDir dir;
  const std::string path = dir / "shot.png", reference = dir / "reference.png";
  ASSERT_EQ(WritePngFile(held.rows, path.c_str()), 1);
  ASSERT_EQ(WritePngFile(plain.rows, reference.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), ReadBytes(reference));

  const std::string expected = dir / "expected.rgb";
  // Both layouts hold eight bits a channel, so 24 serves for Bgrx32 too: Stored changes colours
  // only at 16 bits.
  WriteBytes(expected, PhotoRgb(size.width, size.height, 24));
  EXPECT_CHECKER_PASSES("png", path, expected, std::to_string(size.width),
                        std::to_string(size.height));
}

// 6 sizes, 2 layouts, 2 orders and 2 paddings give 48 cases. A padding of 7 makes the Bgrx32
// strides odd, so rows do not start on whole words. With one row the two orders share the same top
// and differ only in the sign of the stride.
INSTANTIATE_TEST_SUITE_P(
    SizesAndLayouts, PngRows,
    ::testing::Combine(::testing::Values(Size{1, 1}, Size{2, 1}, Size{1, 3}, Size{3, 5},
                                         Size{101, 61}, Size{640, 480}),
                       ::testing::Values(PixelRows::Layout::Bgr24, PixelRows::Layout::Bgrx32),
                       ::testing::Values(Order::TopDown, Order::BottomUp),
                       ::testing::Values(0, 7)));

class PngPicture : public ::testing::TestWithParam<std::tuple<uint16_t, int>> {};

// The picture's own bottom-up rows of every bit count, odd widths padded to whole words.
TEST_P(PngPicture, ThePicturesColoursAsStored) {
  const auto [bits, width] = GetParam();
  const int height = 37;
  const CapturedImage image = MakePhoto(width, height, bits);
  TempDir dir;
  const std::string path = dir / "shot.png";
  ASSERT_EQ(WritePngFile(&image.header(), image.pixels(), path.c_str()), 1);
  const std::string expected = dir / "expected.rgb";
  // At 16 bits the file must show the widened five-bit channels and not the original colour: a
  // channel of 100 is stored as 12 and read back as kExpanded5[12] = 104.
  WriteBytes(expected, PhotoRgb(width, height, bits));
  EXPECT_CHECKER_PASSES("png", path, expected, std::to_string(width), std::to_string(height));
}

// In 24-bit rows, widths 1, 101, 102 and 320 need 1, 1, 2 and 0 bytes of padding to reach whole
// words.
INSTANTIATE_TEST_SUITE_P(BitsAndWidths, PngPicture,
                         ::testing::Combine(::testing::Values(16, 24, 32),
                                            ::testing::Values(1, 101, 102, 320)));

// A picture whose stream is larger than one data chunk takes: the chunks follow each other whole.
TEST(PngLarge, AStreamOverSeveralDataChunksReadsBackWhole) {
  // These are 1600 * 1200 * 3 = 5,760,000 bytes of colour before compression.
  const int width = 1600, height = 1200;
  const CapturedImage image = MakePhoto(width, height, 32);
  TempDir dir;
  const std::string path = dir / "large.png";
  ASSERT_EQ(WritePngFile(&image.header(), image.pixels(), path.c_str()), 1);
  const std::string expected = dir / "expected.rgb";
  WriteBytes(expected, PhotoRgb(width, height, 32));
  EXPECT_CHECKER_PASSES("png", path, expected, std::to_string(width), std::to_string(height), "2");
}

// What cannot be a picture's rows is refused before anything is touched.
struct RefusedCase {
  // Also becomes the suffix of the test's name, where googletest takes only letters, digits and
  // underscores, so no spaces here.
  const char* name;
  // A plain function pointer is enough because the lambdas below capture nothing.
  void (*spoil)(PixelRows& rows);
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class PngRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PngRefused, NothingIsWritten) {
  // Well formed as it stands, with a stride of -32 bytes. The overlap cases set 31 and -31, one
  // byte less than a row of 8 * 4 bytes needs. A stride of 31 from this top would also lead past
  // the end of the block, so the refusal has to come before any row is read.
  RowsInMemory held(8, 4, PixelRows::Layout::Bgrx32, Order::BottomUp, 0);
  GetParam().spoil(held.rows);
  TempDir dir;
  EXPECT_EQ(WritePngFile(held.rows, (dir / "shot.png").c_str()), 0);
  // An empty folder also rules out a temporary file left behind under another name.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PngRefused,
    ::testing::Values(RefusedCase{"NoRows", [](PixelRows& r) { r.top = nullptr; }},
                      RefusedCase{"NoColumns", [](PixelRows& r) { r.width = 0; }},
                      RefusedCase{"NoHeight", [](PixelRows& r) { r.height = 0; }},
                      RefusedCase{"NegativeWidth", [](PixelRows& r) { r.width = -8; }},
                      RefusedCase{"RowsOverlapDownwards", [](PixelRows& r) { r.stride = 31; }},
                      RefusedCase{"RowsOverlapUpwards", [](PixelRows& r) { r.stride = -31; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct HeaderCase {
  const char* name;
  int32_t width, height;
  uint16_t bits;
  // False passes a null pixel pointer with an otherwise good header.
  bool pixels;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.name;
}

class PngHeaderRefused : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PngHeaderRefused, NothingIsWritten) {
  const HeaderCase& c = GetParam();
  CapturedImage image = MakePhoto(8, 4, 32);
  // Only this copy of the header is changed; the image and its block stay 8x4 at 32 bits.
  BitmapInfoHeader header = image.header();
  header.biWidth = c.width, header.biHeight = c.height, header.biBitCount = c.bits;
  TempDir dir;
  EXPECT_EQ(WritePngFile(&header, c.pixels ? image.pixels() : nullptr, (dir / "shot.png").c_str()),
            0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A negative biHeight is how a bitmap header marks top-down rows; this form of the writer refuses
// it, while the PixelRows form takes top-down rows through its stride.
INSTANTIATE_TEST_SUITE_P(Headers, PngHeaderRefused,
                         ::testing::Values(HeaderCase{"NoPixels", 8, 4, 32, false},
                                           HeaderCase{"EightBits", 8, 4, 8, true},
                                           HeaderCase{"NoColumns", 0, 4, 32, true},
                                           HeaderCase{"NoRows", 8, 0, 32, true},
                                           HeaderCase{"TopDownRows", 8, -4, 32, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each call leaves out one argument and keeps the others good, so the 0 can only come from the
// null.
TEST(PngFailures, NoHeaderOrPathWritesNothing) {
  const CapturedImage image = MakePhoto(8, 4, 24);
  TempDir dir;
  EXPECT_EQ(WritePngFile(nullptr, image.pixels(), (dir / "shot.png").c_str()), 0);
  EXPECT_EQ(WritePngFile(&image.header(), image.pixels(), nullptr), 0);
  const RowsInMemory held(8, 4, PixelRows::Layout::Bgr24, Order::TopDown, 0);
  EXPECT_EQ(WritePngFile(held.rows, nullptr), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The full device takes no picture: it is no regular file, and its name is left as it is.
TEST(PngFailures, TheFullDeviceIsRefused) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const CapturedImage image = MakePhoto(64, 48, 32);
  // Cleared first, so that a value left by an earlier call cannot satisfy the check below.
  errno = 0;
  EXPECT_EQ(WritePngFile(&image.header(), image.pixels(), "/dev/full"), 0);
  EXPECT_NE(errno, 0) << "the cause is told";
  // Fails if the writer removed the name or put a regular file in its place.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

}  // namespace
