// The Wayland screen device on the test desktop's own compositor, media server and
// screen-sharing service: a still screen is told apart from one that changed, and a frame held
// from the last grab never keeps the compositor from sending the next. The screen is the
// desktop's background, one colour at a time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "devices/portal/PortalScreenDevice.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kLimit(5);

// The background in one colour, "#rrggbb", drawn by the compositor's background program.
void Paint(const std::string& colour) {
  const std::string command = "swaymsg -q output '*' bg '" + colour + "' solid_color";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Until done holds or the limit; whether it came to hold. Frames come on the streams' own
// thread, so a look every few milliseconds is enough.
bool Within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The picture's pixel at its centre, as "#rrggbb".
std::string Centre(const ScreenPixels& pixels) {
  const uint8_t* p = pixels.rows + static_cast<size_t>(pixels.height / 2) * pixels.bytesPerLine +
                     static_cast<size_t>(pixels.width / 2) * 4;
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", p[2], p[1], p[0]);
  return colour;
}

// The device, one for the process as the program has one, with the desktop's screen grabbed
// once in one colour before each test. The service gives a session after the first its first frame
// only at the screen's next change: the device has the screen drawn again, as the program has its
// windows drawn again.
class PortalDevice : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    device = CreatePortalScreenDevice(PortalWindowSystem{
        {}, {}, [] { std::system("swaymsg -q output '*' bg '#102030' solid_color"); }});
  }
  static void TearDownTestSuite() { device.reset(); }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Paint("#102030"));
    ASSERT_TRUE(device->GrabDesktop(desktop, pixels)) << device->GrabFailure();
  }

  static std::unique_ptr<ScreenDevice> device;
  PixelRect desktop;
  ScreenPixels pixels;
};

std::unique_ptr<ScreenDevice> PortalDevice::device;

TEST_F(PortalDevice, AStillScreenIsUnchangedAndEveryChangeIsSeen) {
  EXPECT_FALSE(device->UnchangedSinceLastGrab({0, 0, 1, 1}));
  const PixelRect part{desktop.x, desktop.y, desktop.width / 2, desktop.height / 2};

  // Each colour in turn, the frame of the one before held all the while.
  for (const std::string colour : {"#102030", "#d04010", "#10c060", "#f0f0f0", "#000000"}) {
    SCOPED_TRACE(colour);
    ASSERT_NO_FATAL_FAILURE(Paint(colour));
    // Grabbed again until the screen shows the colour and has come to rest: a grab, and then
    // no frame for a while.
    ASSERT_TRUE(Within(kLimit,
                       [&] {
                         if (!device->GrabDesktop(desktop, pixels) || Centre(pixels) != colour)
                           return false;
                         return Within(std::chrono::milliseconds(300), [&] {
                                  return !device->UnchangedSinceLastGrab(desktop);
                                }) == false;
                       }))
        << "the screen shows " << Centre(pixels);
    // Still: unchanged for as long as it stays so, but for a rectangle not grabbed.
    EXPECT_FALSE(Within(std::chrono::milliseconds(500),
                        [&] { return !device->UnchangedSinceLastGrab(desktop); }));
    EXPECT_FALSE(device->UnchangedSinceLastGrab(part));
    ASSERT_TRUE(device->Grab(part, pixels)) << device->GrabFailure();
    EXPECT_TRUE(device->UnchangedSinceLastGrab(part));
    EXPECT_FALSE(device->UnchangedSinceLastGrab(desktop));
  }
  // A change is a new frame, which the rule hears of at once.
  ASSERT_NO_FATAL_FAILURE(Paint("#5080ff"));
  EXPECT_TRUE(Within(kLimit, [&] { return !device->UnchangedSinceLastGrab(desktop); }));
  ASSERT_TRUE(Within(
      kLimit, [&] { return device->GrabDesktop(desktop, pixels) && Centre(pixels) == "#5080ff"; }))
      << "the screen shows " << Centre(pixels);
}

}  // namespace

// The session bus and the waits for its answers need the application, once for the process.
int main(int argc, char** argv) {
  const QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
