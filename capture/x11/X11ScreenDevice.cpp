// The screen of an X server, reached through Qt's own XCB connection. The only file that speaks
// X: grabs go through a shared memory segment kept from capture to capture, with a plain
// GetImage where the server offers no MIT-SHM (a remote display) or refuses it. The clipboard is
// read here too, on a connection of its own.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UniqueFd.h"
#include "capture/ScreenDevice.h"

// After Qt's headers: Xlib defines macros (Bool, Status) that Qt's own would trip over.
#include <X11/Xcursor/Xcursor.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

struct FreeXcbReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using XcbReply = std::unique_ptr<Reply, FreeXcbReply>;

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

struct DisconnectXcb {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The atom of a name; with onlyIfExists, none for a name that no client has made an atom yet.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists) {
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, onlyIfExists ? 1 : 0,
                                            static_cast<uint16_t>(std::strlen(name)), name),
                            nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Reads the clipboard on a connection of its own, from one thread at a time. Qt's connection
// hands its events to Qt, and Qt's own reading waits far too long on an owner that never answers;
// here every wait ends at a deadline, or at once when reading is stopped, and nothing beyond a
// given size is taken. The server's notices of each change of owner (XFixes) tell which copy a
// read got.
class SelectionReader {
 public:
  explicit SelectionReader(std::string displayName)
      : displayName_(std::move(displayName)), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  // From any thread: a read under way ends now, and every later one at once.
  void Stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
  }

  ClipboardBytes Read(std::chrono::milliseconds timeout, size_t maxBytes) {
    ClipboardBytes result;
    if (Stopped() || !Connect()) {
      result.answer = ClipboardBytes::Answer::NoAnswer;
      return result;
    }
    TakePendingEvents();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The owner may change between the question for its formats and the one for its picture;
    // then the new owner is asked anew.
    for (;;) {
      result = ClipboardBytes();
      result.ownership = current_;
      XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
          connection_.get(), xcb_get_selection_owner(connection_.get(), clipboard_), nullptr));
      if (!owner || owner->owner == XCB_NONE) return result;

      QByteArray targets;
      switch (Convert(targetsAtom_, deadline, 1 << 20, targets)) {
        case Transfer::Done:
          break;
        case Transfer::Refused:  // an owner that names no formats offers none of ours
          return result;
        case Transfer::Failed:
          result.answer = ClipboardBytes::Answer::NoAnswer;
          return result;
      }
      const ClipboardOwnership named = atConversion_;
      result.ownership = named;
      const xcb_atom_t format = PictureTarget(targets);
      if (format == XCB_ATOM_NONE) return result;
      const Transfer picture = Convert(format, deadline, maxBytes, result.bytes);
      // An owner that changed its picture answers with the new one, but only once the server
      // has taken its new ownership, of which we have heard before its answer came: a change
      // heard by now may be what was sent. Then the clipboard is read anew; when there is no
      // time left, what came counts as the latest copy, so that it cannot be saved twice.
      if (current_ != named) {
        if (std::chrono::steady_clock::now() < deadline) continue;
        result.ownership = current_;
      }
      if (picture != Transfer::Done) {
        result.bytes.clear();
        result.answer = ClipboardBytes::Answer::NoAnswer;
        return result;
      }
      result.answer = ClipboardBytes::Answer::Picture;
      return result;
    }
  }

 private:
  using Deadline = std::chrono::steady_clock::time_point;

  bool Stopped() const {
    pollfd descriptor{stop_.get(), POLLIN, 0};
    return ::poll(&descriptor, 1, 0) > 0;
  }

  bool Connect() {
    if (connection_ && xcb_connection_has_error(connection_.get()) != 0) connection_.reset();
    if (connection_) return true;
    int screenNumber = 0;
    connection_.reset(xcb_connect(displayName_.c_str(), &screenNumber));
    if (xcb_connection_has_error(connection_.get()) != 0) {
      connection_.reset();
      return false;
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    for (int i = 0; i < screenNumber && screen.rem; ++i)
      xcb_screen_next(&screen);
    window_ = xcb_generate_id(connection_.get());
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_.get(), XCB_COPY_FROM_PARENT, window_, screen.data->root, 0, 0, 1,
                      1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    clipboard_ = Atom("CLIPBOARD");
    targetsAtom_ = Atom("TARGETS");
    incr_ = Atom("INCR");
    property_ = Atom("GLIMMERBOX_CLIPBOARD");
    if (clipboard_ == XCB_ATOM_NONE || property_ == XCB_ATOM_NONE) return false;
    WatchOwners();
    return true;
  }

  // Asks the server to tell of every change of the clipboard's owner, and notes the owner now.
  void WatchOwners() {
    xcb_connection_t* c = connection_.get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present) {
      XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
          c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
          nullptr));
      if (version) {
        ownerNotice_ = static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(
            c, window_, clipboard_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
      }
    }
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
    current_ = atConversion_ = ClipboardOwnership{owner ? owner->owner : 0, 0, 0, 0};
  }

  xcb_atom_t Atom(const char* name) { return InternAtom(connection_.get(), name, false); }

  // A change of owner renews the ownership; one that the server made before it took our last
  // question for the clipboard is the ownership that the question reached.
  void Note(const xcb_generic_event_t& event) {
    if (ownerNotice_ == 0 || (event.response_type & 0x7f) != ownerNotice_) return;
    xcb_xfixes_selection_notify_event_t notice;
    std::memcpy(&notice, &event, sizeof notice);
    if (notice.selection != clipboard_) return;
    current_ = {notice.owner, notice.timestamp, notice.selection_timestamp, current_.changes + 1};
    if (event.full_sequence < conversion_) atConversion_ = current_;
  }

  // Answers to earlier questions that came after their deadline mean nothing now; changes of
  // owner are noted.
  void TakePendingEvents() {
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())})
      Note(*event);
  }

  // The next event, or null when the deadline passes first, the connection breaks or reading
  // is stopped.
  XcbReply<xcb_generic_event_t> WaitForEvent(Deadline deadline) {
    xcb_flush(connection_.get());
    for (;;) {
      if (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
        Note(*event);
        return XcbReply<xcb_generic_event_t>(event);
      }
      if (xcb_connection_has_error(connection_.get()) != 0) return nullptr;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return nullptr;
      pollfd descriptors[] = {{xcb_get_file_descriptor(connection_.get()), POLLIN, 0},
                              {stop_.get(), POLLIN, 0}};
      ::poll(descriptors, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
      if (descriptors[1].revents != 0) return nullptr;
    }
  }

  // The next event of the given type that wanted accepts; none when the deadline passes first.
  template <class Event, class Wanted>
  std::optional<Event> WaitFor(uint8_t type, Deadline deadline, Wanted wanted) {
    static_assert(sizeof(Event) <= sizeof(xcb_generic_event_t));
    while (XcbReply<xcb_generic_event_t> event = WaitForEvent(deadline)) {
      if ((event->response_type & 0x7f) != type) continue;
      Event typed;
      std::memcpy(&typed, event.get(), sizeof typed);
      if (wanted(typed)) return typed;
    }
    return std::nullopt;
  }

  enum class Transfer { Done, Refused, Failed };

  // Asks the owner for target and collects its answer, sent whole or in increments. Failed when
  // the deadline passes, the connection breaks or more than maxBytes come.
  Transfer Convert(xcb_atom_t target, Deadline deadline, size_t maxBytes, QByteArray& data) {
    xcb_delete_property(connection_.get(), window_, property_);
    atConversion_ = current_;
    conversion_ = xcb_convert_selection(connection_.get(), window_, clipboard_, target, property_,
                                        XCB_CURRENT_TIME)
                      .sequence;
    const auto answer = WaitFor<xcb_selection_notify_event_t>(
        XCB_SELECTION_NOTIFY, deadline, [&](const xcb_selection_notify_event_t& notify) {
          return notify.requestor == window_ && notify.target == target;
        });
    if (!answer) return Transfer::Failed;
    if (answer->property == XCB_ATOM_NONE) return Transfer::Refused;
    xcb_atom_t type = XCB_ATOM_NONE;
    if (!TakeProperty(maxBytes, data, type)) return Transfer::Failed;
    if (type != incr_) return Transfer::Done;

    // Increments: each new value of the property is the next piece, an empty one the end.
    data.clear();
    for (;;) {
      const auto next = WaitFor<xcb_property_notify_event_t>(
          XCB_PROPERTY_NOTIFY, deadline, [&](const xcb_property_notify_event_t& notify) {
            return notify.atom == property_ && notify.state == XCB_PROPERTY_NEW_VALUE;
          });
      if (!next) return Transfer::Failed;
      QByteArray piece;
      if (!TakeProperty(maxBytes - static_cast<size_t>(data.size()), piece, type))
        return Transfer::Failed;
      if (piece.isEmpty()) return Transfer::Done;
      data += piece;
    }
  }

  // Reads and deletes the property; false when it holds more than maxBytes.
  bool TakeProperty(size_t maxBytes, QByteArray& data, xcb_atom_t& type) {
    const auto words = static_cast<uint32_t>(std::min<size_t>(maxBytes / 4 + 1, UINT32_MAX / 4));
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_.get(),
                               xcb_get_property(connection_.get(), 1, window_, property_,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, words),
                               nullptr));
    if (!reply) return false;
    const auto length = static_cast<size_t>(xcb_get_property_value_length(reply.get()));
    if (length > maxBytes || reply->bytes_after > 0) return false;
    type = reply->type;
    data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      static_cast<qsizetype>(length));
    return true;
  }

  // The first of the picture formats we read that the owner offers, in our order of preference.
  xcb_atom_t PictureTarget(const QByteArray& targets) {
    const auto count = static_cast<size_t>(targets.size()) / sizeof(xcb_atom_t);
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (size_t i = 0; i < count; ++i) {
      xcb_atom_t atom;
      std::memcpy(&atom, targets.constData() + i * sizeof atom, sizeof atom);
      cookies.push_back(xcb_get_atom_name(connection_.get(), atom));
    }
    static constexpr std::string_view kPreferred[] = {"image/png", "image/bmp", "image/x-bmp",
                                                      "image/jpeg"};
    xcb_atom_t best = XCB_ATOM_NONE;
    size_t bestRank = std::size(kPreferred) + 1;
    for (size_t i = 0; i < count; ++i) {
      XcbReply<xcb_get_atom_name_reply_t> name(
          xcb_get_atom_name_reply(connection_.get(), cookies[i], nullptr));
      if (!name) continue;
      const std::string_view text(xcb_get_atom_name_name(name.get()),
                                  static_cast<size_t>(xcb_get_atom_name_name_length(name.get())));
      size_t rank =
          std::find(std::begin(kPreferred), std::end(kPreferred), text) - std::begin(kPreferred);
      if (rank == std::size(kPreferred) && !text.starts_with("image/")) continue;
      if (rank < bestRank) {
        bestRank = rank;
        std::memcpy(&best, targets.constData() + i * sizeof best, sizeof best);
      }
    }
    return best;
  }

  std::string displayName_;
  UniqueFd stop_;
  std::unique_ptr<xcb_connection_t, DisconnectXcb> connection_;
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t clipboard_ = XCB_ATOM_NONE;
  xcb_atom_t targetsAtom_ = XCB_ATOM_NONE;
  xcb_atom_t incr_ = XCB_ATOM_NONE;
  xcb_atom_t property_ = XCB_ATOM_NONE;
  uint8_t ownerNotice_ = 0;  // the event type of a change of owner; 0 without XFixes
  ClipboardOwnership current_;
  ClipboardOwnership atConversion_;  // the ownership that the last question reached
  unsigned conversion_ = 0;          // the last question's sequence number
};

