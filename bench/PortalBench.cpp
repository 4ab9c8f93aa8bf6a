// Speed of capturing the screen of a Wayland desktop through its screen-sharing service, each
// against what it cannot beat, timed by turns in the same run: the engine's desktop capture
// against a bare copy of the stream's latest frame; a whole capture and save against the bare
// save, the library's compression or the file's rows straight from the frame as it lies in the
// stream's buffer. With --idle it is what the open stream costs while the screen is still.

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/BareSaves.h"
#include "bench/BenchDir.h"
#include "bench/PairedTiming.h"
#include "bench/SavedCaptures.h"
#include "core/base/HeapPolicy.h"
#include "core/base/UniqueFd.h"
#include "core/image/BitmapInfoHeader.h"
#include "core/image/CapturedImage.h"
#include "devices/portal/EventWait.h"
#include "devices/portal/PipeWireStreams.h"
#include "qt/app/PlatformLoader.h"
#include "qt/windows/CaptureAssembly.h"

namespace {

constexpr std::chrono::milliseconds kFirstFrameLimit(5000);

// The media server's socket, which this process may reach as the desktop's own user does.
UniqueFd ConnectToMediaServer() {
  const char* folder = std::getenv("PIPEWIRE_RUNTIME_DIR");
  if (folder == nullptr) folder = std::getenv("XDG_RUNTIME_DIR");
  if (folder == nullptr) return UniqueFd();
  const char* name = std::getenv("PIPEWIRE_REMOTE");
  const std::string path = std::string(folder) + "/" + (name != nullptr ? name : "pipewire-0");
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return UniqueFd();
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid() ||
      ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return UniqueFd();
  return fd;
}

// The screen sources the media server holds; the screen-sharing service makes one for each
// monitor it shares.
std::vector<uint32_t> ScreenSources() {
  struct Search {
    pw_main_loop* loop = nullptr;
    int sync = 0;
    std::vector<uint32_t> nodes;
  } search;
  pw_init(nullptr, nullptr);
  search.loop = pw_main_loop_new(nullptr);
  pw_context* context = pw_context_new(pw_main_loop_get_loop(search.loop), nullptr, 0);
  pw_core* core = context != nullptr ? pw_context_connect(context, nullptr, 0) : nullptr;
  if (core != nullptr) {
    pw_registry* registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    static const pw_registry_events kRegistryEvents = [] {
      pw_registry_events events{};
      events.version = PW_VERSION_REGISTRY_EVENTS;
      events.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                         const spa_dict* props) {
        const char* kind = props != nullptr ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr;
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0 && kind != nullptr &&
            std::strcmp(kind, "Video/Source") == 0)
          static_cast<Search*>(data)->nodes.push_back(id);
      };
      return events;
    }();
    static const pw_core_events kCoreEvents = [] {
      pw_core_events events{};
      events.version = PW_VERSION_CORE_EVENTS;
      // The answer to the sync comes after every object the server had announced.
      events.done = [](void* data, uint32_t id, int seq) {
        auto* search = static_cast<Search*>(data);
        if (id == PW_ID_CORE && seq == search->sync) pw_main_loop_quit(search->loop);
      };
      events.error = [](void* data, uint32_t, int, int, const char*) {
        pw_main_loop_quit(static_cast<Search*>(data)->loop);
      };
      return events;
    }();
    spa_hook registryListener{}, coreListener{};
    pw_registry_add_listener(registry, &registryListener, &kRegistryEvents, &search);
    pw_core_add_listener(core, &coreListener, &kCoreEvents, &search);
    search.sync = pw_core_sync(core, PW_ID_CORE, 0);
    pw_main_loop_run(search.loop);
    spa_hook_remove(&registryListener);
    spa_hook_remove(&coreListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    pw_core_disconnect(core);
  }
  if (context != nullptr) pw_context_destroy(context);
  pw_main_loop_destroy(search.loop);
  pw_deinit();
  return search.nodes;
}

