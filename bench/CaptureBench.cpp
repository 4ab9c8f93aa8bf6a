// Speed of capturing the screen of the X server that DISPLAY names, each against what it cannot
// beat, timed by turns in the same run: the engine's desktop capture against a bare shared-memory
// grab of the same area; a whole capture and save against a bare grab, the library's compression
// straight from the grabbed rows and one write; and the controller's capture against the engine
// and the writer alone. With --floor it is the floor of the continuous-capture benchmark.

// clang-format off
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/BareSaves.h"
#include "bench/BenchDir.h"
#include "bench/PairedTiming.h"
#include "bench/SavedCaptures.h"
#include "bench/StandInPorts.h"
#include "core/base/HeapPolicy.h"
#include "core/base/UniqueFd.h"
#include "core/capture/ScreenDevice.h"
#include "core/control/CaptureController.h"
#include "core/control/FailureReport.h"
#include "core/control/ImageWriter.h"
#include "core/control/PreviewDisplay.h"
#include "core/control/SoundPlayer.h"
#include "core/image/BitmapInfoHeader.h"
#include "core/image/CapturedImage.h"
#include "core/settings/ProfileFile.h"
#include "core/settings/SettingsStore.h"
#include "devices/pulse/PulseSoundPlayer.h"
#include "qt/app/PlatformLoader.h"
#include "qt/pages/CPreviewPage.h"
#include "qt/widgets/CPreviewPane.h"
#include "qt/widgets/QtTimerHost.h"
#include "qt/windows/CaptureAssembly.h"

// After Qt's headers, as in the screen device.
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

// The least a program can do to read the screen: one shared-memory GetImage of the whole root
// window on a connection of its own, into a segment made once.
class BareGrab {
 public:
  BareGrab() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    screen_ = xcb_setup_roots_iterator(setup).data;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
      if (it.data->depth == screen_->root_depth && it.data->bits_per_pixel != 32) return;
    width_ = screen_->width_in_pixels;
    height_ = screen_->height_in_pixels;
    const size_t size = static_cast<size_t>(width_) * height_ * 4;
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return;
    void* address = ::shmat(id, nullptr, 0);
    // Failure is (void*)-1, compared as a number: no pointer is made from an integer.
    if (reinterpret_cast<intptr_t>(address) == -1) {
      ::shmctl(id, IPC_RMID, nullptr);
      return;
    }
    data_ = static_cast<uint8_t*>(address);
    seg_ = xcb_generate_id(connection_);
    xcb_generic_error_t* error =
        xcb_request_check(connection_, xcb_shm_attach_checked(connection_, seg_, id, 0));
    ::shmctl(id, IPC_RMID, nullptr);  // gone with the last detach
    attached_ = error == nullptr;
    std::free(error);
  }
  BareGrab(const BareGrab&) = delete;
  BareGrab& operator=(const BareGrab&) = delete;
  ~BareGrab() {
    if (attached_) xcb_shm_detach(connection_, seg_);
    if (data_ != nullptr) ::shmdt(data_);
    xcb_disconnect(connection_);
  }

  bool valid() const { return attached_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerLine() const { return width_ * 4; }

  // The screen read once, as the floors read it.
  BareRows Rows() { return {Grab(), static_cast<size_t>(bytesPerLine())}; }

  // The screen's rows, top-down, 32 bits a pixel; null when the server refused.
  const uint8_t* Grab() {
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, screen_->root, 0, 0, static_cast<uint16_t>(width_),
                          static_cast<uint16_t>(height_), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
        nullptr);
    if (reply == nullptr) return nullptr;
    std::free(reply);
    return data_;
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  xcb_shm_seg_t seg_ = 0;
  uint8_t* data_ = nullptr;
  bool attached_ = false;
};

// The floor of a PNG capture: the bare grab, its BGRX rows turned into Up-filtered RGB rows in
// one pass, the same library at the writer's level compressing them into a buffer made once,
// behind the signature and the header, and one write of the whole file.
class BarePngSave {
 public:
  static constexpr int kLevel = 2;  // the writer's

  explicit BarePngSave(BareGrab& grab)
      : grab_(grab),
        rowBytes_(static_cast<size_t>(grab.width()) * 3),
        filtered_((rowBytes_ + 1) * static_cast<size_t>(grab.height())),
        compressor_(libdeflate_alloc_compressor(kLevel)),
        file_(kHead + libdeflate_zlib_compress_bound(compressor_, filtered_.size()) + kTail) {}
  BarePngSave(const BarePngSave&) = delete;
  BarePngSave& operator=(const BarePngSave&) = delete;
  ~BarePngSave() { libdeflate_free_compressor(compressor_); }

