// The real stream against a stand-in producer of GPU buffers on the test desktop's media server,
// as this machine has no GPU. The producer is $GLIMMERBOX_GPU_PRODUCER; what it agreed to hand
// out it says itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/UniqueFd.h"
#include "devices/portal/PipeWireStreams.h"
#include "support/TestPattern.h"

namespace {

using Clock = std::chrono::steady_clock;
// Linking and the first frame, or the refusal, take some tens of milliseconds here.
constexpr std::chrono::seconds kLimit(3);

// A program this test started, its output read, ended by its own pid.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> arguments) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    output_ = UniqueFd(out[0]);
    UniqueFd write(out[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write.get(), STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  // The next line it prints, if one comes by the deadline.
  std::optional<std::string> NextLine(Clock::time_point deadline) {
    size_t end;
    while ((end = pending_.find('\n')) == std::string::npos)
      if (!ReadMore(deadline)) return std::nullopt;
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
  }

 private:
  bool ReadMore(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{output_.get(), POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) != 1) return false;
    char bytes[4096];
    const ssize_t got = read(output_.get(), bytes, sizeof bytes);
    if (got <= 0) return false;
    pending_.append(bytes, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  UniqueFd output_;
  std::string pending_;
};

// The media server's objects as it reports them to anyone, a batch of those changed at a time.
class ServerMonitor {
 public:
  // Once the first batch, of all there are, has come.
  ServerMonitor() : dump_({"pw-dump", "--monitor"}) { Next(Clock::now() + kLimit); }

  // The next batch, or none if none comes by the deadline.
  QJsonArray Next(Clock::time_point deadline) {
    std::string batch;
    while (const std::optional<std::string> line = dump_.NextLine(deadline)) {
      batch += *line + '\n';
      if (*line == "]") return QJsonDocument::fromJson(QByteArray::fromStdString(batch)).array();
    }
    return {};
  }

  // "error WHY" once a link out of node has failed, or "" if none has by the deadline. The
  // session manager soon removes such a link, so that a single look could miss it.
  std::string LinkErrorFrom(uint32_t node, Clock::time_point deadline) {
    while (Clock::now() < deadline)
      for (const QJsonValue& object : Next(deadline)) {
        const QJsonObject info = object["info"].toObject();
        if (object["type"].toString().endsWith("Link") &&
            info["output-node-id"].toInt() == static_cast<int>(node) &&
            !info["error"].toString().isEmpty())
          return (info["state"].toString() + " " + info["error"].toString()).toStdString();
      }
    return "";
  }

 private:
  ChildProcess dump_;
};

// A descriptor on the desktop's media server, as the desktop's service hands one out.
UniqueFd ServerConnection() {
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/pipewire-0";
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return UniqueFd();
  return fd;
}

// The producer's picture in a frame, byte by byte: bytes says which channel each byte of a pixel
// is, 'x' none.
void ExpectPattern(const StreamFrame& frame, const char* bytes) {
  ASSERT_EQ(frame.width, TestPattern::kWidth);
  ASSERT_EQ(frame.height, TestPattern::kHeight);
  int wrong = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const uint8_t* pixel = frame.rows + static_cast<size_t>(y) * frame.bytesPerLine + x * 4;
      const TestPattern want = TestPattern::At(x, y);
      for (int i = 0; i < 4; ++i) {
        const char channel = bytes[i];
        const int expected = channel == 'r'   ? want.red
                             : channel == 'g' ? want.green
                             : channel == 'b' ? want.blue
                                              : pixel[i];
        if (pixel[i] != expected && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " byte " << i << ": " << int{pixel[i]}
                        << ", not " << expected;
      }
    }
  EXPECT_EQ(wrong, 0);
}

// Until the stream has a frame or has failed, or the limit.
void AwaitOutcome(const PipeWireStreams& streams) {
  const Clock::time_point deadline = Clock::now() + kLimit;
  while (!streams.HaveFrames() && !streams.Failed() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

struct Case {
  const char* name;
  const char* offer;   // what the producer offers
  const char* layout;  // its pixels' layout
  StreamLayout expected;
  const char* bytes;   // which channel each byte of a pixel is, 'x' none
  const char* memory;  // what it hands out, as it says; null where no format is agreed
};

class GpuBuffersTest : public testing::TestWithParam<Case> {};

TEST_P(GpuBuffersTest, FrameAsProducedOrNone) {
  const Case& c = GetParam();
  const char* path = std::getenv("GLIMMERBOX_GPU_PRODUCER");
  ASSERT_NE(path, nullptr);
  ChildProcess producer({path, c.offer, c.layout});
  const std::string ready = producer.NextLine(Clock::now() + kLimit).value_or("");
  ASSERT_TRUE(ready.starts_with("node ")) << "the producer said: " << ready;
  const uint32_t node = static_cast<uint32_t>(std::stoul(ready.substr(5)));
  UniqueFd remote = ServerConnection();
  ASSERT_TRUE(remote.valid());

  if (c.memory == nullptr) {
    ServerMonitor monitor;  // from before the stream, whose link fails at once
    PipeWireStreams streams(std::move(remote), {node});
    EXPECT_EQ(monitor.LinkErrorFrom(node, Clock::now() + kLimit), "error no more input formats");
    AwaitOutcome(streams);
    EXPECT_TRUE(streams.Failed()) << "not failed in " << kLimit.count() << " s";
    EXPECT_FALSE(streams.HaveFrames());
    EXPECT_FALSE(streams.HoldLatest(0).has_value());
    EXPECT_EQ(producer.NextLine(Clock::now()), std::nullopt) << "a format was agreed after all";
    return;
  }
  PipeWireStreams streams(std::move(remote), {node});
  AwaitOutcome(streams);
  ASSERT_TRUE(streams.HaveFrames()) << "no frame in " << kLimit.count() << " s";
  EXPECT_FALSE(streams.Failed());
  EXPECT_EQ(producer.NextLine(Clock::now() + kLimit), std::string("memory ") + c.memory);

  const std::optional<StreamFrame> held = streams.HoldLatest(0);
  ASSERT_TRUE(held.has_value());
  ASSERT_EQ(held->layout, c.expected);
  ExpectPattern(*held, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Offers, GpuBuffersTest,
    testing::Values(
        Case{"LinearGpuBuffersRGBA", "linear", "RGBA", StreamLayout::RGBA, "rgbx", "gpu"},
        Case{"LinearGpuBuffersxBGR", "linear", "xBGR", StreamLayout::xBGR, "xbgr", "gpu"},
        Case{"TiledGpuBuffersOnly", "tiled", "RGBA", StreamLayout::RGBA, "rgbx", nullptr},
        // The linear layout agreed though the producer would rather have its tiled one.
        Case{"LinearAfterTiled", "tiled-first", "xRGB", StreamLayout::xRGB, "xrgb", "gpu"},
        // The modifier left open by the link, and settled by the producer in a second round.
        Case{"LinearSettledAfterLink", "open", "RGBx", StreamLayout::RGBx, "rgbx", "gpu"},
        Case{"SharedMemory", "shared", "ARGB", StreamLayout::ARGB, "xrgb", "shared"},
        // A producer that would rather hand out GPU buffers still hands out shared memory.
        Case{"SharedMemoryBeforeGpuBuffers", "both", "BGRA", StreamLayout::BGRA, "bgrx", "shared"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A frame held stays the reader's: the producer goes on sending frames into the other buffers,
// and the one held keeps its bytes, even once its producer has gone and the stream has removed
// its buffers.
class HeldFrameTest : public testing::TestWithParam<Case> {};

TEST_P(HeldFrameTest, StaysWhileFramesComeAndAfterTheProducerEnds) {
  const Case& c = GetParam();
  const char* path = std::getenv("GLIMMERBOX_GPU_PRODUCER");
  ASSERT_NE(path, nullptr);
  std::optional<ChildProcess> producer(std::in_place,
                                       std::vector<std::string>{path, c.offer, c.layout});
  const std::string ready = producer->NextLine(Clock::now() + kLimit).value_or("");
  ASSERT_TRUE(ready.starts_with("node ")) << "the producer said: " << ready;
  PipeWireStreams streams(ServerConnection(), {static_cast<uint32_t>(std::stoul(ready.substr(5)))});
  AwaitOutcome(streams);
  ASSERT_TRUE(streams.HaveFrames()) << "no frame in " << kLimit.count() << " s";

  // A frame every 20 ms, each into a buffer not held: held after held, a newer one comes, and
  // the one held keeps its number (in the first pixel's byte of no colour) meanwhile.
  const auto number = [&](const StreamFrame& frame) {
    return frame.rows[std::string_view(c.bytes).find('x')];
  };
  std::optional<StreamFrame> held = streams.HoldLatest(0);
  ASSERT_TRUE(held.has_value());
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const uint8_t first = number(*held);
    EXPECT_TRUE(streams.HeldIsLatest(0));
    const Clock::time_point deadline = Clock::now() + kLimit;
    while (streams.HeldIsLatest(0) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(streams.HeldIsLatest(0)) << "no new frame while one was held";
    // Long enough for every buffer not held to be drawn into again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(number(*held), first) << "the frame held was drawn over";
    const std::optional<StreamFrame> newer = streams.HoldLatest(0);
    ASSERT_TRUE(newer.has_value());
    EXPECT_NE(number(*newer), first);
    held = newer;
  }
  ExpectPattern(*held, c.bytes);

  // Its end takes the stream's buffers away, the one held among them.
  producer.reset();
  const Clock::time_point deadline = Clock::now() + kLimit;
  while (streams.HeldIsLatest(0) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(streams.HeldIsLatest(0));
  ExpectPattern(*held, c.bytes);
  streams.Release(0);
}

INSTANTIATE_TEST_SUITE_P(
    Memories, HeldFrameTest,
    testing::Values(Case{"GpuBuffers", "linear", "BGRx", StreamLayout::BGRx, "bgrx", "gpu"},
                    Case{"SharedMemory", "shared", "BGRx", StreamLayout::BGRx, "bgrx", "shared"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
