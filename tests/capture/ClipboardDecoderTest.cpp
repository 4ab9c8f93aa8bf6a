#include "capture/ClipboardDecoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstring>
#include <functional>
#include <vector>

#include "clipboard/PeerPicture.h"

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
        Refused{"BmpCutShort",
                [] {
                  const QByteArray whole = Encoded(Pattern(101, 37), "BMP");
                  return whole.left(whole.size() - 1);
                }}),
    [](const testing::TestParamInfo<Refused>& info) { return info.param.name; });

class WholePicture : public testing::TestWithParam<const char*> {};

TEST_P(WholePicture, DecodesPixelForPixel) {
  const QImage original = Pattern(101, 37);
  const QImage decoded = DecodeClipboardPicture(Encoded(original, GetParam()));
  ASSERT_FALSE(decoded.isNull());
  EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), original);
}

INSTANTIATE_TEST_SUITE_P(, WholePicture, testing::Values("PNG", "BMP"));

TEST(PictureFingerprint, FollowsThePixelsAndNotTheRowPadding) {
  const QImage picture = Pattern(5, 3).convertToFormat(QImage::Format_RGB888);
  // The same pixels in rows padded with other bytes.
  std::vector<uchar> rows(static_cast<size_t>(24) * 3, 0xAB);
  for (int y = 0; y < 3; ++y)
    std::memcpy(rows.data() + y * 24, picture.constScanLine(y), 15);
  const QImage padded(rows.data(), 5, 3, 24, QImage::Format_RGB888);
  EXPECT_EQ(PictureFingerprint(padded), PictureFingerprint(picture));

  QImage changed = picture.copy();
  changed.setPixel(4, 2, qRgb(1, 2, 3));
  EXPECT_NE(PictureFingerprint(changed), PictureFingerprint(picture));
  EXPECT_NE(PictureFingerprint(picture.convertToFormat(QImage::Format_RGB32)),
            PictureFingerprint(picture))
      << "another format is another picture to save";
  EXPECT_NE(PictureFingerprint(Pattern(3, 5)), PictureFingerprint(Pattern(5, 3)));
}

}  // namespace
