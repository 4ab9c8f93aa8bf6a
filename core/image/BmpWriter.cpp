#include "core/image/BmpWriter.h"

#include <array>
#include <string_view>

#include "core/base/LittleEndian.h"
#include "core/image/OutputFile.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kPixelOffset = kFileHeaderSize + sizeof(BitmapInfoHeader);

std::string_view Bytes(const void* data, size_t size) {
  return {static_cast<const char*>(data), size};
}

}  // namespace

int WriteBmpFile(const BitmapInfoHeader* header, const uint8_t* pixels, const char* path,
                 OutputName name, std::optional<FileTime> replaceBefore) {
  if (header == nullptr || path == nullptr || (pixels == nullptr && header->biSizeImage != 0))
    return 0;

  std::array<uint8_t, kFileHeaderSize> fileHeader{};
  fileHeader[0] = 'B';
  fileHeader[1] = 'M';
  WriteLittleEndian(&fileHeader[2], header->biSizeImage + kPixelOffset, 4);  // wraps like the field
  WriteLittleEndian(&fileHeader[10], kPixelOffset, 4);

  OutputFile file(path, name, replaceBefore);
  if (!file.Opened()) return file.Taken() ? kNameTaken : 0;
  bool written = file.Write(Bytes(fileHeader.data(), fileHeader.size())) &&
                 file.Write(Bytes(header, sizeof *header)) &&
                 file.Write(Bytes(pixels, header->biSizeImage));
  // Some file systems report a full disk only when the file is closed.
  bool closed = file.Close();
  return written && closed ? file.Install() : 0;
}
