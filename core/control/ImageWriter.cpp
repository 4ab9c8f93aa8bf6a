/*
 * Writes pictures to files in three formats and notes the last one, so that the same picture can
 * be written again by copying. A fresh write goes through the same steps each time: Tidy clears
 * the folder, the old note is dropped, errno is zeroed, the format's writer runs, and Noted turns
 * errno into the failure text. Calls that take a CapturedImage then hand the result to Remember,
 * whose note WriteAgain needs; calls that take rows or bands leave no note. The writes share
 * replaceBefore_, the moment that decides which pictures a generated name may replace.
 */
#include "core/control/ImageWriter.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/image/BmpWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/JpegWriter.h"
#include "core/image/PngWriter.h"

FileImageWriter::FileImageWriter(std::optional<FileTime> counterSaved, WallClock now)
    : replaceBefore_(counterSaved), now_(std::move(now)) {}

int FileImageWriter::Noted(int written) {
  // errno names the cause only because the callers zero it just before the write; a failure that
  // leaves it 0 gives an empty text, and any result but 0 clears the text of an earlier failure.
  failure_ = written != 0 || errno == 0 ? std::string() : std::string(std::strerror(errno));
  return written;
}

int WriteInFormat(ImageWriter& writer, OutputFormat format, const CapturedImage& image, int quality,
                  const char* path, OutputName name) {
  switch (format) {
    case OutputFormat::Bmp:
      return writer.WriteBmp(image, path, name);
    case OutputFormat::Png:
      return writer.WritePng(image, path, name);
    case OutputFormat::Jpeg:
    case OutputFormat::Refused:  // never asked for: a name of no format is refused before
      break;
  }
  return writer.WriteJpeg(image, quality, path, name);
}

int FileImageWriter::WriteBmp(const CapturedImage& image, const char* path, OutputName name) {
  // The inner call drops the old note before Remember makes the new one, so the order matters. The
  // 0 fills the place of the quality, which WriteAgain compares for JPEG only.
  if (image.HeldInPlace())
    return Remember(WriteBmpRows(image.Rows(), path, name), OutputFormat::Bmp, 0, path, name);
  Tidy(path, name);
  // Dropped before the write, so that a failed one leaves no note of an older picture for
  // WriteAgain to copy.
  last_.reset();
  errno = 0;
  return Remember(Noted(WriteBmpFile(&image.header(), image.pixels(), path, name, replaceBefore_)),
                  OutputFormat::Bmp, 0, path, name);
}

int FileImageWriter::WriteJpeg(const CapturedImage& image, int quality, const char* path,
                               OutputName name) {
  // One strip: the bytes of the block's file.
  if (image.HeldInPlace())
    return Remember(WriteJpegRows(image.Rows(), quality, 1, path, name), OutputFormat::Jpeg,
                    quality, path, name);
  Tidy(path, name);
  last_.reset();
  errno = 0;
  return Remember(
      Noted(WriteJpegFile(&image.header(), image.pixels(), quality, path, name, replaceBefore_)),
      OutputFormat::Jpeg, quality, path, name);
}

int FileImageWriter::WritePng(const CapturedImage& image, const char* path, OutputName name) {
  if (image.HeldInPlace())
    return Remember(WritePngRows(image.Rows(), path, name), OutputFormat::Png, 0, path, name);
  Tidy(path, name);
  last_.reset();
  errno = 0;
  return Remember(Noted(WritePngFile(&image.header(), image.pixels(), path, name, replaceBefore_)),
                  OutputFormat::Png, 0, path, name);
}

int FileImageWriter::WriteBmpRows(const PixelRows& rows, const char* path, OutputName name) {
  Tidy(path, name);
  last_.reset();  // another picture than the one kept
  errno = 0;
  // Without the leading :: the member of the same name would hide the free function, and the call
  // would not compile.
  return Noted(::WriteBmpRows(rows, path, name, replaceBefore_));
}

int FileImageWriter::WritePngRows(const PixelRows& rows, const char* path, OutputName name) {
  Tidy(path, name);
  last_.reset();  // another picture than the one kept
  errno = 0;
  return Noted(WritePngFile(rows, path, name, replaceBefore_));
}

int FileImageWriter::WriteJpegRows(const PixelRows& rows, int quality, int strips, const char* path,
                                   OutputName name) {
  Tidy(path, name);
  last_.reset();  // another picture than the one kept
  errno = 0;
  return Noted(::WriteJpegRows(rows, quality, strips, path, name, replaceBefore_));
}

int FileImageWriter::WriteJpegBands(JpegBandWriter& bands, const char* path, OutputName name) {
  Tidy(path, name);
  last_.reset();  // another picture than the one kept
  errno = 0;
  return Noted(bands.Write(path, name, replaceBefore_));
}

int FileImageWriter::WriteAgain(OutputFormat format, int quality, const char* path,
                                OutputName name) {
  // The quality shapes a JPEG file only.
  if (!last_ || last_->format != format ||
      (format == OutputFormat::Jpeg && last_->quality != quality))
    return kNotCopied;
  Tidy(path, name);
  errno = 0;
  const int copied =
      CopyOutputFile(last_->path.c_str(), last_->name, last_->stamp, path, name, replaceBefore_);
  if (copied == kNotCopied) {
    // The noted file can no longer serve as a source, so the next call returns kNotCopied at once
    // without trying the disk.
    last_.reset();
    return kNotCopied;
  }
  // A copy that succeeds becomes the next source; after kNameTaken or 0 the old note stays, so the
  // picture can still be copied to another path.
  return Remember(Noted(copied), format, quality, path, name);
}

int FileImageWriter::Remember(int written, OutputFormat format, int quality, const char* path,
                              OutputName name) {
  // Stamped just after it took its name: a file that another program puts there in between is
  // told by nothing, and would be copied.
  const std::optional<FileStamp> stamp = written == 1 ? StampOf(path, name) : std::nullopt;
  if (stamp) last_ = WrittenFile{format, quality, path, name, *stamp};
  return written;
}

void FileImageWriter::OnCounterWrapped() {
  replaceBefore_ = now_();
}

void FileImageWriter::Tidy(const char* path, OutputName name) {
  if (path == nullptr) return;
  const std::string_view named(path);
  // Keeps the slash: "/a/b.png" gives "/a/". A bare name gives an empty folder, since npos + 1 is
  // 0.
  const std::string folder(named.substr(0, named.rfind('/') + 1));
  // Just the latest folder is remembered, so writing to A, B and A again tidies A twice. Being
  // unset at first, it also differs from the empty folder of a bare name.
  if (tidiedFolder_ == folder) return;
  RemoveStaleOutputTemporaries(path, name);
  tidiedFolder_ = folder;
}
