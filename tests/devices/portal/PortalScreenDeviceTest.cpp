#include "devices/portal/PortalScreenDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// A frame whose every pixel says which stream it is from and where: blue the stream, green x,
// red y, in the bytes of its layout; its rows padded past the pixels as a GPU's often are.
struct OwnedFrame {
  std::vector<uint8_t> bytes;
  StreamFrame frame;
};

constexpr int kRowPadding = 16;

OwnedFrame MakeFrame(int stream, int width, int height, StreamLayout layout) {
  // Where blue, green and red lie in each layout the tests use.
  const std::array<int, 3> places = layout == StreamLayout::RGBx   ? std::array{2, 1, 0}
                                    : layout == StreamLayout::xRGB ? std::array{3, 2, 1}
                                                                   : std::array{0, 1, 2};
  OwnedFrame owned;
  const int bytesPerLine = width * 4 + kRowPadding;
  owned.bytes.assign(static_cast<size_t>(bytesPerLine) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &owned.bytes[static_cast<size_t>(y) * bytesPerLine + x * 4];
      p[places[0]] = static_cast<uint8_t>(100 + stream);
      p[places[1]] = static_cast<uint8_t>(x);
      p[places[2]] = static_cast<uint8_t>(y);
    }
  owned.frame = {owned.bytes.data(), width, height, bytesPerLine, layout};
  return owned;
}

// The source pixel a picture pixel shows, or none for black.
struct Source {
  int stream, x, y;
};

std::optional<Source> SourceOf(const ScreenPixels& pixels, int x, int y) {
  const uint8_t* p = pixels.rows + static_cast<size_t>(y) * pixels.bytesPerLine + x * 4;
  if (p[0] == 0 && p[1] == 0 && p[2] == 0) return std::nullopt;
  return Source{p[0] - 100, p[1], p[2]};
}

// What the device was asked and what it is given, shared with the fakes.
struct Desktop {
  std::vector<PixelRect> screens;
  std::vector<ScreenCastStream> hints;
  std::vector<std::pair<int, int>> frameSizes;  // of each stream
  std::vector<StreamLayout> layouts;            // of each stream, BGRx unless told
  // Frames each stream has sent since it opened; a test sends one by counting it up.
  std::vector<int> sent;
  bool streaming = true;  // not paused
  // What the fakes hand out: each stream's frame's bytes, and whether the device holds it.
  std::vector<const std::vector<uint8_t>*> frameBytes;
  std::vector<bool> held;
  bool grants = true;
  std::string refusal = "Start: response 1 (cancelled)";  // when it grants nothing
  bool framesCome = true;
  bool framesAfterRedraw = false;  // a desktop that sends a frame only once the screen changes
  int redraws = 0;
  bool failed = false;
  bool answers = true;  // a media server that runs, not one stopped
  int questions = 0;
  bool ended = false;
  int opened = 0;
  int closed = 0;
  std::vector<bool> embedAsked;
  std::vector<std::string> tokensSent;
  std::vector<std::chrono::milliseconds> waits;
};

class FakeGrants final : public ScreenGrants {
 public:
  explicit FakeGrants(Desktop& desktop) : desktop_(desktop) {}
  std::optional<ScreenCastGrant> Open(bool embedCursor, std::string& restoreToken) override {
    desktop_.embedAsked.push_back(embedCursor);
    desktop_.tokensSent.push_back(restoreToken);
    if (!desktop_.grants) return std::nullopt;
    ++desktop_.opened;
    desktop_.ended = false;
    restoreToken = "token-" + std::to_string(desktop_.opened);
    ScreenCastGrant grant;
    grant.streams = desktop_.hints;
    return grant;
  }
  std::string OpenFailure() const override { return desktop_.refusal; }
  void Close() override { ++desktop_.closed; }
  bool Ended() const override { return desktop_.ended; }

 private:
  Desktop& desktop_;
};

