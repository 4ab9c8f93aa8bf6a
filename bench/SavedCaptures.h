#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "bench/PairedTiming.h"
#include "bench/PhotoPicture.h"
#include "core/base/Clock.h"
#include "core/image/BmpWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/FileNaming.h"
#include "core/image/JpegWriter.h"
#include "qt/app/PlatformLoader.h"
#include "qt/windows/CaptureAssembly.h"

// The two formats a capture is saved in, JPEG at the program's default quality.
enum class Format { Jpeg, Bmp };
constexpr int kQuality = 75;

inline int Write(Format format, const CapturedImage& image, const std::string& path) {
  return format == Format::Jpeg
             ? WriteJpegFile(&image.header(), image.pixels(), kQuality, path.c_str())
             : WriteBmpFile(&image.header(), image.pixels(), path.c_str());
}

// The engine's capture of the whole desktop, as the program makes it.
inline void CaptureTheDesktop(benchmark::State& state, CaptureEngine& engine,
                              CapturedImage& image) {
  if (engine.CaptureToImage(image, CaptureTarget::Desktop, 0, "") != 1)
    state.SkipWithError("CaptureToImage failed");
}

// The engine's capture of the desktop, timed by turns against a bare way to the same pixels,
// which says whether it got them.
template <typename Bare>
void PairCaptureWith(benchmark::State& state, CaptureEngine& engine, Bare bare) {
  CapturedImage image;
  Paired(
      state,
      [&] {
        CaptureTheDesktop(state, engine, image);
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
  CapturedImage image;
  Paired(
      state,
      [&] {
        CaptureTheDesktop(state, engine, image);
        if (Write(format, image, ours) != 1) state.SkipWithError("the writer failed");
      },
      [&] {
        if (!floor()) state.SkipWithError("the floor failed");
      });
}

// A benchmark of a capture and save, once for each format, timed by the pairs themselves.
template <typename Run>
void RegisterForEachFormat(const char* name, Run run, double minSeconds) {
  for (const auto& [suffix, format] : {std::pair("jpeg", Format::Jpeg), {"bmp", Format::Bmp}})
    benchmark::RegisterBenchmark((std::string(name) + "/" + suffix).c_str(), run, format)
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
  switch (FormatForPath(path)) {
    case OutputFormat::Jpeg:
      return Write(Format::Jpeg, image, path) == 1 ? 0 : 1;
    case OutputFormat::Bmp:
      return Write(Format::Bmp, image, path) == 1 ? 0 : 1;
    default:
      return 1;
  }
}

// --write-photo W H PATH: the photo-like picture as a 24-bit BMP file, for the screen to show;
// nothing for other arguments.
inline std::optional<int> WritePhotoIfAsked(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[1], "--write-photo") != 0) return std::nullopt;
  CapturedImage photo = MakePhoto(std::atoi(argv[2]), std::atoi(argv[3]), 24);
  return WriteBmpFile(&photo.header(), photo.pixels(), argv[4]) == 1 ? 0 : 1;
}
