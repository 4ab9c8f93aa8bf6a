// Speed of the picture writers against what they cannot beat: a memcpy of the same pixels, the
// library's bare compression of ready RGB rows, one write of the same number of bytes. Each pair
// is timed by turns in the same run.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDir.h"
#include "bench/PairedTiming.h"
#include "bench/PhotoPicture.h"
#include "core/base/HeapPolicy.h"
#include "core/base/UniqueFd.h"
#include "core/base/UniqueFile.h"
#include "core/image/BmpWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/JpegWriter.h"
#include "core/image/RgbConversion.h"

namespace {

// The benchmarks' arguments: width, height, bits per pixel.
void SizesAt(benchmark::internal::Benchmark* b, std::initializer_list<int> depths) {
  for (int bits : depths)
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
      b->Args({w, h, bits});
  b->ArgNames({"w", "h", "bits"});
  b->Unit(benchmark::kMillisecond);
  b->UseManualTime();
}

void Sizes(benchmark::internal::Benchmark* b) {
  SizesAt(b, {32, 16});
}

// The JPEG writer widens the rows of 16-bit pictures only.
void SixteenBitSizes(benchmark::internal::Benchmark* b) {
  SizesAt(b, {16});
}

struct Rows {
  explicit Rows(int width, int height)
      : bytes(static_cast<size_t>(width) * 3 * height, 1), pointers(height) {
    for (int i = 0; i < height; ++i)
      pointers[i] = bytes.data() + static_cast<size_t>(i) * width * 3;
  }
  std::vector<uint8_t> bytes;
  std::vector<uint8_t*> pointers;
};

// ConvertRowsToRgb against a memcpy of the same source bytes.
void BM_ConvertRowsToRgb(benchmark::State& state) {
  int w = state.range(0), h = state.range(1);
  CapturedImage image = MakePhoto(w, h, state.range(2));
  Rows rows(w, h);
  std::vector<uint8_t> copy(image.header().biSizeImage, 1);
  Paired(
      state,
      [&] {
        ConvertRowsToRgb(&image.header(), image.pixels(), w * 3, rows.pointers.data());
        benchmark::ClobberMemory();
      },
      [&] {
        std::memcpy(copy.data(), image.pixels(), copy.size());
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_ConvertRowsToRgb)->Apply(SixteenBitSizes);

// The floor for the JPEG writer: the library alone, given RGB rows ready in memory, writing to a
// standard I/O stream on a file in the same folder, with the same parameters.
void CompressBare(const Rows& rows, int width, int height, const char* path) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  UniqueFile file(std::fopen(path, "wb"));
  jpeg_stdio_dest(&cinfo, file.get());
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  jpeg_write_scanlines(&cinfo, const_cast<JSAMPARRAY>(rows.pointers.data()), height);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

// WriteJpegFile at quality 75 against the library's bare compression of the same rows.
void BM_WriteJpegFile(benchmark::State& state) {
  int w = state.range(0), h = state.range(1);
  CapturedImage image = MakePhoto(w, h, state.range(2));
  Rows rows(w, h);
  ConvertRowsToRgb(&image.header(), image.pixels(), w * 3, rows.pointers.data());
  std::string ours = Dir().File("ours.jpg");
  std::string bare = Dir().File("bare.jpg");
  Paired(
      state,
      [&] {
        if (WriteJpegFile(&image.header(), image.pixels(), 75, ours.c_str()) != 1)
          state.SkipWithError("WriteJpegFile failed");
      },
      [&] { CompressBare(rows, w, h, bare.c_str()); });
  state.counters["file_KiB"] = std::filesystem::file_size(ours) / 1024.0;
}
// Long enough for dozens of pairs even at 4K, where one pair takes a fifth of a second.
BENCHMARK(BM_WriteJpegFile)->Apply(Sizes)->MinTime(2);

// WriteBmpFile against the same number of bytes in one write to a new or emptied file.
void BM_WriteBmpFile(benchmark::State& state) {
  CapturedImage image = MakePhoto(state.range(0), state.range(1), state.range(2));
  std::string ours = Dir().File("ours.bmp");
  std::string floor = Dir().File("one-write.bmp");
  std::vector<uint8_t> bytes(54 + image.header().biSizeImage, 1);
  Paired(
      state,
      [&] {
        if (WriteBmpFile(&image.header(), image.pixels(), ours.c_str()) != 1)
          state.SkipWithError("WriteBmpFile failed");
      },
      [&] {
        UniqueFd fd(::open(floor.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (::write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
          state.SkipWithError("write failed");
        fd.Close();
      });
}
BENCHMARK(BM_WriteBmpFile)->Apply(Sizes);

// Peak resident memory of one JPEG write beyond the picture, in a process of its own so that no
// earlier allocation lends it pages: the kernel's high-water mark, reset just before the call.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

int MeasurePeakMemory(int w, int h, int bits, bool bare) {
  CapturedImage image = MakePhoto(w, h, bits);
  std::unique_ptr<Rows> rows;
  if (bare) {
    rows = std::make_unique<Rows>(w, h);
    ConvertRowsToRgb(&image.header(), image.pixels(), w * 3, rows->pointers.data());
  }
  std::string path = Dir().File("peak.jpg");
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // resets the high-water mark to the present size
    if (!clear.flush()) return 1;
  }
  long before = StatusKiB("VmRSS:");
  if (bare)
    CompressBare(*rows, w, h, path.c_str());
  else if (WriteJpegFile(&image.header(), image.pixels(), 75, path.c_str()) != 1)
    return 1;
  std::printf("%ld\n", StatusKiB("VmHWM:") - before);
  return 0;
}

// The benchmarks' pictures as BMP files for cjpeg, which reads 24 and 32 bits only: a 16-bit
// picture goes as its 24-bit counterpart.
int WriteCjpegInputs(const std::string& folder) {
  for (int bits : {32, 16})
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
      CapturedImage image = MakePhoto(w, h, bits == 16 ? 24 : bits);
      std::string path = folder + "/" + std::to_string(w) + "x" + std::to_string(h) + "x" +
                         std::to_string(bits) + ".bmp";
      if (WriteBmpFile(&image.header(), image.pixels(), path.c_str()) != 1) return 1;
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  KeepLargeBlocksInTheHeap();  // as the program does
  if (argc == 3 && std::strcmp(argv[1], "--write-cjpeg-inputs") == 0)
    return WriteCjpegInputs(argv[2]);
  // --peak-memory W H BITS [bare]: KiB beyond the picture at the peak of one write.
  if (argc >= 5 && std::strcmp(argv[1], "--peak-memory") == 0)
    return MeasurePeakMemory(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                             argc == 6 && std::strcmp(argv[5], "bare") == 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
