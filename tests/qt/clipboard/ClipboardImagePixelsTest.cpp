#include "qt/clipboard/ClipboardImagePixels.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstring>
#include <tuple>

#include "core/capture/CaptureEngine.h"
#include "core/image/CapturedImage.h"
#include "core/image/TestPictures.h"

namespace {

// A picture of another program's as a capture takes it: its pixels, then the engine's block.
int Extract(const QImage& picture, CapturedImage& image) {
  QImage held;
  return CaptureEngine::ExtractDib(ClipboardImagePixels::PixelsOf(picture, held), image);
}

// ---- Pictures from other programs' formats.

struct FormatCase {
  const char* name;
  QImage::Format format;
  uint16_t bitCount;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class PictureDepths : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PictureDepths, KeepSixteenTwentyFourAndThirtyTwoBitsAndWidenTheRest) {
  // Odd widths: 101 pixels make a padded row at 16 and 24 bits, 102 at 24 bits.
  for (int width : {101, 102}) {
    QImage source(width, 3, QImage::Format_RGB32);
    source.fill(QColor(0xf8, 0x80, 0x08));
    source.setPixel(0, 0, qRgb(0x08, 0x10, 0xf8));
    QImage picture = source.convertToFormat(GetParam().format);
    CapturedImage image;
    ASSERT_EQ(Extract(picture, image), 1);
    const BitmapInfoHeader& h = image.header();
    EXPECT_EQ(h.biBitCount, GetParam().bitCount);
    EXPECT_EQ(h.biWidth, width);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biSizeImage, DibStride(width, h.biBitCount) * 3);
    const QRgb corner = picture.pixel(0, 0), rest = picture.pixel(5, 2);
    auto expect = [&](QRgb c) -> uint32_t {
      if (h.biBitCount == 16)
        return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
      return c & 0xffffffu;
    };
    EXPECT_EQ(DibPixel(image, 0, 0), expect(corner)) << "top-left, bottom-up in the block";
    EXPECT_EQ(DibPixel(image, 5, 2), expect(rest));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureDepths,
                         ::testing::Values(FormatCase{"Rgb32", QImage::Format_RGB32, 32},
                                           FormatCase{"Argb32", QImage::Format_ARGB32, 32},
                                           FormatCase{"Rgb565", QImage::Format_RGB16, 16},
                                           FormatCase{"Rgb555", QImage::Format_RGB555, 16},
                                           FormatCase{"Rgb888", QImage::Format_RGB888, 24},
                                           FormatCase{"Indexed", QImage::Format_Indexed8, 32},
                                           FormatCase{"Grey", QImage::Format_Grayscale8, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

// A block left full of an earlier, larger picture: every byte that the new picture's pixels do
// not cover reads 0 again, the padding of each row and the capacity beyond the picture.
class ReusedBlock : public ::testing::TestWithParam<std::tuple<FormatCase, int>> {};

TEST_P(ReusedBlock, KeepsNothingButThePicture) {
  const auto& [format, width] = GetParam();
  CapturedImage image;
  QImage large(300, 40, QImage::Format_RGB32);
  large.fill(Qt::white);
  ASSERT_EQ(Extract(large, image), 1);
  std::memset(image.pixels(), 0xA5, image.capacity());

  QImage source(width, 5, QImage::Format_RGB32);
  source.fill(QColor(0xf8, 0xf8, 0xf8));
  ASSERT_EQ(Extract(source.convertToFormat(format.format), image), 1);
  const BitmapInfoHeader& h = image.header();
  ASSERT_EQ(h.biBitCount, format.bitCount);
  const size_t stride = static_cast<size_t>(DibStride(width, h.biBitCount));
  const size_t used = static_cast<size_t>(width) * (h.biBitCount / 8);
  for (size_t at = 0; at < image.capacity(); ++at) {
    const bool pixel = at < h.biSizeImage && at % stride < used;
    if (pixel)
      ASSERT_NE(image.pixels()[at], 0xA5) << "pixel byte " << at << " left from before";
    else
      ASSERT_EQ(image.pixels()[at], 0) << "byte " << at << " of " << image.capacity();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReusedBlock,
    ::testing::Combine(::testing::Values(FormatCase{"Rgb32", QImage::Format_RGB32, 32},
                                         FormatCase{"Rgb565", QImage::Format_RGB16, 16},
                                         FormatCase{"Rgb888", QImage::Format_RGB888, 24}),
                       ::testing::Values(101, 102, 103)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param));
    });

// A picture in a layout that the engine reads is not copied: its rows are the clipboard's own.
TEST(SharedRows, AreTheClipboardPicturesOwn) {
  QImage picture(4, 2, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QImage held;
  const ScreenPixels pixels = ClipboardImagePixels::PixelsOf(picture, held);
  EXPECT_EQ(pixels.rows, picture.constBits());
}

}  // namespace
