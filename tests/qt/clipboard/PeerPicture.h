#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// The peer's pictures: the shade tells them apart, every pixel different from its neighbours.
inline QImage PeerPicture(int width, int height, int shade) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb(shade & 0xff, (x * 11 + shade) & 0xff, (y * 13) & 0xff));
  return picture;
}

// The shade that a picture of the peer was made with.
inline int ShadeOf(const QImage& picture) {
  return qRed(picture.pixel(0, 0));
}

// A picture as a file of the given format would hold it.
inline QByteArray Encoded(const QImage& picture, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format);
  return bytes;
}