class FakeStreams final : public FrameStreams {
 public:
  explicit FakeStreams(Desktop& desktop) : desktop_(desktop) {
    const size_t count = desktop.frameSizes.size();
    desktop.sent.assign(count, 0);
    desktop.held.assign(count, false);
    desktop.frameBytes.assign(count, nullptr);
    heldFrame_.assign(count, std::nullopt);
    frames_.resize(count);
    for (size_t i = 0; i < count; ++i)
      Remake(i);
  }
  ~FakeStreams() override { desktop_.held.assign(desktop_.held.size(), false); }
  bool Failed() const override { return desktop_.failed; }
  bool HaveFrames() const override { return desktop_.framesCome; }
  std::optional<std::pair<int, int>> LatestSize(size_t index) const override {
    if (!desktop_.framesCome || desktop_.failed || index >= frames_.size()) return std::nullopt;
    return desktop_.frameSizes[index];
  }
  std::optional<StreamFrame> HoldLatest(size_t index) override {
    if (!desktop_.framesCome || desktop_.failed || index >= frames_.size()) return std::nullopt;
    // A frame of another size is a new format's.
    if (std::pair(frames_[index].frame.width, frames_[index].frame.height) !=
        desktop_.frameSizes[index])
      Remake(index);
    heldFrame_[index] = desktop_.sent[index];
    desktop_.held[index] = true;
    return frames_[index].frame;
  }
  void Release(size_t index) override {
    heldFrame_.at(index).reset();
    desktop_.held.at(index) = false;
  }
  bool HeldIsLatest(size_t index) const override {
    return !desktop_.failed && desktop_.streaming && heldFrame_.at(index) == desktop_.sent[index];
  }
  bool AskForAnswer() override {
    ++desktop_.questions;
    return true;
  }
  bool Answered() const override { return desktop_.answers; }

 private:
  void Remake(size_t i) {
    const StreamLayout layout =
        i < desktop_.layouts.size() ? desktop_.layouts[i] : StreamLayout::BGRx;
    frames_[i] = MakeFrame(static_cast<int>(i), desktop_.frameSizes[i].first,
                           desktop_.frameSizes[i].second, layout);
    desktop_.frameBytes[i] = &frames_[i].bytes;
  }

  Desktop& desktop_;
  std::vector<OwnedFrame> frames_;
  std::vector<std::optional<int>> heldFrame_;  // the number of the frame held
};

// Whether a picture's rows lie in stream `index`'s frame itself.
bool InFrame(const Desktop& desktop, size_t index, const ScreenPixels& pixels) {
  const std::vector<uint8_t>* bytes = desktop.frameBytes.at(index);
  return bytes != nullptr && pixels.rows >= bytes->data() &&
         pixels.rows < bytes->data() + bytes->size();
}

// The device as the window builds it; without a window system, as the command line does.
std::unique_ptr<ScreenDevice> DeviceOn(Desktop& desktop, const TempDir& state,
                                       bool windowSystem = true) {
  const std::string folder = state.path().string();
  std::function<std::vector<PixelRect>()> screens;
  std::function<PixelPoint()> pointer;
  if (windowSystem) {
    screens = [&desktop] { return desktop.screens; };
    pointer = [] { return PixelPoint{}; };
  }
  return CreatePortalScreenDevice({
      std::make_unique<FakeGrants>(desktop),
      [&desktop](UniqueFd, const std::vector<uint32_t>&) -> std::unique_ptr<FrameStreams> {
        return std::make_unique<FakeStreams>(desktop);
      },
      screens,
      pointer,
      // Time passes at once: the test never sleeps.
      [&desktop](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        desktop.waits.push_back(limit);
        // A look every 2 ms until the limit, or until done.
        for (auto passed = std::chrono::milliseconds(0); passed < limit;
             passed += std::chrono::milliseconds(2))
          if (done()) return true;
        return false;
      },
      windowSystem ? std::function<void()>([&desktop] {
        ++desktop.redraws;
        // The program's windows drawn again are a change on the screen: the frame comes.
        if (desktop.framesAfterRedraw) desktop.framesCome = true;
      })
                   : std::function<void()>(),
      RestoreTokenFile(folder.c_str(), nullptr),
  });
}

ScreenCastStream Node(uint32_t node, std::optional<QSize> size = std::nullopt,
                      std::optional<QPoint> position = std::nullopt) {
  ScreenCastStream stream;
  stream.node = node;
  stream.size = size;
  stream.position = position;
  return stream;
}

