// The screen of an X server, reached through an XCB connection (Qt's own in the window). Repeated
// grabs go through a shared memory segment kept from capture to capture, with a plain GetImage
// where the server offers no MIT-SHM (a remote display) or refuses it; single grabs always take
// the plain way.
#include "devices/x11/X11ScreenDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/x11/X11DamageWatch.h"
#include "devices/x11/XcbHolders.h"

// After Qt's headers: Xlib defines macros (Bool, Status) that Qt's own would trip over.
#include <X11/Xcursor/Xcursor.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

namespace {

// The part of a that b covers too; empty when they do not meet.
struct DestroyXcursorImage {
  void operator()(XcursorImage* image) const { XcursorImageDestroy(image); }
};

// A shared memory segment that the X server writes grabbed pixels into.
class ShmSegment {
 public:
  ShmSegment() = default;
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;
  ~ShmSegment() { Reset(); }

  // A segment of size bytes, known to the server. False when either side refuses.
  bool Create(xcb_connection_t* connection, size_t size) {
    Reset();
    int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = ::shmat(id, nullptr, 0);
    // Failure is (void*)-1, compared as a number: no pointer is made from an integer.
    if (reinterpret_cast<intptr_t>(address) == -1) {
      ::shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    xcb_shm_seg_t seg = xcb_generate_id(connection);
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_shm_attach_checked(connection, seg, id, 0)));
    // Marked for removal once both sides hold it: it goes with the last detach, also when the
    // program is killed.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
      ::shmdt(address);
      return false;
    }
    connection_ = connection;
    seg_ = seg;
    address_ = static_cast<uint8_t*>(address);
    size_ = size;
    return true;
  }

  void Reset() {
    if (address_ == nullptr) return;
    xcb_shm_detach(connection_, seg_);
    xcb_flush(connection_);
    ::shmdt(address_);
    address_ = nullptr;
    size_ = 0;
  }

  xcb_shm_seg_t seg() const { return seg_; }
  uint8_t* data() const { return address_; }
  size_t size() const { return size_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_shm_seg_t seg_ = 0;
  uint8_t* address_ = nullptr;
  size_t size_ = 0;
};

// Drawn where no cursor theme has an arrow (a bare server): 12 x 19, hot spot at the tip.
CursorPicture BuiltInArrow() {
  static const char* const kRows[] = {
      "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ",
      "X....X      ", "X.....X     ", "X......X    ", "X.......X   ", "X........X  ",
      "X.........X ", "X......XXXXX", "X...X..X    ", "X..XX..X    ", "X.X  X..X   ",
      "XX   X..X   ", "X     X..X  ", "      X..X  ", "       XX   ",
  };
  CursorPicture arrow;
  arrow.width = 12;
  arrow.height = 19;
  for (const char* row : kRows)
    for (int x = 0; x < arrow.width; ++x)
      arrow.argb.push_back(row[x] == 'X' ? 0xff000000u : row[x] == '.' ? 0xffffffffu : 0u);
  return arrow;
}

