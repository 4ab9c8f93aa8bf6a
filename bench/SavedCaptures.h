#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "bench/DesktopPicture.h"
#include "bench/PairedTiming.h"
#include "bench/PhotoPicture.h"
#include "core/base/Clock.h"
#include "core/control/ImageWriter.h"
#include "core/image/BmpWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/FileNaming.h"
#include "core/image/JpegWriter.h"
#include "core/image/PngWriter.h"
#include "qt/app/PlatformLoader.h"
#include "qt/windows/CaptureAssembly.h"

// The formats a capture is saved in, JPEG at the program's default quality.
enum class Format { Jpeg, Bmp, Png };
constexpr int kQuality = 75;

// The format's name in the benchmarks' names and its files' extension.
inline const char* Name(Format format) {
  return format == Format::Jpeg ? "jpeg" : format == Format::Png ? "png" : "bmp";
}
inline const char* Extension(Format format) {
  return format == Format::Jpeg ? ".jpg" : format == Format::Png ? ".png" : ".bmp";
}

// The picture into a file as the program writes it, from its rows wherever they lie.
inline int Write(FileImageWriter& writer, Format format, const CapturedImage& image,
                 const std::string& path) {
  switch (format) {
    case Format::Jpeg:
      return writer.WriteJpeg(image, kQuality, path.c_str(), OutputName::Chosen);
    case Format::Png:
      return writer.WritePng(image, path.c_str(), OutputName::Chosen);
    case Format::Bmp:
      break;
  }
  return writer.WriteBmp(image, path.c_str(), OutputName::Chosen);
}

// The engine's capture of the whole desktop, as the program makes it.
inline void CaptureTheDesktop(benchmark::State& state, CaptureEngine& engine,
                              CapturedImage& image) {
  if (engine.CaptureToImage(image, CaptureTarget::Desktop, 0, "") != 1)
    state.SkipWithError("CaptureToImage failed");
}

// Two pictures filled by turns. The engine keeps a still screen's last picture only for the
// picture it went into, and the pairs time whole captures, as a screen that changes takes them.
class PicturesByTurns {
 public:
  CapturedImage& Next() { return pictures_[turn_ ^= 1]; }

 private:
  CapturedImage pictures_[2];
  int turn_ = 0;
};

// The engine's capture of the desktop, timed by turns against a bare way to the same pixels,
// which says whether it got them.
template <typename Bare>
void PairCaptureWith(benchmark::State& state, CaptureEngine& engine, Bare bare) {
  PicturesByTurns pictures;
  Paired(
      state,
      [&] {
        CaptureTheDesktop(state, engine, pictures.Next());
        benchmark::ClobberMemory();
      },
      [&] {
        if (!bare()) state.SkipWithError("the bare way failed");
        benchmark::ClobberMemory();
      });
}

// The engine's capture and the writer into ours, the whole of a capture in our process, timed by
// turns against the floor, which says whether it saved.
template <typename Floor>
void PairSaveWith(benchmark::State& state, CaptureEngine& engine, Format format,
                  const std::string& ours, Floor floor) {
  PicturesByTurns pictures;
  FileImageWriter writer;
  Paired(
      state,
      [&] {
        CapturedImage& image = pictures.Next();
        CaptureTheDesktop(state, engine, image);
        if (Write(writer, format, image, ours) != 1) state.SkipWithError("the writer failed");
      },
      [&] {
        if (!floor()) state.SkipWithError("the floor failed");
      });
}

// A benchmark of a capture and save, once for each format, timed by the pairs themselves.
template <typename Run>
void RegisterForEachFormat(const char* name, Run run, double minSeconds,
                           std::initializer_list<Format> formats = {Format::Jpeg, Format::Bmp}) {
  for (const Format format : formats)
    benchmark::RegisterBenchmark((std::string(name) + "/" + Name(format)).c_str(), run, format)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(minSeconds);
}

// One capture of the desktop into path, as JPEG or BMP by its name, in a process of its own: the
// picture of the screen that the other programs' files are held against.
inline int CaptureDesktopOnce(const char* path) {
  const SteadyClock clock;
  CaptureAssembly capture(LoadPlatformDevices(), clock, false);
  CaptureEngine& engine = capture.Engine();
  CapturedImage image;
  if (engine.CaptureToImage(image, CaptureTarget::Desktop, 0, "") != 1) return 1;
  FileImageWriter writer;
  switch (FormatForPath(path)) {
    case OutputFormat::Jpeg:
      return Write(writer, Format::Jpeg, image, path) == 1 ? 0 : 1;
    case OutputFormat::Bmp:
      return Write(writer, Format::Bmp, image, path) == 1 ? 0 : 1;
    case OutputFormat::Png:
      return Write(writer, Format::Png, image, path) == 1 ? 0 : 1;
    default:
      return 1;
  }
}

// --write-photo W H PATH, --write-desktop W H PATH: the photo-like or the desktop-like picture
// as a 24-bit BMP file, for the screen to show; nothing for other arguments.
inline std::optional<int> WritePhotoIfAsked(int argc, char** argv) {
  if (argc != 5) return std::nullopt;
  const bool photo = std::strcmp(argv[1], "--write-photo") == 0;
  if (!photo && std::strcmp(argv[1], "--write-desktop") != 0) return std::nullopt;
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  CapturedImage picture =
      photo ? MakePhoto(width, height, 24) : DesktopPicture(width, height).Make();
  return WriteBmpFile(&picture.header(), picture.pixels(), argv[4]) == 1 ? 0 : 1;
}