// Each pixel of a picture against the source the test reckons it shows.
void ExpectSources(const ScreenPixels& pixels,
                   const std::function<std::optional<Source>(int x, int y)>& expected) {
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) {
      const std::optional<Source> want = expected(x, y), got = SourceOf(pixels, x, y);
      ASSERT_EQ(want.has_value(), got.has_value()) << x << "," << y;
      if (want) {
        ASSERT_EQ(got->stream, want->stream) << x << "," << y;
        ASSERT_EQ(got->x, want->x) << x << "," << y;
        ASSERT_EQ(got->y, want->y) << x << "," << y;
      }
    }
}

struct GeometryCase {
  const char* what;
  std::vector<PixelRect> screens;
  std::vector<ScreenCastStream> hints;
  std::vector<std::pair<int, int>> frameSizes;
  PixelRect grab;
  std::pair<int, int> pictureSize;
  // The source of each picture pixel, by the test's own reckoning.
  std::function<std::optional<Source>(int x, int y)> expected;
  // The stream whose frame the picture's rows lie in as they are, or none for a copy.
  std::optional<size_t> lentFrom;
  std::vector<StreamLayout> layouts = {};
};

TEST(PortalScreenDevice, TheGrabbedRectangleComesFromTheStreamsThatShowIt) {
  const GeometryCase cases[] = {
      {"one monitor",
       {{0, 0, 100, 50}},
       {Node(1)},
       {{100, 50}},
       {10, 5, 20, 10},
       {20, 10},
       [](int x, int y) {
         return Source{0, 10 + x, 5 + y};
       },
       0},
      {"a monitor at scale 2: its own pixels",
       {{0, 0, 100, 50}},
       {Node(1)},
       {{200, 100}},
       {10, 5, 20, 10},
       {40, 20},
       [](int x, int y) {
         return Source{0, 20 + x, 10 + y};
       },
       0},
      {"across two monitors side by side",
       {{0, 0, 100, 50}, {100, 0, 100, 50}},
       {Node(1), Node(2)},
       {{100, 50}, {100, 50}},
       {90, 10, 20, 10},
       {20, 10},
       [](int x, int y) {
         return x < 10 ? Source{0, 90 + x, 10 + y} : Source{1, x - 10, 10 + y};
       },
       std::nullopt},
      {"partly off every monitor",
       {{0, 0, 100, 50}},
       {Node(1)},
       {{100, 50}},
       {90, 40, 20, 20},
       {20, 20},
       [](int x, int y) -> std::optional<Source> {
         if (x >= 10 || y >= 10) return std::nullopt;
         return Source{0, 90 + x, 40 + y};
       },
       std::nullopt},
      // The streams come in another order than the screens; their sizes tell them apart.
      {"streams paired by their size",
       {{0, 0, 100, 50}, {100, 0, 80, 60}},
       {Node(1, QSize(80, 60)), Node(2, QSize(100, 50))},
       {{80, 60}, {100, 50}},
       {95, 0, 10, 5},
       {10, 5},
       [](int x, int y) {
         return x < 5 ? Source{1, 95 + x, y} : Source{0, x - 5, y};
       },
       std::nullopt},
      {"within the second monitor: its frame",
       {{0, 0, 100, 50}, {100, 0, 80, 60}},
       {Node(1, QSize(100, 50)), Node(2, QSize(80, 60))},
       {{100, 50}, {80, 60}},
       {150, 20, 30, 40},
       {30, 40},
       [](int x, int y) {
         return Source{1, 50 + x, 20 + y};
       },
       1},
      {"a whole monitor",
       {{0, 0, 100, 50}},
       {Node(1)},
       {{100, 50}},
       {0, 0, 100, 50},
       {100, 50},
       [](int x, int y) {
         return Source{0, x, y};
       },
       0},
      // Red first or the fourth byte first: the colours change places in a copy.
      {"a frame of red first",
       {{0, 0, 100, 50}},
       {Node(1)},
       {{100, 50}},
       {10, 5, 20, 10},
       {20, 10},
       [](int x, int y) {
         return Source{0, 10 + x, 5 + y};
       },
       std::nullopt,
       {StreamLayout::RGBx}},
      {"a frame of the fourth byte first",
       {{0, 0, 100, 50}},
       {Node(1)},
       {{100, 50}},
       {10, 5, 20, 10},
       {20, 10},
       [](int x, int y) {
         return Source{0, 10 + x, 5 + y};
       },
       std::nullopt,
       {StreamLayout::xRGB}},
      // At scale 1.5 three logical pixels from the first are the frame's four from its second,
      // and five in the picture: a copy by the nearest pixel.
      {"a fractional scale whose edges round apart",
       {{0, 0, 100, 50}},
       {Node(1)},
       {{150, 75}},
       {1, 1, 3, 3},
       {5, 5},
       [](int x, int y) {
         constexpr int kNearest[] = {2, 3, 4, 4, 5};
         return Source{0, kNearest[x], kNearest[y]};
       },
       std::nullopt},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.what);
    Desktop desktop;
    desktop.screens = c.screens;
    desktop.hints = c.hints;
    desktop.frameSizes = c.frameSizes;
    desktop.layouts = c.layouts;
    TempDir state;
    const std::unique_ptr<ScreenDevice> device = DeviceOn(desktop, state);
    ScreenPixels pixels;
    ASSERT_TRUE(device->Grab(c.grab, pixels));
    ASSERT_EQ(pixels.width, c.pictureSize.first);
    ASSERT_EQ(pixels.height, c.pictureSize.second);
    EXPECT_EQ(pixels.bitsPerPixel, 32);
    EXPECT_EQ(pixels.masks, kMasks888);
    ExpectSources(pixels, c.expected);
    for (size_t i = 0; i < c.frameSizes.size(); ++i)
      EXPECT_EQ(InFrame(desktop, i, pixels), c.lentFrom == i) << "stream " << i;
    // A copy is laid out of its own; the frame as it lies keeps the frame's rows.
    if (c.lentFrom)
      EXPECT_EQ(pixels.bytesPerLine, c.frameSizes[*c.lentFrom].first * 4 + kRowPadding);
    else
      EXPECT_EQ(pixels.bytesPerLine, pixels.width * 4);
  }
  // The desktop is every monitor.
  Desktop desktop;
  desktop.screens = {{0, 0, 100, 50}, {100, 0, 80, 60}};
  TempDir state;
  EXPECT_EQ(DeviceOn(desktop, state)->DesktopRect(), PixelRect(0, 0, 180, 60));
}