class X11ScreenDevice final : public ScreenDevice {
 public:
  X11ScreenDevice(xcb_connection_t* connection, Display* display)
      : connection_(connection),
        display_(display),
        clipboard_(display != nullptr ? DisplayString(display) : "") {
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
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_shm_id);
    if (extension != nullptr && extension->present) {
      XcbReply<xcb_shm_query_version_reply_t> shm(
          xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
      useShm_ = shm != nullptr;
    }
  }

  int Depth() const override { return screen_->root_depth; }

  QRect DesktopRect() const override {
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, screen_->root), nullptr));
    if (!geometry) return QRect(0, 0, screen_->width_in_pixels, screen_->height_in_pixels);
    return QRect(0, 0, geometry->width, geometry->height);
  }

  std::optional<QRect> ActiveWindowRect() override {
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
    QRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

    // The window manager's decoration belongs to the picture of a window.
    xcb_atom_t extentsAtom = Atom("_NET_FRAME_EXTENTS");
    XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, active, extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
      auto* e = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
      return rect.adjusted(-static_cast<int>(e[0]), -static_cast<int>(e[2]), static_cast<int>(e[1]),
                           static_cast<int>(e[3]));
    }
    return TopLevelRect(active).value_or(rect);
  }

  bool Grab(const QRect& rect, ScreenPixels& pixels) override {
    if (rect.isEmpty() || bitsPerPixel_ == 0) return false;
    const QRect visible = rect.intersected(DesktopRect());
    pixels.width = rect.width();
    pixels.height = rect.height();
    pixels.depth = screen_->root_depth;
    pixels.bitsPerPixel = bitsPerPixel_;
    pixels.masks = masks_;

    if (visible == rect) {
      // Wholly on the screen: the server's rows are the picture, nothing is copied.
      const uint8_t* data = nullptr;
      int bytesPerLine = 0;
      if (Fetch(rect, data, bytesPerLine, nullptr) != Fetched::Rows) return false;
      pixels.bytesPerLine = bytesPerLine;
      pixels.rows = const_cast<uint8_t*>(data);
      return true;
    }

    // Partly off the screen: the visible part goes into a black picture of the whole size.
    const int bytesPerLine = rect.width() * bitsPerPixel_ / 8;
    composed_.assign(static_cast<size_t>(bytesPerLine) * rect.height(), 0);
    pixels.bytesPerLine = bytesPerLine;
    pixels.rows = composed_.data();
    if (visible.isEmpty()) return true;
    const uint8_t* data = nullptr;
    int visibleBytesPerLine = 0;
    if (Fetch(visible, data, visibleBytesPerLine, nullptr) != Fetched::Rows) return false;
    const int bytesPerPixel = bitsPerPixel_ / 8;
    for (int y = 0; y < visible.height(); ++y) {
      std::memcpy(composed_.data() +
                      static_cast<size_t>(visible.y() - rect.y() + y) * bytesPerLine +
                      static_cast<size_t>(visible.x() - rect.x()) * bytesPerPixel,
                  data + static_cast<size_t>(y) * visibleBytesPerLine,
                  static_cast<size_t>(visible.width()) * bytesPerPixel);
    }
    return true;
  }

  bool GrabDesktop(QRect& rect, ScreenPixels& pixels) override {
    if (bitsPerPixel_ == 0) return false;
    // The size of the last grab is checked in the same round trip as the pixels are read, rather
    // than asked for first; a screen resized since (RandR) costs one grab more.
    if (desktop_.isEmpty()) desktop_ = DesktopRect();
    for (int attempt = 0; attempt < 3 && !desktop_.isEmpty(); ++attempt) {
      rect = desktop_;
      const uint8_t* data = nullptr;
      int bytesPerLine = 0;
      switch (Fetch(rect, data, bytesPerLine, &desktop_)) {
        case Fetched::Rows:
          pixels.width = rect.width();
          pixels.height = rect.height();
          pixels.depth = screen_->root_depth;
          pixels.bitsPerPixel = bitsPerPixel_;
          pixels.masks = masks_;
          pixels.bytesPerLine = bytesPerLine;
          pixels.rows = const_cast<uint8_t*>(data);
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

  QPoint PointerPosition() override {
    XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
        connection_, xcb_query_pointer(connection_, screen_->root), nullptr));
    return pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
  }

  const CursorPicture& Arrow() override {
    if (!arrow_) {
      std::unique_ptr<XcursorImage, DestroyXcursorImage> image(XcursorLibraryLoadImage(
          "left_ptr", XcursorGetTheme(display_), XcursorGetDefaultSize(display_)));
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

  ClipboardBytes ReadClipboardPicture(std::chrono::milliseconds timeout, size_t maxBytes) override {
    return clipboard_.Read(timeout, maxBytes);
  }
  void StopClipboardReads() override { clipboard_.Stop(); }

 private:
  xcb_atom_t Atom(const char* name) { return InternAtom(connection_, name, true); }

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
  std::optional<QRect> TopLevelRect(xcb_window_t window) {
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
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                 geometry->height + 2 * border);
  }

  enum class Fetched { Rows, Failed, Resized };

  // The rows of a rectangle that lies wholly on the screen. With a desktop given, the root's size
  // is asked for in the same round trip, before the pixels: when it is no longer *desktop, the
  // rows are dropped, *desktop becomes the new size and the answer is Resized.
  Fetched Fetch(const QRect& rect, const uint8_t*& data, int& bytesPerLine, QRect* desktop) {
    const int pad = scanlinePad_ > 0 ? scanlinePad_ : 32;
    bytesPerLine = (rect.width() * bitsPerPixel_ + pad - 1) / pad * (pad / 8);
    const size_t size = static_cast<size_t>(bytesPerLine) * rect.height();
    if (useShm_) {
      if (segment_.size() < size && !segment_.Create(connection_, size)) useShm_ = false;
    }
    const auto x = static_cast<int16_t>(rect.x()), y = static_cast<int16_t>(rect.y());
    const auto width = static_cast<uint16_t>(rect.width());
    const auto height = static_cast<uint16_t>(rect.height());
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
    if (!plain_ || xcb_get_image_data_length(plain_.get()) < static_cast<int>(size))
      return Fetched::Failed;
    data = xcb_get_image_data(plain_.get());
    return Fetched::Rows;
  }

  // Whether the root's size in the reply differs from desktop, which then takes it. A root whose
  // size cannot be read is taken as unchanged.
  bool Resized(xcb_get_geometry_cookie_t cookie, QRect& desktop) {
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, cookie, nullptr));
    if (!geometry) return false;
    const QRect now(0, 0, geometry->width, geometry->height);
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
  std::vector<uint8_t> composed_;
  std::optional<CursorPicture> arrow_;
  QRect desktop_;  // the root's size at the last desktop grab; none before the first
  SelectionReader clipboard_;
};

}  // namespace

std::unique_ptr<ScreenDevice> CreateScreenDevice() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
  return std::make_unique<X11ScreenDevice>(x11->connection(), x11->display());
}
