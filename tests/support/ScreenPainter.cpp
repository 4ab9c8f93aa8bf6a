// Another program that draws on the screen, as any X client does, told what to draw line by line
// on its standard input; it answers each line with "ok" once the server has drawn it, and the
// window's id after a window:
//   window X Y WIDTH HEIGHT RRGGBB managed|override   its one window, of one colour, mapped
//   point X Y RRGGBB                                  one pixel of it, in the window's coordinates
//   move X Y                                          the window, where no window manager asks
//   background RRGGBB                                 the root's, as a wallpaper setter sets it
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Waits until the server has handled every request so far.
void Sync(xcb_connection_t* c) {
  std::unique_ptr<xcb_get_input_focus_reply_t, Free> reply(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

uint32_t Colour(const std::string& hex) {
  return static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
}

}  // namespace

int main() {
  std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, nullptr));
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c) != 0) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "window") {
      int x, y, width, height;
      std::string colour, kind;
      words >> x >> y >> width >> height >> colour >> kind;
      const uint32_t values[] = {Colour(colour), kind == "override" ? 1u : 0u,
                                 XCB_EVENT_MASK_EXPOSURE};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), static_cast<uint16_t>(width),
                        static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        screen->root_visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
      const std::string title = "painter";
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          static_cast<uint32_t>(title.size()), title.data());
      xcb_create_gc(c, gc, window, 0, nullptr);
      xcb_map_window(c, window);
      xcb_flush(c);
      // Shown once its first exposure comes: its background is then on the screen.
      while (std::unique_ptr<xcb_generic_event_t, Free> event{xcb_wait_for_event(c)}) {
        if ((event->response_type & 0x7f) == XCB_EXPOSE) break;
      }
    } else if (verb == "point") {
      int x, y;
      std::string colour;
      words >> x >> y >> colour;
      const uint32_t foreground = Colour(colour);
      xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &foreground);
      const xcb_point_t point{static_cast<int16_t>(x), static_cast<int16_t>(y)};
      xcb_poly_point(c, XCB_COORD_MODE_ORIGIN, window, gc, 1, &point);
    } else if (verb == "background") {
      std::string colour;
      words >> colour;
      // A tile of the colour, which the root shows and a compositing manager paints from.
      const xcb_pixmap_t tile = xcb_generate_id(c);
      xcb_create_pixmap(c, screen->root_depth, tile, screen->root, 8, 8);
      const xcb_gcontext_t fill = xcb_generate_id(c);
      const uint32_t foreground = Colour(colour);
      xcb_create_gc(c, fill, tile, XCB_GC_FOREGROUND, &foreground);
      const xcb_rectangle_t all{0, 0, 8, 8};
      xcb_poly_fill_rectangle(c, tile, fill, 1, &all);
      xcb_free_gc(c, fill);
      xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &tile);
      xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
      for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::string(name).size()), name),
            nullptr));
        if (atom)
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_PIXMAP,
                              32, 1, &tile);
      }
    } else if (verb == "move") {
      int x, y;
      words >> x >> y;
      const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
      xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    Sync(c);
    std::cout << "ok";
    if (verb == "window") std::cout << ' ' << window;
    std::cout << std::endl;
  }
  return 0;
}