struct StreamDesktopCase {
  const char* what;
  std::vector<ScreenCastStream> hints;
  std::vector<std::pair<int, int>> frameSizes;
  PixelRect desktop;  // as the streams tell it
  std::pair<int, int> pictureSize;
  std::function<std::optional<Source>(int x, int y)> expected;
};

TEST(PortalScreenDevice, WithoutAWindowSystemTheDesktopIsWhatTheStreamsTell) {
  const StreamDesktopCase cases[] = {
      {"two monitors at their told places",
       {Node(1, QSize(100, 50), QPoint(0, 0)), Node(2, QSize(80, 60), QPoint(100, 0))},
       {{100, 50}, {80, 60}},
       {0, 0, 180, 60},
       {180, 60},
       [](int x, int y) -> std::optional<Source> {
         if (x < 100) return y < 50 ? std::optional<Source>(Source{0, x, y}) : std::nullopt;
         return Source{1, x - 100, y};
       }},
      {"a monitor at scale 2: told its logical size, the picture in its own pixels",
       {Node(1, QSize(100, 50), QPoint(0, 0))},
       {{200, 100}},
       {0, 0, 100, 50},
       {200, 100},
       [](int x, int y) {
         return Source{0, x, y};
       }},
      {"a monitor left of the origin",
       {Node(1, QSize(100, 50), QPoint(0, 0)), Node(2, QSize(60, 50), QPoint(-60, 0))},
       {{100, 50}, {60, 50}},
       {-60, 0, 160, 50},
       {160, 50},
       [](int x, int y) {
         return x < 60 ? Source{1, x, y} : Source{0, x - 60, y};
       }},
      {"streams that tell nothing: their frames' sizes, side by side",
       {Node(1), Node(2)},
       {{100, 50}, {80, 60}},
       {0, 0, 180, 60},
       {180, 60},
       [](int x, int y) -> std::optional<Source> {
         if (x < 100) return y < 50 ? std::optional<Source>(Source{0, x, y}) : std::nullopt;
         return Source{1, x - 100, y};
       }},
  };
  for (const StreamDesktopCase& c : cases) {
    SCOPED_TRACE(c.what);
    Desktop desktop;
    desktop.hints = c.hints;
    desktop.frameSizes = c.frameSizes;
    TempDir state;
    const std::unique_ptr<ScreenDevice> device = DeviceOn(desktop, state, false);
    // Nothing is asked of the desktop before a capture.
    EXPECT_TRUE(device->DesktopRect().Empty());
    EXPECT_EQ(desktop.opened, 0);
    PixelRect rect;
    ScreenPixels pixels;
    ASSERT_TRUE(device->GrabDesktop(rect, pixels));
    EXPECT_EQ(rect, c.desktop);
    EXPECT_EQ(device->DesktopRect(), c.desktop);
    EXPECT_EQ(desktop.opened, 1);
    ASSERT_EQ(pixels.width, c.pictureSize.first);
    ASSERT_EQ(pixels.height, c.pictureSize.second);
    ExpectSources(pixels, c.expected);
    // A part of it, from the same streams.
    ASSERT_TRUE(device->Grab({c.desktop.x, c.desktop.y, 10, 10}, pixels));
    EXPECT_EQ(desktop.opened, 1);
  }

  // Refused: no picture, the desktop's answer for the log, and nothing of a window asked for.
  Desktop desktop;
  desktop.hints = {Node(1, QSize(100, 50), QPoint(0, 0))};
  desktop.frameSizes = {{100, 50}};
  desktop.grants = false;
  TempDir state;
  const std::unique_ptr<ScreenDevice> device = DeviceOn(desktop, state, false);
  PixelRect rect;
  ScreenPixels pixels;
  EXPECT_FALSE(device->GrabDesktop(rect, pixels));
  EXPECT_EQ(device->GrabFailure(), "Start: response 1 (cancelled)");
  EXPECT_FALSE(device->Grab({0, 0, 10, 10}, pixels));
  // No frame from a still screen that waits for a change: no window to draw again, no picture.
  desktop.grants = true;
  desktop.framesCome = false;
  desktop.framesAfterRedraw = true;
  EXPECT_FALSE(device->GrabDesktop(rect, pixels));
  EXPECT_EQ(device->GrabFailure(), "no frame came within 2 s");
  EXPECT_EQ(desktop.redraws, 0);
  EXPECT_EQ(device->PointerPosition(), PixelPoint{});
}

