/*
 * Checks whether a screen device can tell that a rectangle still looks as it did at its last grab.
 * The device works on one X connection, and the changes are made through a second one or by a
 * spawned program, so the server has to carry the news between clients. Each check grabs first and
 * asks afterwards, because the answer is relative to the latest grab. Drawing helpers wait for the
 * server before they return, so the device is not asked while a request is still queued.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/ScreenDevice.h"
#include "devices/x11/X11ScreenDevice.h"
#include "devices/x11/XcbHolders.h"

// POSIX leaves this declaration to the program. Passing it on lets the child find the same display
// through DISPLAY.
extern char** environ;

namespace {

// Another client of the same server, which draws as any program does.
class OtherClient {
 public:
  // The screen pointer points into setup data that the connection owns, so it is valid only while
  // connection_ lives and is not freed separately.
  OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
  }
  xcb_connection_t* get() const { return connection_.get(); }
  xcb_window_t Root() const { return screen_->root; }

  // A window of one colour, mapped and drawn, as a window manager leaves it or not at all.
  xcb_window_t Window(const PixelRect& r, uint32_t pixel, bool overrideRedirect) {
    const xcb_window_t window = xcb_generate_id(get());
    // The values must follow the order of the mask's bits, lowest first: back pixel, then
    // override-redirect. The server paints the back pixel itself on mapping, so no expose event
    // has to be handled.
    const uint32_t values[] = {pixel, overrideRedirect ? 1u : 0u};
    xcb_create_window(get(), XCB_COPY_FROM_PARENT, window, Root(), static_cast<int16_t>(r.x),
                      static_cast<int16_t>(r.y), static_cast<uint16_t>(r.width),
                      static_cast<uint16_t>(r.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(get(), window);
    Sync();
    return window;
  }
  void Fill(xcb_window_t window, const PixelRect& r, uint32_t pixel) {
    const xcb_gcontext_t gc = xcb_generate_id(get());
    xcb_create_gc(get(), gc, window, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t rect{static_cast<int16_t>(r.x), static_cast<int16_t>(r.y),
                               static_cast<uint16_t>(r.width), static_cast<uint16_t>(r.height)};
    xcb_poly_fill_rectangle(get(), window, gc, 1, &rect);
    xcb_free_gc(get(), gc);
    Sync();
  }
  void Move(xcb_window_t window, int x, int y) {
    const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    // Not flushed here: waiting for the replies in ShownAt sends it. The loop gives up after 500
    // tries of 10 ms, about 5 s.
    xcb_configure_window(get(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    // A managed window goes where the window manager puts it, in its own time.
    for (int tries = 0; tries < 500 && !ShownAt(window, x, y); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool ShownAt(xcb_window_t window, int x, int y) {
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(get(), xcb_get_window_attributes(get(), window), nullptr));
    // Translated to root coordinates because a window manager may have put the window inside a
    // frame, and its own position would then be relative to that frame. For a move to 210,160 an
    // origin of 210 to 219 by 160 to 199 is accepted.
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        get(), xcb_translate_coordinates(get(), window, Root(), 0, 0), nullptr));
    // Its frame's corner is there, the window itself within the frame's edges.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && origin &&
           origin->dst_x >= x && origin->dst_y >= y && origin->dst_x < x + 10 &&
           origin->dst_y < y + 40;
  }
  // The server handles one client's requests in order, so a reply to this harmless query means
  // that everything sent before it has been carried out.
  void Sync() {
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(get(), xcb_get_input_focus(get()), nullptr));
  }

 private:
  XcbConnection connection_;
  xcb_screen_t* screen_ = nullptr;
};

// Runs a program to its end.
int RunProgram(std::vector<std::string> words) {
  // These pointers lead into the strings of `words`, which is a copy of its own and must not
  // change until the spawn. The result is the exit code, or -1 if the program did not start or was
  // ended by a signal.
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class X11Damage : public ::testing::Test {
 protected:
  // Declared before the device, which is built on it, and so destroyed after it.
  XcbConnection connection{xcb_connect(nullptr, nullptr)};
  std::unique_ptr<ScreenDevice> device =
      CreateX11ScreenDevice(connection.get(), nullptr, X11Grabs::Repeated);
  OtherClient other;

  void SetUp() override {
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    ASSERT_EQ(xcb_connection_has_error(other.get()), 0);
  }
};

// Covers columns 200 to 319 and rows 150 to 239; Right() and Bottom() are the first ones outside,
// 320 and 240.
const PixelRect kWatched(200, 150, 120, 90);

// Every way a pixel inside the rectangle changes shows, and so does nothing outside it.
TEST_F(X11Damage, AnyDrawingInsideTheRectangleIsAChange) {
  struct Case {
    const char* name;
    std::function<void(OtherClient&)> change;
    bool inside;
  };
  const Case cases[] = {
      {"a client draws one pixel inside",
       [](OtherClient& c) {
         const xcb_window_t w = c.Window({150, 100, 300, 200}, 0x202020, true);
         c.Sync();
         // Fill takes window coordinates: 110,95 in a window at 150,100 is 260,195 on the screen,
         // the middle of the rectangle.
         c.Fill(w, {kWatched.x - 150 + 60, kWatched.y - 100 + 45, 1, 1}, 0xff0000);
       },
       true},
      {"a window moved over it",
       [](OtherClient& c) {
         const xcb_window_t w = c.Window({600, 500, 40, 40}, 0x00ff00, false);
         c.Move(w, kWatched.x + 10, kWatched.y + 10);
       },
       true},
      {"an override-redirect window mapped over it",
       [](OtherClient& c) {
         // Only the window's first pixel, at 319,239, lies inside, so this tests the last column
         // and row.
         c.Window({kWatched.Right() - 1, kWatched.Bottom() - 1, 5, 5}, 0xff, true);
       },
       true},
      {"the root's background changed",
       [](OtherClient&) {
         ASSERT_EQ(RunProgram({"xsetroot", "-solid", "#123456"}), 0);
       },
       true},
      {"a client draws just right of it",
       [](OtherClient& c) {
         c.Window({kWatched.Right(), kWatched.y, 30, 30}, 0xff00ff, true);
       },
       false},
      {"a client draws just below it",
       [](OtherClient& c) {
         c.Window({kWatched.x, kWatched.Bottom(), 30, 30}, 0xffff00, true);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OtherClient client;
    ScreenPixels pixels;
    ASSERT_TRUE(device->Grab(kWatched, pixels));
    // Establishes that the screen is quiet, so that a difference found below comes from this
    // case's change.
    ASSERT_TRUE(device->UnchangedSinceLastGrab(kWatched)) << "nothing was drawn yet";
    c.change(client);
    EXPECT_EQ(device->UnchangedSinceLastGrab(kWatched), !c.inside);
    // The change is in the next grab; after it, the rectangle is still again.
    ASSERT_TRUE(device->Grab(kWatched, pixels));
    EXPECT_TRUE(device->UnchangedSinceLastGrab(kWatched));
  }
}

// Only the very rectangle grabbed last, with its pixels held, counts as unchanged.
TEST_F(X11Damage, OnlyTheLastGrabsRectangle) {
  ScreenPixels pixels;
  PixelRect desktop;
  ASSERT_TRUE(device->GrabDesktop(desktop, pixels));
  EXPECT_TRUE(device->UnchangedSinceLastGrab(desktop));
  // Lies within the desktop just grabbed, yet does not count: the rectangle has to be the same,
  // not merely contained.
  EXPECT_FALSE(device->UnchangedSinceLastGrab(kWatched));
  ASSERT_TRUE(device->Grab(kWatched, pixels));
  EXPECT_FALSE(device->UnchangedSinceLastGrab(desktop));
  EXPECT_TRUE(device->UnchangedSinceLastGrab(kWatched));
  // Partly off the screen: composed, and held as well.
  const PixelRect off(-10, -10, 50, 50);
  ASSERT_TRUE(device->Grab(off, pixels));
  EXPECT_TRUE(device->UnchangedSinceLastGrab(off));
  // A program of one capture keeps no picture from grab to grab.
  const std::unique_ptr<ScreenDevice> single =
      CreateX11ScreenDevice(connection.get(), nullptr, X11Grabs::Single);
  ASSERT_TRUE(single->Grab(kWatched, pixels));
  EXPECT_FALSE(single->UnchangedSinceLastGrab(kWatched));
}

// With a compositing manager, what it paints is not the server's to report: never unchanged.
TEST_F(X11Damage, ACompositingManagerMakesEveryCaptureFull) {
  ScreenPixels pixels;
  ASSERT_TRUE(device->Grab(kWatched, pixels));
  ASSERT_TRUE(device->UnchangedSinceLastGrab(kWatched));
  const std::string selection = "_NET_WM_CM_S0";
  const xcb_atom_t atom = InternAtom(other.get(), selection.c_str(), false);
  // A selection needs a window as its owner. This one sits at 0,0, away from the watched
  // rectangle, so mapping it is no change there.
  const xcb_window_t owner = other.Window({0, 0, 1, 1}, 0, true);
  // Owning this selection is how a compositing manager announces itself for screen 0; none has to
  // run for the test.
  xcb_set_selection_owner(other.get(), owner, atom, XCB_CURRENT_TIME);
  other.Sync();
  EXPECT_FALSE(device->UnchangedSinceLastGrab(kWatched));
  // Even a fresh grab does not bring back "unchanged" while the selection has an owner.
  ASSERT_TRUE(device->Grab(kWatched, pixels));
  EXPECT_FALSE(device->UnchangedSinceLastGrab(kWatched));
  // Naming no owner gives the selection up, as when the manager exits; the next grab then serves
  // as a baseline again.
  xcb_set_selection_owner(other.get(), XCB_NONE, atom, XCB_CURRENT_TIME);
  other.Sync();
  ASSERT_TRUE(device->Grab(kWatched, pixels));
  EXPECT_TRUE(device->UnchangedSinceLastGrab(kWatched));
}

}  // namespace
