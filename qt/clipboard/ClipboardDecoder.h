#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>

// The largest picture taken from the clipboard: another program decides what it offers there, and
// a picture beyond these bounds is refused before any of it is decoded.
inline constexpr int kMaxClipboardSide = 32768;
inline constexpr std::int64_t kMaxClipboardPictureBytes = std::int64_t{1} << 30;

// Decodes the bytes of a picture that another program put on the clipboard, in any format of
// which a picture cut short can be told. A null image when they are no picture, a picture larger
// than the bounds, one that does not decode whole (whatever its format: a PNG, JPEG, GIF or BMP
// cut short, a BMP whose header promises more rows than its bytes hold), or one in another
// format.
QImage DecodeClipboardPicture(const QByteArray& bytes);