// One monitor of 100 x 50, shared as one stream of its size, and its device.
class OneMonitorPortal : public ::testing::Test {
 protected:
  OneMonitorPortal() {
    desktop.screens = {{0, 0, 100, 50}};
    desktop.hints = {Node(1)};
    desktop.frameSizes = {{100, 50}};
    device = DeviceOn(desktop, state);
  }

  Desktop desktop;
  TempDir state;
  std::unique_ptr<ScreenDevice> device;
  const PixelRect rect{0, 0, 10, 10};
  ScreenPixels pixels;
};

TEST_F(OneMonitorPortal, TheStreamIsAskedForOnceAndAgainOnlyAfterItEnded) {
  // The first capture asks, with no token kept yet, and waits for the first frame.
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.opened, 1);
  EXPECT_EQ(desktop.tokensSent, std::vector<std::string>{""});
  ASSERT_FALSE(desktop.waits.empty());
  EXPECT_EQ(desktop.waits.back(), std::chrono::milliseconds(2000));
  // Later captures take the open stream.
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.opened, 1);

  // The stream ends: that capture fails at once, and the next one asks again, with the token the
  // desktop handed out last.
  desktop.failed = true;
  EXPECT_FALSE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.opened, 1);
  desktop.failed = false;
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.opened, 2);
  EXPECT_EQ(desktop.tokensSent.back(), "token-1");

  // The desktop ends the session: the same.
  desktop.ended = true;
  EXPECT_FALSE(device->Grab(rect, pixels));
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.opened, 3);
  EXPECT_EQ(desktop.tokensSent.back(), "token-2");

  // The pointer wanted: the device draws it itself, so the stream is asked for again with it.
  EXPECT_TRUE(device->EmbedsCursor(true));
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.opened, 4);
  EXPECT_EQ(desktop.embedAsked.back(), true);
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.opened, 4);
}

