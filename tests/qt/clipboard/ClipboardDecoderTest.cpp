#include "qt/clipboard/ClipboardDecoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <cstring>
#include <functional>
#include <vector>

#include "qt/clipboard/PeerPicture.h"

namespace {

QImage Pattern(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb(x * 5, y * 7, x + y));
  return picture;
}

std::uint32_t Crc32(const char* data, size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint8_t>(data[i]);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutBigEndian(QByteArray& bytes, qsizetype at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void PutLittleEndian(QByteArray& bytes, qsizetype at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A PNG whose header declares another size, its checksum made right so the header is believed.
QByteArray PngDeclaring(std::uint32_t width, std::uint32_t height) {
  QByteArray bytes = Encoded(Pattern(3, 3), "PNG");
  constexpr qsizetype kIhdrType = 12, kIhdrData = 16, kIhdrCrc = 29;
  PutBigEndian(bytes, kIhdrData, width);
  PutBigEndian(bytes, kIhdrData + 4, height);
  PutBigEndian(bytes, kIhdrCrc, Crc32(bytes.constData() + kIhdrType, 17));
  return bytes;
}

QByteArray BmpDeclaring(std::int32_t width, std::int32_t height) {
  QByteArray bytes = Encoded(Pattern(101, 37), "BMP");
  PutLittleEndian(bytes, 18, static_cast<std::uint32_t>(width));
  PutLittleEndian(bytes, 22, static_cast<std::uint32_t>(height));
  return bytes;
}

struct Refused {
  const char* name;
  std::function<QByteArray()> bytes;
};

class RefusedPicture : public testing::TestWithParam<Refused> {};

TEST_P(RefusedPicture, GivesNoPicture) {
  EXPECT_TRUE(DecodeClipboardPicture(GetParam().bytes()).isNull());
}

INSTANTIATE_TEST_SUITE_P(
    , RefusedPicture,
    testing::Values(
        Refused{"Empty", [] { return QByteArray(); }},
        Refused{"NoPictureFormat", [] { return QByteArray("only some words, no picture"); }},
        Refused{"TruncatedPng",
                [] {
                  const QByteArray whole = Encoded(Pattern(101, 37), "PNG");
                  return whole.left(whole.size() / 2);
                }},
        // Whole and small as a file, but wider than any picture taken.
        Refused{"WiderThanAllowed",
                [] { return Encoded(QImage(40000, 2, QImage::Format_Mono), "PNG"); }},
        Refused{"DeclaresTooWide", [] { return PngDeclaring(40000, 10); }},
        Refused{"DeclaresMoreThanAGibibyte", [] { return PngDeclaring(20000, 20000); }},
        Refused{"DeclaresNoPixels", [] { return PngDeclaring(0, 10); }},
        Refused{"BmpWithMoreRowsThanBytes", [] { return BmpDeclaring(101, 30000); }},
        Refused{"BmpTopDownWithMoreRowsThanBytes", [] { return BmpDeclaring(101, -30000); }},
        Refused{"BmpTooWide", [] { return BmpDeclaring(100000, 37); }},
        // A format whose reader hands out what it has of a picture cut short, without a word.
        Refused{"Xbm", [] { return Encoded(QImage(16, 4, QImage::Format_Mono), "XBM"); }},
        // Sizes at their limits: nothing in the checks overflows.
        Refused{"BmpAtTheLimits", [] { return BmpDeclaring(0x7fffffff, -0x7fffffff); }},
        Refused{"BmpCutShort",
                [] {
                  const QByteArray whole = Encoded(Pattern(101, 37), "BMP");
                  return whole.left(whole.size() - 1);
                }}),
    [](const testing::TestParamInfo<Refused>& info) { return info.param.name; });

// Sixteen colours, in runs: a picture that every encoding below can hold.
QImage FewColours(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb(x / 8 % 4 * 85, y / 3 % 4 * 85, 51));
  return picture;
}

// The picture as ImageMagick encodes it: a writer that is not the reader's.
QByteArray Converted(const QImage& picture, const QStringList& arguments) {
  QProcess convert;
  convert.start("/usr/bin/convert", QStringList{"png:-"} + arguments);
  convert.write(Encoded(picture, "PNG"));
  convert.closeWriteChannel();
  EXPECT_TRUE(convert.waitForFinished(20000));
  EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
  return convert.readAllStandardOutput();
}

QByteArray ProgressiveJpeg(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setProgressiveScanWrite(true);
  EXPECT_TRUE(writer.write(picture));
  return bytes;
}

struct Encoding {
  const char* name;
  std::function<QByteArray(const QImage&)> encode;
  bool lossless;
};

void PrintTo(const Encoding& e, std::ostream* os) {
  *os << e.name;
}

class Encodings : public testing::TestWithParam<Encoding> {};

// A whole picture decodes; the same cut short is no picture, whatever its format, also where the
// format's reader would hand out the rows it made up (grey for JPEG, black for a BMP's runs).
TEST_P(Encodings, WholeDecodesAndCutShortIsRefused) {
  const QImage original = FewColours(101, 37);
  const QByteArray whole = GetParam().encode(original);
  ASSERT_FALSE(whole.isEmpty());
  const QImage decoded = DecodeClipboardPicture(whole);
  ASSERT_FALSE(decoded.isNull());
  EXPECT_EQ(decoded.size(), original.size());
  if (GetParam().lossless) {
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), original);
  }
  for (qsizetype cut : {whole.size() / 2, whole.size() * 3 / 4})
    EXPECT_TRUE(DecodeClipboardPicture(whole.left(cut)).isNull()) << cut << " of " << whole.size();
}

INSTANTIATE_TEST_SUITE_P(
    , Encodings,
    testing::Values(
        Encoding{"Png", [](const QImage& p) { return Encoded(p, "PNG"); }, true},
        Encoding{"Bmp", [](const QImage& p) { return Encoded(p, "BMP"); }, true},
        Encoding{"BaselineJpeg", [](const QImage& p) { return Encoded(p, "JPEG"); }, false},
        Encoding{"ProgressiveJpeg", ProgressiveJpeg, false},
        Encoding{"Rle8Bmp",
                 [](const QImage& p) {
                   return Converted(p, {"-type", "Palette", "-compress", "RLE", "bmp3:-"});
                 },
                 true},
        Encoding{"Os2Bmp", [](const QImage& p) { return Converted(p, {"bmp2:-"}); }, true},
        Encoding{"Gif", [](const QImage& p) { return Converted(p, {"gif:-"}); }, true},
        Encoding{"Ppm", [](const QImage& p) { return Encoded(p, "PPM"); }, true},
        Encoding{"Xpm", [](const QImage& p) { return Encoded(p, "XPM"); }, true},
        Encoding{"Ico", [](const QImage& p) { return Converted(p, {"ico:-"}); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