  bool Save(const std::string& path) {
    const uint8_t* screen = grab_.Grab();
    if (screen == nullptr || compressor_ == nullptr) return false;
    const int w = grab_.width(), h = grab_.height();
    const size_t line = static_cast<size_t>(grab_.bytesPerLine());
    uint8_t* out = filtered_.data();
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = screen + static_cast<size_t>(y) * line;
      const uint8_t* above = y == 0 ? nullptr : row - line;
      *out++ = 2;
      for (int x = 0; x < w; ++x, out += 3) {
        const uint8_t* p = row + 4 * x;
        if (above == nullptr) {
          out[0] = p[2], out[1] = p[1], out[2] = p[0];
        } else {
          const uint8_t* q = above + 4 * x;
          out[0] = static_cast<uint8_t>(p[2] - q[2]);
          out[1] = static_cast<uint8_t>(p[1] - q[1]);
          out[2] = static_cast<uint8_t>(p[0] - q[0]);
        }
      }
    }
    const size_t stream = libdeflate_zlib_compress(compressor_, filtered_.data(), filtered_.size(),
                                                   &file_[kHead], file_.size() - kHead - kTail);
    if (stream == 0) return false;
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::memcpy(file_.data(), kSignature, 8);
    uint8_t header[13] = {};
    Put(header, static_cast<uint32_t>(w));
    Put(header + 4, static_cast<uint32_t>(h));
    header[8] = 8;
    header[9] = 2;
    Chunk(8, "IHDR", header, sizeof header);
    Chunk(33, "IDAT", nullptr, stream);
    Chunk(kHead + stream + 4, "IEND", nullptr, 0);
    return WriteOnce(path, file_.data(), kHead + stream + kTail);
  }

 private:
  // Signature, the header chunk and the head of the data chunk; the data's CRC and the end chunk.
  static constexpr size_t kHead = 8 + 25 + 8;
  static constexpr size_t kTail = 4 + 12;

  static void Put(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24), at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8), at[3] = static_cast<uint8_t>(v);
  }

  // A chunk at `at` whose data of size bytes lies in place behind its type, or is copied there.
  void Chunk(size_t at, const char* type, const uint8_t* data, size_t size) {
    Put(&file_[at], static_cast<uint32_t>(size));
    std::memcpy(&file_[at + 4], type, 4);
    if (data != nullptr) std::memcpy(&file_[at + 8], data, size);
    Put(&file_[at + 8 + size],
        libdeflate_crc32(libdeflate_crc32(0, &file_[at + 4], 4), &file_[at + 8], size));
  }

  BareGrab& grab_;
  size_t rowBytes_;
  std::vector<uint8_t> filtered_;
  libdeflate_compressor* compressor_;
  std::vector<uint8_t> file_;
};

// What every benchmark shares: the engine on the application's screen, the bare grab on a
// connection of its own and the folder for the files. Made in Run, inside the application's
// lifetime as widgets must be.
struct Screen {
  SteadyClock clock;
  CaptureAssembly capture{LoadPlatformDevices(), clock, false};
  CaptureEngine& engine = capture.Engine();
  BareGrab bare;
  BenchDir dir;
};

Screen* theScreen = nullptr;

Screen& TheScreen() {
  return *theScreen;
}

bool Ready(benchmark::State& state) {
  if (TheScreen().bare.valid()) return true;
  state.SkipWithError("no shared-memory grab of a 32-bit screen");
  return false;
}

void Describe(benchmark::State& state) {
  state.counters["w"] = TheScreen().bare.width();
  state.counters["h"] = TheScreen().bare.height();
}

// CaptureToImage of the whole desktop against a bare shared-memory grab of it.
void BM_CaptureToImage(benchmark::State& state) {
  if (!Ready(state)) return;
  PairCaptureWith(state, TheScreen().engine, [] { return TheScreen().bare.Grab() != nullptr; });
  Describe(state);
}
BENCHMARK(BM_CaptureToImage)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);

// The engine's capture and the writer, the whole of a capture in our process, against the
// floor.
void BM_CaptureAndSave(benchmark::State& state, Format format) {
  if (!Ready(state)) return;
  Screen& screen = TheScreen();
  const std::string ours = screen.dir.File((std::string("ours") + Extension(format)).c_str());
  const std::string floor = screen.dir.File((std::string("floor") + Extension(format)).c_str());
  BareJpegSave bareJpeg(screen.bare, kQuality);
  BareBmpSave bareBmp(screen.bare);
  BarePngSave barePng(screen.bare);
  PairSaveWith(state, screen.engine, format, ours, [&] {
    switch (format) {
      case Format::Jpeg:
        return bareJpeg.Save(floor);
      case Format::Png:
        return barePng.Save(floor);
      case Format::Bmp:
        break;
    }
    return bareBmp.Save(floor);
  });
  Describe(state);
}

// The time spent in the calls passed on to a port, added up since the last Take.
class CallTimes {
 public:
  template <typename Call>
  void Time(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double Take() { return std::exchange(seconds_, 0); }

 private:
  double seconds_ = 0;
};

class TimedPreview final : public PreviewDisplay {
 public:
  TimedPreview(PreviewDisplay& preview, CallTimes& times) : preview_(preview), times_(times) {}
  void ClearPreview() override {
    times_.Time([&] { preview_.ClearPreview(); });
  }
  void ShowPreviewImage(const CapturedImage& image) override {
    times_.Time([&] { preview_.ShowPreviewImage(image); });
  }
  void ShowCountdown(int seconds) override {
    times_.Time([&] { preview_.ShowCountdown(seconds); });
  }