TEST_F(OneMonitorPortal, HeldFramesAreTakenOnlyWhileTheMediaServerAnswers) {
  // A new stream's first frames are fresh; frames held since an earlier capture are taken once
  // the server has answered.
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.questions, 0);
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.questions, 1);
  EXPECT_EQ(desktop.opened, 1);

  // The server stops: no picture after a short wait, and the stream is dropped as one that ended.
  desktop.answers = false;
  const int closed = desktop.closed;
  EXPECT_FALSE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.questions, 2);
  EXPECT_EQ(desktop.waits.back(), std::chrono::milliseconds(1000));
  EXPECT_EQ(desktop.closed, closed + 1);
  // It runs again: the next capture opens a new stream, whose frames are sent since.
  desktop.answers = true;
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.opened, 2);
  EXPECT_EQ(desktop.tokensSent.back(), "token-1");
  ASSERT_TRUE(device->Grab(rect, pixels));
  EXPECT_EQ(desktop.opened, 2);
}

TEST_F(OneMonitorPortal, NoGrantOrNoFrameIsNoPicture) {
  // Refused or cancelled: no picture, and each capture asks again. The log hears the desktop's
  // answer.
  desktop.grants = false;
  EXPECT_FALSE(device->Grab({0, 0, 10, 10}, pixels));
  EXPECT_EQ(device->GrabFailure(), "Start: response 1 (cancelled)");
  EXPECT_FALSE(device->Grab({0, 0, 10, 10}, pixels));
  EXPECT_EQ(desktop.tokensSent.size(), 2u);
  // Granted, but no frame by the deadline, though the program's windows were drawn again about
  // every tenth of a second meanwhile.
  desktop.grants = true;
  desktop.framesCome = false;
  EXPECT_FALSE(device->Grab({0, 0, 10, 10}, pixels));
  EXPECT_EQ(device->GrabFailure(), "no frame came within 2 s");
  EXPECT_EQ(desktop.waits.back(), std::chrono::milliseconds(2000));
  EXPECT_GE(desktop.redraws, 15);
  EXPECT_LE(desktop.redraws, 25);
  // A desktop that sends a frame only once the screen changes: the redrawing brings it.
  desktop.failed = true;  // the session without frames is dropped
  EXPECT_FALSE(device->Grab({0, 0, 10, 10}, pixels));
  EXPECT_EQ(device->GrabFailure(), "the screen-sharing session ended");
  desktop.failed = false;
  desktop.framesAfterRedraw = true;
  EXPECT_TRUE(device->Grab({0, 0, 10, 10}, pixels));
  // The active window is never known there.
  EXPECT_FALSE(device->ActiveWindowRect().has_value());
}

// Two monitors side by side, 100 x 50 each, each shared as one stream of its size.
class TwoMonitorPortal : public ::testing::Test {
 protected:
  TwoMonitorPortal() {
    desktop.screens = {{0, 0, 100, 50}, {100, 0, 100, 50}};
    desktop.hints = {Node(1), Node(2)};
    desktop.frameSizes = {{100, 50}, {100, 50}};
    device = DeviceOn(desktop, state);
  }

  Desktop desktop;
  TempDir state;
  std::unique_ptr<ScreenDevice> device;
  ScreenPixels pixels;
  static constexpr PixelRect kFirst{10, 5, 20, 10}, kSecond{110, 5, 20, 10}, kAcross{90, 5, 20, 10};
};

