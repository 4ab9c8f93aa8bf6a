// The capture frame's requests to the X server behind Qt's own connection, and the window
// manager's answers: EWMH states and moves, ICCCM size hints, XFixes shapes.
#include "qt/x11/X11FrameDesktop.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/x11/XcbHolders.h"

#include <xcb/xfixes.h>

namespace {

// Tells of each ConfigureNotify of one window that Qt's connection receives.
class ConfigureWatch final : public WindowWatch, public QAbstractNativeEventFilter {
 public:
  // Needs the application object to exist already. From here on the application calls
  // nativeEventFilter for each native event, whichever window it belongs to, so the window has to
  // be checked there.
  ConfigureWatch(xcb_window_t window, std::function<void()> configured)
      : window_(window), configured_(std::move(configured)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  // The application holds this object's address, so a copy would not be the filter that was
  // installed.
  ConfigureWatch(const ConfigureWatch&) = delete;
  ConfigureWatch& operator=(const ConfigureWatch&) = delete;
  // The filter takes itself off the application as it goes.
  ~ConfigureWatch() override = default;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
    // The message is an xcb event only under this type name; the cast below relies on it.
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Real and synthetic ones alike: a window manager tells a move by a synthetic one.
    if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
        reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == window_)
      configured_();
    // False lets Qt handle the event too; it needs the same ConfigureNotify to keep its own idea
    // of the window's geometry.
    return false;
  }

 private:
  xcb_window_t window_;
  std::function<void()> configured_;
};

// Works on raw window ids and device pixels, past Qt's scaling. The connection is borrowed and
// never closed here. A reply that fails comes back null and is checked before it is read.
class X11FrameDesktop final : public FrameDesktop {
 public:
  // Takes the root of the first screen; positions are measured from it and messages to the window
  // manager are sent to it.
  explicit X11FrameDesktop(xcb_connection_t* connection)
      : connection_(connection),
        root_(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root) {}

  void KeepOffTaskbars(QWindow& window) override {
    // Qt merges its own states into what the unmapped window holds when it maps it; a window
    // manager that kept the states from the last showing keeps them once.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = InternAtom(connection_, "_NET_WM_STATE", false);
    if (state == XCB_ATOM_NONE) return;
    XcbReply<xcb_get_property_reply_t> held(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    // With no property, or one of another format, atoms is null and count is 0; the search below
    // then runs over an empty range and finds nothing, so both states are appended.
    const auto* atoms = held && held->format == 32
                            ? static_cast<const xcb_atom_t*>(xcb_get_property_value(held.get()))
                            : nullptr;
    const int count = atoms ? xcb_get_property_value_length(held.get()) / 4 : 0;
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
      const xcb_atom_t skip = InternAtom(connection_, name, false);
      if (skip == XCB_ATOM_NONE || std::find(atoms, atoms + count, skip) != atoms + count) continue;
      // Appending leaves the states already in the property as they are.
      xcb_change_property(connection_, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                          &skip);
    }
  }