// The least a program can do to read the screen here: the stream the service made for the
// engine's session, taken on a connection of its own to the media server, its latest frame held
// and read as it lies in the stream's buffer.
class BareStream {
 public:
  // Made after the engine's first capture, which has the service share the screen.
  BareStream() {
    const std::vector<uint32_t> nodes = ScreenSources();
    sources_ = nodes.size();
    if (sources_ != 1) return;  // which one the engine reads would be a guess
    UniqueFd remote = ConnectToMediaServer();
    if (!remote.valid()) return;
    streams_ = std::make_unique<PipeWireStreams>(std::move(remote), nodes);
    WaitWithEvents([&] { return streams_->HaveFrames() || streams_->Failed(); }, kFirstFrameLimit);
    const std::optional<StreamFrame> frame = streams_->HoldLatest(0);
    if (frame && (frame->layout == StreamLayout::BGRx || frame->layout == StreamLayout::BGRA)) {
      width_ = frame->width;
      height_ = frame->height;
    }
    if (width_ > 0 && image_.Prepare(width_, height_, 32) != 1) width_ = 0;
  }

  // A stream of four-byte pixels in the writers' order, with a frame.
  bool valid() const { return width_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t sources() const { return sources_; }

  // The latest frame, held until the next call; null when the stream has none or changed its
  // size.
  const StreamFrame* Latest() {
    frame_ = streams_->HoldLatest(0);
    if (!frame_ || frame_->width != width_ || frame_->height != height_) return nullptr;
    return &*frame_;
  }

  // The latest frame read as it lies, as the floors read it.
  BareRows Rows() {
    const StreamFrame* frame = Latest();
    return frame != nullptr ? BareRows{frame->rows, static_cast<size_t>(frame->bytesPerLine)}
                            : BareRows{};
  }

  // The latest frame's rows, bottom-up; null when the stream has none or changed its size.
  const CapturedImage* Copy() {
    const StreamFrame* frame = Latest();
    if (frame == nullptr) return nullptr;
    const size_t line = static_cast<size_t>(width_) * 4;
    uint8_t* out = image_.pixels();
    for (int y = 0; y < height_; ++y)
      std::memcpy(out + static_cast<size_t>(height_ - 1 - y) * line,
                  frame->rows + static_cast<size_t>(y) * frame->bytesPerLine, line);
    return &image_;
  }

 private:
  std::unique_ptr<PipeWireStreams> streams_;
  std::optional<StreamFrame> frame_;
  CapturedImage image_;
  size_t sources_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// The same colours in both pictures, the fourth byte of a pixel aside.
bool SamePixels(const CapturedImage& a, const CapturedImage& b) {
  if (a.header().biWidth != b.header().biWidth || a.header().biHeight != b.header().biHeight ||
      a.header().biBitCount != 32 || b.header().biBitCount != 32)
    return false;
  // Each picture's rows wherever they lie: the engine's are held in the stream's buffer.
  const PixelRows rowsA = a.Rows(), rowsB = b.Rows();
  for (int row = 0; row < a.header().biHeight; ++row)
    for (int column = 0; column < a.header().biWidth; ++column) {
      uint32_t x, y;
      std::memcpy(&x, rowsA.Row(row) + 4 * column, 4);
      std::memcpy(&y, rowsB.Row(row) + 4 * column, 4);
      if (((x ^ y) & 0x00ffffffu) != 0) return false;
    }
  return true;
}

// What every benchmark shares: the engine with the device the program would choose, its stream
// open after a first capture, the bare stream beside it and the folder for the files. Made in
// Run, inside the application's lifetime as widgets must be.
struct Screen {
  Screen() {
    if (engine.CaptureToImage(first, CaptureTarget::Desktop, 0, "") != 1) {
      problem = "the engine's first capture failed";
      return;
    }
    bare.emplace();
    const CapturedImage* copy = bare->valid() ? bare->Copy() : nullptr;
    if (bare->sources() != 1)
      problem = std::to_string(bare->sources()) + " screen sources on the media server, not one";
    else if (copy == nullptr)
      problem = "no stream of four-byte pixels in blue-green-red order to read beside the engine";
    else if (!SamePixels(first, *copy))
      problem = "the bare stream shows another picture than the engine's";
  }

  const SteadyClock clock;
  CaptureAssembly capture{LoadPlatformDevices(), clock, false};
  CaptureEngine& engine = capture.Engine();
  CapturedImage first;
  std::optional<BareStream> bare;
  BenchDir dir;
  std::string problem;
};

Screen* theScreen = nullptr;

Screen& TheScreen() {
  return *theScreen;
}

bool Ready(benchmark::State& state) {
  if (TheScreen().problem.empty()) return true;
  state.SkipWithError(TheScreen().problem.c_str());
  return false;
}

void Describe(benchmark::State& state) {
  state.counters["w"] = TheScreen().bare->width();
  state.counters["h"] = TheScreen().bare->height();
}

// CaptureToImage of the whole desktop against a bare copy of the latest frame.
void BM_CaptureToImage(benchmark::State& state) {
  if (!Ready(state)) return;
  PairCaptureWith(state, TheScreen().engine, [] { return TheScreen().bare->Copy() != nullptr; });
  Describe(state);
}
BENCHMARK(BM_CaptureToImage)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);

// The engine's capture and the writer, the whole of a capture in our process, against the bare
// save straight from the latest frame with the same settings.
void BM_CaptureAndSave(benchmark::State& state, Format format) {
  if (!Ready(state)) return;
  Screen& screen = TheScreen();
  const std::string ours = screen.dir.File(format == Format::Jpeg ? "ours.jpg" : "ours.bmp");
  const std::string floor = screen.dir.File(format == Format::Jpeg ? "floor.jpg" : "floor.bmp");
  if (format == Format::Jpeg) {
    BareJpegSave bare(*screen.bare, kQuality);
    PairSaveWith(state, screen.engine, format, ours, [&] { return bare.Save(floor); });
  } else {
    BareBmpSave bare(*screen.bare);
    PairSaveWith(state, screen.engine, format, ours, [&] { return bare.Save(floor); });
  }
  Describe(state);
}

// The desktop's service may give a new stream its first frame only at the screen's next change;
// whoever runs this changes the screen until told that every stream has one.
void SayReady() {
  std::fputs("streams ready\n", stderr);
  std::fflush(stderr);
}

void RunEventsFor(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// --idle SECONDS: a first capture, which opens the stream, then the event loop for SECONDS while
// the screen does not change; prints the process's processor time and context switches over
// them, all its threads, and how long a capture right after takes, which an open stream keeps
// short.
int MeasureIdle(double seconds) {
  const SteadyClock clock;
  CaptureAssembly assembly(LoadPlatformDevices(), clock, false);
  CaptureEngine& engine = assembly.Engine();
  CapturedImage image;
  if (engine.CaptureToImage(image, CaptureTarget::Desktop, 0, "") != 1) return 1;
  SayReady();
  // The first frames and the session's last answers come in first.
  RunEventsFor(std::chrono::milliseconds(500));
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  RunEventsFor(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
  getrusage(RUSAGE_SELF, &after);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto captureStart = std::chrono::steady_clock::now();
  if (engine.CaptureToImage(image, CaptureTarget::Desktop, 0, "") != 1) return 1;
  const double capture =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - captureStart).count();
  const double cpu = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                     Seconds(before.ru_stime);
  std::printf("idle_seconds %.3f\nidle_cpu_ms %.3f\nidle_switches %ld\ncapture_after_ms %.3f\n",
              elapsed, 1000 * cpu,
              (after.ru_nvcsw + after.ru_nivcsw) - (before.ru_nvcsw + before.ru_nivcsw),
              1000 * capture);
  return 0;
}

int Run(int argc, char** argv) {
  // For the window to show.
  if (const std::optional<int> written = WritePhotoIfAsked(argc, argv)) return *written;
  // On XWayland, as the program starts.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--capture-once") == 0) return CaptureDesktopOnce(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--idle") == 0) return MeasureIdle(std::atof(argv[2]));
  RegisterForEachFormat("BM_CaptureAndSave", BM_CaptureAndSave, 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Screen screen;
  theScreen = &screen;
  SayReady();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  KeepLargeBlocksInTheHeap();  // as the program does
  return Run(argc, argv);
}