TEST_F(TwoMonitorPortal, TheFramesAGrabShowsAreHeldUntilTheNextGrab) {
  using Held = std::vector<bool>;
  // Each grab holds the frames of the monitors it shows and gives back the others.
  const struct {
    PixelRect grab;
    Held held;
  } grabs[] = {
      {kFirst, {true, false}},
      {kSecond, {false, true}},
      {kAcross, {true, true}},
      {kFirst, {true, false}},
  };
  for (const auto& grab : grabs) {
    ASSERT_TRUE(device->Grab(grab.grab, pixels));
    EXPECT_EQ(desktop.held, grab.held) << grab.grab.x;
  }
  // A failed grab holds nothing new; the device's end gives every frame back.
  EXPECT_FALSE(device->Grab({0, 0, 0, 0}, pixels));
  EXPECT_EQ(desktop.held, (Held{true, false}));
  device.reset();
  EXPECT_EQ(desktop.held, (Held{false, false}));
}

struct UnchangedCase {
  const char* what;
  PixelRect grab;
  // What happens between the grab and the question, and which rectangle it asks about.
  std::function<void(Desktop&, ScreenDevice&)> between;
  PixelRect asked;
  bool unchanged;
};

TEST_F(TwoMonitorPortal, UnchangedOnlyWhileNoFrameCameForTheSameRectangle) {
  const auto nothing = [](Desktop&, ScreenDevice&) {};
  const UnchangedCase cases[] = {
      {"nothing new", kFirst, nothing, kFirst, true},
      {"across both monitors, nothing new", kAcross, nothing, kAcross, true},
      {"another rectangle", kFirst, nothing, kSecond, false},
      {"a rectangle within the one grabbed", kFirst, nothing, {10, 5, 10, 10}, false},
      {"a frame from the monitor shown", kFirst, [](Desktop& d, ScreenDevice&) { ++d.sent[0]; },
       kFirst, false},
      {"a frame from the other monitor", kFirst, [](Desktop& d, ScreenDevice&) { ++d.sent[1]; },
       kFirst, true},
      {"a frame from one of two monitors shown", kAcross,
       [](Desktop& d, ScreenDevice&) { ++d.sent[1]; }, kAcross, false},
      {"a frame of a new size", kFirst,
       [](Desktop& d, ScreenDevice&) {
         d.frameSizes[0] = {200, 100};
         ++d.sent[0];
       },
       kFirst, false},
      {"the stream paused", kFirst, [](Desktop& d, ScreenDevice&) { d.streaming = false; }, kFirst,
       false},
      {"the stream ended", kFirst, [](Desktop& d, ScreenDevice&) { d.failed = true; }, kFirst,
       false},
      {"the session ended", kFirst, [](Desktop& d, ScreenDevice&) { d.ended = true; }, kFirst,
       false},
      {"the media server stopped", kFirst, [](Desktop& d, ScreenDevice&) { d.answers = false; },
       kFirst, false},
      {"the pointer to show from now", kFirst,
       [](Desktop&, ScreenDevice& device) { device.EmbedsCursor(true); }, kFirst, false},
      {"a failed grab since", kFirst,
       [](Desktop&, ScreenDevice& device) {
         ScreenPixels pixels;
         device.Grab({0, 0, 0, 0}, pixels);
       },
       kFirst, false},
      {"a grab of another rectangle since", kFirst,
       [](Desktop&, ScreenDevice& device) {
         ScreenPixels pixels;
         device.Grab(kSecond, pixels);
       },
       kFirst, false},
      {"a new frame, grabbed since", kFirst,
       [](Desktop& d, ScreenDevice& device) {
         ++d.sent[0];
         ScreenPixels pixels;
         device.Grab(kFirst, pixels);
       },
       kFirst, true},
      {"the stream ended and opened again", kFirst,
       [](Desktop& d, ScreenDevice& device) {
         d.failed = true;
         ScreenPixels pixels;
         device.Grab(kFirst, pixels);
         d.failed = false;
       },
       kFirst, false},
  };
  for (const UnchangedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Desktop fresh;
    fresh.screens = desktop.screens;
    fresh.hints = desktop.hints;
    fresh.frameSizes = desktop.frameSizes;
    TempDir own;
    const std::unique_ptr<ScreenDevice> device = DeviceOn(fresh, own);
    // Nothing is known before a first grab.
    EXPECT_FALSE(device->UnchangedSinceLastGrab(c.grab));
    ASSERT_TRUE(device->Grab(c.grab, pixels));
    c.between(fresh, *device);
    EXPECT_EQ(device->UnchangedSinceLastGrab(c.asked), c.unchanged);
  }
}

}  // namespace
