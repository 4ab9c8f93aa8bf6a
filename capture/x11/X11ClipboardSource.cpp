// Another program's picture on the X clipboard, read on a connection of our own: grabs and
// Qt's own events stay on Qt's connection.
#include "capture/x11/X11ClipboardSource.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UniqueFd.h"
#include "capture/x11/XcbHolders.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xfixes.h>

namespace {

// Reads the clipboard on a connection of its own, from one thread at a time. Qt's connection
// hands its events to Qt, and Qt's own reading waits far too long on an owner that never answers;
// here every wait ends at a deadline, or at once when reading is stopped, and nothing beyond a
// given size is taken. The server's notices of each change of owner (XFixes) tell which copy a
// read got.
class X11ClipboardSource final : public ClipboardSource {
 public:
  explicit X11ClipboardSource(std::string displayName)
      : displayName_(std::move(displayName)), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  X11ClipboardSource(const X11ClipboardSource&) = delete;
  X11ClipboardSource& operator=(const X11ClipboardSource&) = delete;

  // From any thread: a read under way ends now, and every later one at once.
  void StopClipboardReads() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
  }

  ClipboardBytes ReadClipboardPicture(std::chrono::milliseconds timeout, size_t maxBytes) override {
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
  XcbConnection connection_;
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

}  // namespace

std::unique_ptr<ClipboardSource> CreateX11ClipboardSource(std::string displayName) {
  return std::make_unique<X11ClipboardSource>(std::move(displayName));
}