// An X error as the protocol names it: the core's names, else the number alone.
std::string XErrorText(uint8_t code) {
  static constexpr const char* kNames[] = {
      nullptr,       "BadRequest",  "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
      "BadCursor",   "BadFont",     "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
      "BadColormap", "BadGContext", "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
  std::string text = "X error " + std::to_string(code);
  if (code < std::size(kNames) && kNames[code] != nullptr)
    text += std::string(" (") + kNames[code] + ")";
  return text;
}

class X11ScreenDevice final : public ScreenDevice {
 public:
  X11ScreenDevice(xcb_connection_t* connection, Display* display, X11Grabs grabs)
      : connection_(connection), display_(display), single_(grabs == X11Grabs::Single) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    screen_ = xcb_setup_roots_iterator(setup).data;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem;
         xcb_depth_next(&depths)) {
      for (auto visual = xcb_depth_visuals_iterator(depths.data); visual.rem;
           xcb_visualtype_next(&visual)) {
        if (visual.data->visual_id == screen_->root_visual)
          masks_ = {visual.data->red_mask, visual.data->green_mask, visual.data->blue_mask};
      }
    }
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
      if (it.data->depth == screen_->root_depth) {
        bitsPerPixel_ = it.data->bits_per_pixel;
        scanlinePad_ = it.data->scanline_pad;
      }
    }
    // Asking a server for an extension it lacks closes the whole connection, so look first.
    const xcb_query_extension_reply_t* extension =
        single_ ? nullptr : xcb_get_extension_data(connection_, &xcb_shm_id);
    if (extension != nullptr && extension->present) {
      XcbReply<xcb_shm_query_version_reply_t> shm(
          xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
      useShm_ = shm != nullptr;
    }
    // Only a window that captures again and again has a last picture to keep.
    if (!single_) watch_ = X11DamageWatch::Open(display_ != nullptr ? DisplayString(display_) : "");
  }

  TargetSet SupportedTargets() const override {
    return {CaptureTarget::Frame, CaptureTarget::Desktop, CaptureTarget::Foreground};
  }

  int Depth() const override { return screen_->root_depth; }

  PixelRect DesktopRect() const override {
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, screen_->root), nullptr));
    if (!geometry) return {0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    return {0, 0, geometry->width, geometry->height};
  }

  std::optional<PixelRect> ActiveWindowRect() override {
    xcb_window_t active = WindowProperty(screen_->root, Atom("_NET_ACTIVE_WINDOW"));
    if (active == XCB_NONE) return std::nullopt;
    // A window manager may leave the property naming a window that has since been unmapped.
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, active), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, active), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, active, screen_->root, 0, 0), nullptr));
    if (!geometry || !origin) return std::nullopt;  // gone meanwhile
    const PixelRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

    // The window manager's decoration belongs to the picture of a window.
    xcb_atom_t extentsAtom = Atom("_NET_FRAME_EXTENTS");
    XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, active, extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
      auto* e = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
      const int left = static_cast<int>(e[0]), right = static_cast<int>(e[1]);
      const int top = static_cast<int>(e[2]), bottom = static_cast<int>(e[3]);
      return PixelRect(rect.x - left, rect.y - top, rect.width + left + right,
                       rect.height + top + bottom);
    }
    return TopLevelRect(active).value_or(rect);
  }

  bool Grab(const PixelRect& rect, ScreenPixels& pixels) override {
    if (rect.Empty()) return Failed("an empty rectangle");
    if (bitsPerPixel_ == 0) return Failed(NoFormat());
    const PixelRect visible = Intersection(rect, DesktopRect());
    pixels.width = rect.width;
    pixels.height = rect.height;
    pixels.depth = screen_->root_depth;
    pixels.bitsPerPixel = bitsPerPixel_;
    pixels.masks = masks_;

    if (visible == rect) {
      // Wholly on the screen: the server's rows are the picture, nothing is copied.
      uint8_t* data = nullptr;
      int bytesPerLine = 0;
      if (Fetch(rect, data, bytesPerLine, nullptr) != Fetched::Rows) return false;
      pixels.bytesPerLine = bytesPerLine;
      pixels.rows = data;
      held_ = rect;
      return true;
    }

    // Partly off the screen: the visible part goes into a black picture of the whole size.
    const int bytesPerLine = rect.width * bitsPerPixel_ / 8;
    composed_.assign(static_cast<size_t>(bytesPerLine) * rect.height, 0);
    pixels.bytesPerLine = bytesPerLine;
    pixels.rows = composed_.data();
    uint8_t* data = nullptr;
    int visibleBytesPerLine = 0;
    if (visible.Empty()) {
      Forget();  // nothing to read, but the pixels held are gone all the same
    } else if (Fetch(visible, data, visibleBytesPerLine, nullptr) != Fetched::Rows) {
      return false;
    }
    const int bytesPerPixel = bitsPerPixel_ / 8;
    for (int y = 0; y < visible.height; ++y) {
      std::memcpy(composed_.data() + static_cast<size_t>(visible.y - rect.y + y) * bytesPerLine +
                      static_cast<size_t>(visible.x - rect.x) * bytesPerPixel,
                  data + static_cast<size_t>(y) * visibleBytesPerLine,
                  static_cast<size_t>(visible.width) * bytesPerPixel);
    }
    held_ = rect;
    return true;
  }

  bool GrabDesktop(PixelRect& rect, ScreenPixels& pixels) override {
    if (bitsPerPixel_ == 0) return Failed(NoFormat());
    // The size of the last grab is checked in the same round trip as the pixels are read, rather
    // than asked for first; a screen resized since (RandR) costs one grab more.
    if (desktop_.Empty()) desktop_ = DesktopRect();
    for (int attempt = 0; attempt < 3 && !desktop_.Empty(); ++attempt) {
      rect = desktop_;
      uint8_t* data = nullptr;
      int bytesPerLine = 0;
      switch (Fetch(rect, data, bytesPerLine, &desktop_)) {
        case Fetched::Rows:
          pixels.width = rect.width;
          pixels.height = rect.height;
          pixels.depth = screen_->root_depth;
          pixels.bitsPerPixel = bitsPerPixel_;
          pixels.masks = masks_;
          pixels.bytesPerLine = bytesPerLine;
          pixels.rows = data;
          held_ = rect;
          return true;
        case Fetched::Failed:
          return false;
        case Fetched::Resized:
          break;
      }
    }
    // Resized at every try: the way that asks first.
    rect = DesktopRect();
    return Grab(rect, pixels);
  }

  bool GrabInBands(const PixelRect& rect, int bandRows, const BandTaker& take) override {
    Forget();
    // Shared memory gives the whole rectangle at once, and a part off the screen is composed
    // first: the bands then come from the whole grab.
    if (!single_ || bandRows <= 0 || bitsPerPixel_ == 0 || rect.Empty() ||
        Intersection(rect, DesktopRect()) != rect)
      return ScreenDevice::GrabInBands(rect, bandRows, take);
    const int pad = scanlinePad_ > 0 ? scanlinePad_ : 32;
    const int bytesPerLine = (rect.width * bitsPerPixel_ + pad - 1) / pad * (pad / 8);
    const auto rowsOf = [&](int first) { return std::min(bandRows, rect.height - first); };
    // Every band is asked for at once, so that the server sends the next while one is taken.
    std::vector<xcb_get_image_cookie_t> cookies;
    for (int first = 0; first < rect.height; first += bandRows)
      cookies.push_back(xcb_get_image(
          connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<int16_t>(rect.x),
          static_cast<int16_t>(rect.y + first), static_cast<uint16_t>(rect.width),
          static_cast<uint16_t>(rowsOf(first)), ~0u));
    xcb_flush(connection_);
    bands_.clear();
    for (size_t band = 0; band < cookies.size(); ++band) {
      const int first = static_cast<int>(band) * bandRows;
      xcb_generic_error_t* raw = nullptr;
      XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection_, cookies[band], &raw));
      XcbReply<xcb_generic_error_t> error(raw);
      const size_t size = static_cast<size_t>(bytesPerLine) * rowsOf(first);
      if (!reply || xcb_get_image_data_length(reply.get()) < static_cast<int>(size)) {
        for (size_t rest = band + 1; rest < cookies.size(); ++rest)
          xcb_discard_reply(connection_, cookies[rest].sequence);
        failure_ = error   ? "GetImage: " + XErrorText(error->error_code)
                   : reply ? std::string("GetImage: fewer bytes than the rectangle holds")
                           : std::string("GetImage: no answer from the X server");
        return false;
      }
      const ScreenPixels pixels{rect.width,    rowsOf(first), screen_->root_depth,
                                bitsPerPixel_, bytesPerLine,  xcb_get_image_data(reply.get()),
                                masks_};
      bands_.push_back(std::move(reply));
      take(first, pixels);
    }
    return true;
  }

  bool UnchangedSinceLastGrab(const PixelRect& rect) override {
    return held_ == rect && watch_ && watch_->Untouched(rect);
  }

  std::string GrabFailure() const override { return failure_; }

  PixelPoint PointerPosition() override {
    XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
        connection_, xcb_query_pointer(connection_, screen_->root), nullptr));
    return pointer ? PixelPoint{pointer->root_x, pointer->root_y} : PixelPoint{};
  }

  const CursorPicture& Arrow() override {
    if (!arrow_) {
      // Without an Xlib display no theme can be asked: the built-in arrow.
      std::unique_ptr<XcursorImage, DestroyXcursorImage> image(
          display_ == nullptr ? nullptr
                              : XcursorLibraryLoadImage("left_ptr", XcursorGetTheme(display_),
                                                        XcursorGetDefaultSize(display_)));
      if (image) {
        CursorPicture picture;
        picture.width = static_cast<int>(image->width);
        picture.height = static_cast<int>(image->height);
        picture.hotX = static_cast<int>(image->xhot);
        picture.hotY = static_cast<int>(image->yhot);
        picture.argb.assign(image->pixels, image->pixels + image->width * image->height);
        arrow_ = std::move(picture);
      } else {
        arrow_ = BuiltInArrow();
      }
    }
    return *arrow_;
  }

 private:
  xcb_atom_t Atom(const char* name) { return InternAtom(connection_, name, true); }

  // The pixels held are about to go; what is drawn from now on counts for the next grab.
  void Forget() {
    held_.reset();
    if (watch_) watch_->Reset();
  }

  bool Failed(std::string why) {
    failure_ = std::move(why);
    return false;
  }

  std::string NoFormat() const {
    return "the X server has no pixel format for its depth " + std::to_string(screen_->root_depth);
  }

  xcb_window_t WindowProperty(xcb_window_t window, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return XCB_NONE;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
      return XCB_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  }

  // The rectangle of the window's ancestor just below the root: its frame, where the window
  // manager reparents without saying how large the frame is.
  std::optional<PixelRect> TopLevelRect(xcb_window_t window) {
    for (int depth = 0; depth < 64; ++depth) {
      XcbReply<xcb_query_tree_reply_t> tree(
          xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
      if (!tree) return std::nullopt;
      if (tree->parent == screen_->root || tree->parent == XCB_NONE) break;
      window = tree->parent;
    }
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!geometry) return std::nullopt;
    const int border = geometry->border_width;
    return PixelRect(geometry->x, geometry->y, geometry->width + 2 * border,
                     geometry->height + 2 * border);
  }

  enum class Fetched { Rows, Failed, Resized };

  // The rows of a rectangle that lies wholly on the screen. With a desktop given, the root's size
  // is asked for in the same round trip, before the pixels: when it is no longer *desktop, the
  // rows are dropped, *desktop becomes the new size and the answer is Resized.
  Fetched Fetch(const PixelRect& rect, uint8_t*& data, int& bytesPerLine, PixelRect* desktop) {
    const int pad = scanlinePad_ > 0 ? scanlinePad_ : 32;
    bytesPerLine = (rect.width * bitsPerPixel_ + pad - 1) / pad * (pad / 8);
    const size_t size = static_cast<size_t>(bytesPerLine) * rect.height;
    Forget();
    if (useShm_) {
      if (segment_.size() < size && !segment_.Create(connection_, size)) useShm_ = false;
    }
    const auto x = static_cast<int16_t>(rect.x), y = static_cast<int16_t>(rect.y);
    const auto width = static_cast<uint16_t>(rect.width);
    const auto height = static_cast<uint16_t>(rect.height);
    if (useShm_) {
      std::optional<xcb_get_geometry_cookie_t> geometry;
      if (desktop != nullptr) geometry = xcb_get_geometry(connection_, screen_->root);
      xcb_shm_get_image_cookie_t cookie =
          xcb_shm_get_image(connection_, screen_->root, x, y, width, height, ~0u,
                            XCB_IMAGE_FORMAT_Z_PIXMAP, segment_.seg(), 0);
      if (geometry && Resized(*geometry, *desktop)) {
        // A smaller screen refuses the request; that says nothing about shared memory.
        xcb_discard_reply(connection_, cookie.sequence);
        return Fetched::Resized;
      }
      xcb_generic_error_t* raw = nullptr;
      XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(connection_, cookie, &raw));
      XcbReply<xcb_generic_error_t> error(raw);
      if (reply) {
        data = segment_.data();
        return Fetched::Rows;
      }
      // The server would not write into the segment: read the plain way from now on.
      useShm_ = false;
      segment_.Reset();
    }
    std::optional<xcb_get_geometry_cookie_t> geometry;
    if (desktop != nullptr) geometry = xcb_get_geometry(connection_, screen_->root);
    xcb_get_image_cookie_t cookie = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                  screen_->root, x, y, width, height, ~0u);
    if (geometry && Resized(*geometry, *desktop)) {
      xcb_discard_reply(connection_, cookie.sequence);
      return Fetched::Resized;
    }
    xcb_generic_error_t* raw = nullptr;
    plain_.reset(xcb_get_image_reply(connection_, cookie, &raw));
    XcbReply<xcb_generic_error_t> error(raw);
    if (!plain_) {
      failure_ = error ? "GetImage: " + XErrorText(error->error_code)
                       : std::string("GetImage: no answer from the X server");
      return Fetched::Failed;
    }
    if (xcb_get_image_data_length(plain_.get()) < static_cast<int>(size)) {
      failure_ = "GetImage: fewer bytes than the rectangle holds";
      return Fetched::Failed;
    }
    data = xcb_get_image_data(plain_.get());
    return Fetched::Rows;
  }

  // Whether the root's size in the reply differs from desktop, which then takes it. A root whose
  // size cannot be read is taken as unchanged.
  bool Resized(xcb_get_geometry_cookie_t cookie, PixelRect& desktop) {
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, cookie, nullptr));
    if (!geometry) return false;
    const PixelRect now(0, 0, geometry->width, geometry->height);
    if (now == desktop) return false;
    desktop = now;
    return true;
  }

  xcb_connection_t* connection_;
  Display* display_;
  xcb_screen_t* screen_ = nullptr;
  int bitsPerPixel_ = 0;
  int scanlinePad_ = 0;
  ChannelMasks masks_;  // of the root window's visual
  bool useShm_ = false;
  ShmSegment segment_;
  XcbReply<xcb_get_image_reply_t> plain_;
  bool single_;                                         // grabs of a program of one capture
  std::vector<XcbReply<xcb_get_image_reply_t>> bands_;  // of the last grab in bands
  std::vector<uint8_t> composed_;
  std::optional<CursorPicture> arrow_;
  std::string failure_;  // of the last grab that failed
  PixelRect desktop_;    // the root's size at the last desktop grab; none before the first
  std::unique_ptr<X11DamageWatch> watch_;  // none where the server reports no drawing
  std::optional<PixelRect> held_;          // the rectangle of the pixels held, as grabbed
};

}  // namespace

std::unique_ptr<ScreenDevice> CreateX11ScreenDevice(xcb_connection_t* connection, Display* display,
                                                    X11Grabs grabs) {
  return std::make_unique<X11ScreenDevice>(connection, display, grabs);
}