  std::optional<QRect> WindowRect(QWindow& window) override {
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two.
    const auto geometryCookie = xcb_get_geometry(connection_, id);
    // The x and y of the geometry reply are relative to the parent, which is often the window
    // manager's border window, so the window's own origin is translated to the root instead.
    const auto originCookie = xcb_translate_coordinates(connection_, id, root_, 0, 0);
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection_, originCookie, nullptr));
    if (!geometry || !origin) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  }

  void PlaceWindow(QWindow& window, const QRect& rect) override {
    // This comes before the resize, because a window manager that still saw the steps could round
    // the size to them.
    FreeSizeSteps(static_cast<xcb_window_t>(window.winId()));
    // X refuses a width or height of zero, so both are at least 1.
    const int32_t values[] = {rect.x(), rect.y(), std::max(1, rect.width()),
                              std::max(1, rect.height())};
    xcb_configure_window(connection_, static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection_);
  }

  void CutHole(QWindow& window, QSize size, const QRect& hole) override {
    // The whole window minus the hole: the bands above and below it, and beside it.
    const QRect whole(QPoint(0, 0), size);
    // For a window of 200 x 100 and a hole at (20, 10) of 100 x 50, bottom() is 59 and right() is
    // 119. The bands are 200 x 10 above, 200 x 40 from y 60, 20 x 50 on the left and 80 x 50 from
    // x 120: 15000 pixels, the 20000 of the window less the 5000 of the hole.
    const QRect cut = hole.intersected(whole);
    std::vector<xcb_rectangle_t> parts;
    auto add = [&parts](int x, int y, int width, int height) {
      // A hole that touches an edge leaves an empty band there, which is dropped; a negative size
      // would wrap around in the unsigned cast.
      if (width > 0 && height > 0)
        parts.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y),
                         static_cast<uint16_t>(width), static_cast<uint16_t>(height)});
    };
    // An empty hole, or one wholly outside the window, gives the window its full shape back.
    if (cut.isEmpty()) {
      add(0, 0, size.width(), size.height());
    } else {
      add(0, 0, size.width(), cut.top());
      add(0, cut.bottom() + 1, size.width(), size.height() - cut.bottom() - 1);
      add(0, cut.top(), cut.left(), cut.height());
      add(cut.right() + 1, cut.top(), size.width() - cut.right() - 1, cut.height());
    }
    const xcb_xfixes_region_t region = xcb_generate_id(connection_);
    xcb_xfixes_create_region(connection_, region, static_cast<uint32_t>(parts.size()),
                             parts.data());
    // The bounding shape limits input as well as drawing, so clicks in the hole reach whatever
    // lies beneath.
    xcb_xfixes_set_window_shape_region(connection_, static_cast<xcb_window_t>(window.winId()),
                                       XCB_SHAPE_SK_BOUNDING, 0, 0, region);
    // The server has applied the region by the time it handles this request, so the id need not be
    // kept.
    xcb_xfixes_destroy_region(connection_, region);
    xcb_flush(connection_);
  }

  std::unique_ptr<WindowWatch> WatchWindow(QWindow& window,
                                           const std::function<void(QRect)>& changed) override {
    // The callback keeps this object and the window by reference, so the watch must be destroyed
    // before either of them. It asks the server for the rectangle because a real event's position
    // is relative to the parent and a synthetic one's to the root. When the window cannot be read,
    // changed is not called.
    return std::make_unique<ConfigureWatch>(
        static_cast<xcb_window_t>(window.winId()), [this, &window, changed] {
          if (const std::optional<QRect> rect = WindowRect(window)) changed(*rect);
        });
  }

  void CancelDrag(QWindow& window) override {
    if (!Supported("_NET_WM_MOVERESIZE")) return;
    // Zeroed first, so the fields not set below, the pointer position among them, go out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = Atom("_NET_WM_MOVERESIZE");
    message.data.data32[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = 1;  // from an application
    // Sent to the root with these two masks, the message reaches the window manager, which selects
    // for them there; the window concerned is named inside the message.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }

 private:
  // Under a scale factor Qt asks the window manager to size the window in steps of the factor,
  // its own pixel: the window is let take every size in device pixels.
  void FreeSizeSteps(xcb_window_t window) {
    constexpr uint32_t kResizeSteps = 1U << 6;  // PResizeInc
    constexpr int kFields = 18, kFlags = 0, kStepWidth = 9, kStepHeight = 10;
    XcbReply<xcb_get_property_reply_t> hints(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, kFields),
                               nullptr));
    // A property that is missing or shorter than the full 18 fields is left alone, so the copy
    // below cannot read past its end.
    if (!hints || hints->format != 32 || xcb_get_property_value_length(hints.get()) < kFields * 4)
      return;
    std::vector<uint32_t> fields(kFields);
    std::memcpy(fields.data(), xcb_get_property_value(hints.get()), kFields * 4);
    // Without the flag, or with both steps at 1 or less, no rounding takes place and nothing is
    // written. With steps of 2, a width of 301 could become 300.
    if ((fields[kFlags] & kResizeSteps) == 0 ||
        (fields[kStepWidth] <= 1 && fields[kStepHeight] <= 1))
      return;
    fields[kStepWidth] = 1;
    fields[kStepHeight] = 1;
    // Replaces the whole property with what was read, so the minimum and maximum sizes and the
    // other hints survive and only the steps change.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, kFields, fields.data());
  }

  // Whether the window manager says it knows the atom of this name.
  bool Supported(const char* name) {
    const xcb_atom_t wanted = Atom(name);
    const xcb_atom_t supported = Atom("_NET_SUPPORTED");
    // XCB_ATOM_NONE stands for no atom, so there is nothing to look up.
    if (wanted == XCB_ATOM_NONE || supported == XCB_ATOM_NONE) return false;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, supported, XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and each atom takes four.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
  }

  // May give XCB_ATOM_NONE; CancelDrag puts the atom in its message only after Supported has ruled
  // that out.
  xcb_atom_t Atom(const char* name) { return InternAtom(connection_, name, true); }

  xcb_connection_t* connection_;
  xcb_window_t root_;
};

}  // namespace

// The connection must outlive the returned object, which keeps the bare pointer.
std::unique_ptr<FrameDesktop> CreateX11FrameDesktop(xcb_connection_t* connection) {
  return std::make_unique<X11FrameDesktop>(connection);
}