 private:
  PreviewDisplay& preview_;
  CallTimes& times_;
};

class TimedSound final : public SoundPlayer {
 public:
  TimedSound(SoundPlayer& sounds, CallTimes& times) : sounds_(sounds), times_(times) {}
  void Play(Sound sound) override {
    times_.Time([&] { sounds_.Play(sound); });
  }

 private:
  SoundPlayer& sounds_;
  CallTimes& times_;
};

// One whole CaptureAndSave of the controller, with the preview drawn into a real pane on the
// screen and the shutter played on the sound server, against the engine and the writer alone.
// Between two pairs the event loop runs, as it does between two captures of the program. The
// counters preview_ms and sound_ms tell how much of the controller's time went to each.
void BM_ControllerCaptureAndSave(benchmark::State& state, Format format) {
  if (!Ready(state)) return;
  Screen& screen = TheScreen();
  CPreviewPage page;
  CPreviewPane pane;
  ShowPreview(page, pane);
  CallTimes previewTimes, soundTimes;
  TimedPreview preview(pane, previewTimes);
  const std::unique_ptr<SoundPlayer> player = CreateSoundPlayer();
  TimedSound sounds(*player, soundTimes);

  FileImageWriter writer;
  KeptMessages messages;
  QtTimerHost timers([](int) {});
  const std::string ours =
      TheScreen().dir.File(format == Format::Jpeg ? "controller.jpg" : "controller.bmp");
  PlainControls controls(ours);
  CapturedImage controllerImage;
  CaptureSettings values = ReadSettings(ProfileFile());
  values.StillCapTarget = static_cast<int32_t>(CaptureTarget::Desktop);
  values.JpegQuality = kQuality;
  UnheardFailures unheard;
  FailureReport failures(unheard);
  CaptureController controller({screen.engine, controllerImage, writer, preview, sounds, messages,
                                timers, controls, controls, failures},
                               values);
  controller.SetIdleButtons();  // takes in the file name

  const std::string floor =
      TheScreen().dir.File(format == Format::Jpeg ? "engine.jpg" : "engine.bmp");
  CapturedImage image;
  std::vector<double> previewSeconds, soundSeconds;
  Paired(
      state,
      [&] {
        if (controller.CaptureAndSave() != 1)
          state.SkipWithError(("CaptureAndSave failed: " + messages.last()).c_str());
        previewSeconds.push_back(previewTimes.Take());
        soundSeconds.push_back(soundTimes.Take());
      },
      [&] {
        CaptureTheDesktop(state, screen.engine, image);
        const int written =
            format == Format::Jpeg
                ? writer.WriteJpeg(image, kQuality, floor.c_str(), OutputName::Chosen)
                : writer.WriteBmp(image, floor.c_str(), OutputName::Chosen);
        if (written != 1) state.SkipWithError("the writer failed");
      },
      [] { QCoreApplication::processEvents(); });
  state.counters["preview_ms"] = 1000 * Median(previewSeconds);
  state.counters["sound_ms"] = 1000 * Median(soundSeconds);
  Describe(state);
}

// --floor jpeg|bmp FOLDER COUNT: the floor of a capture once, then COUNT times, one a second, as
// the program captures in a continuous run; prints the processor time of the process for one of
// the COUNT, in milliseconds.
int RunFloor(const std::string& format, const std::string& folder, int count) {
  BareGrab grab;
  if (!grab.valid() || count < 1) return 1;
  BareJpegSave jpeg(grab, kQuality);
  BareBmpSave bmp(grab);
  const bool isJpeg = format == "jpeg";
  const std::string path = folder + (isJpeg ? "/floor.jpg" : "/floor.bmp");
  const auto save = [&] { return isJpeg ? jpeg.Save(path) : bmp.Save(path); };
  if (!save()) return 1;
  const auto cpu = [] {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  };
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const double start = cpu();
  for (int i = 0; i < count; ++i) {
    ++next.tv_sec;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    if (!save()) return 1;
  }
  std::printf("floor_ms %.3f\n", 1000 * (cpu() - start) / count);
  return 0;
}

int Run(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--floor") == 0)
    return RunFloor(argv[2], argv[3], std::atoi(argv[4]));
  // For the root window.
  if (const std::optional<int> written = WritePhotoIfAsked(argc, argv)) return *written;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  // --capture-once PATH: one capture of the desktop in a process of its own.
  if (argc == 3 && std::strcmp(argv[1], "--capture-once") == 0) return CaptureDesktopOnce(argv[2]);
  RegisterForEachFormat("BM_CaptureAndSave", BM_CaptureAndSave, 2,
                        {Format::Jpeg, Format::Bmp, Format::Png});
  RegisterForEachFormat("BM_ControllerCaptureAndSave", BM_ControllerCaptureAndSave, 3);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Screen screen;
  theScreen = &screen;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  KeepLargeBlocksInTheHeap();  // as the program does
  return Run(argc, argv);
}
