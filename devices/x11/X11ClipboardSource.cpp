// Another program's picture on the X clipboard, read on a connection of our own: grabs and
// Qt's own events stay on Qt's connection.
#include "devices/x11/X11ClipboardSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/UniqueFd.h"
#include "devices/x11/XcbHolders.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xfixes.h>

namespace {

using Deadline = std::chrono::steady_clock::time_point;
using Bytes = std::vector<uint8_t>;

// One change of the clipboard's owner, as the server told of it (XFixes).
struct OwnerChange {
  ClipboardOwnership ownership;
  std::chrono::steady_clock::time_point heard;
  unsigned sequence = 0;  // our last question that the server had taken before the change
  bool copy = false;      // an owner took the clipboard; not one that went
};

// Reads the clipboard on a connection of its own, from one thread at a time. Qt's connection
// hands its events to Qt, and Qt's own reading waits far too long on an owner that never answers;
// here every wait ends at a deadline, or at once when reading is stopped, and nothing beyond a
// given size is taken. Each change of owner is heard as the server tells of it, and the copy it
// made is asked for with the time the owner gave it: the server refuses the question once a later
// copy has taken the clipboard, so that no picture is taken for another copy's.
class X11ClipboardSource final : public ClipboardSource {
 public:
  explicit X11ClipboardSource(std::string displayName)
      : displayName_(std::move(displayName)),
        stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  X11ClipboardSource(const X11ClipboardSource&) = delete;
  X11ClipboardSource& operator=(const X11ClipboardSource&) = delete;

  void StopClipboardReads() override { Signal(stop_); }
  void Wake() override { Signal(wake_); }

  void Follow() override {
    changes_.clear();
    answers_.clear();
    if (Stopped() || !Connect()) return;
    // A round trip: every change that the server made before it has been heard after it.
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_.get(), xcb_get_selection_owner(connection_.get(), clipboard_), nullptr));
    TakePendingEvents();
    changes_.clear();
  }

  std::optional<ClipboardBytes> NextCopy(std::chrono::milliseconds timeout,
                                         size_t maxBytes) override {
    for (;;) {
      if (!answers_.empty()) {
        ClipboardBytes answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
      }
      if (Stopped()) return std::nullopt;
      if (!connection_ || xcb_connection_has_error(connection_.get()) != 0) {
        WaitUntilWoken(-1);
        return std::nullopt;
      }
      if (changes_.empty()) {
        if (!WaitForChange()) return std::nullopt;
        continue;
      }
      const OwnerChange change = changes_.front();
      changes_.pop_front();
      if (change.copy) Read(change, std::chrono::steady_clock::now() + timeout, maxBytes);
    }
  }

 private:
  static void Signal(const UniqueFd& fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd.get(), &one, sizeof one);
  }

  bool Stopped() const {
    pollfd descriptor{stop_.get(), POLLIN, 0};
    return ::poll(&descriptor, 1, 0) > 0;
  }

  // Waits for a wake, the stop or, when one is given, the connection to have something to read;
  // false for the first two, the wake taken.
  bool WaitUntilWoken(int connection) {
    pollfd descriptors[] = {
        {stop_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}, {connection, POLLIN, 0}};
    ::poll(descriptors, connection >= 0 ? 3 : 2, -1);
    if (descriptors[1].revents != 0) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t taken = ::read(wake_.get(), &count, sizeof count);
      return false;
    }
    return descriptors[0].revents == 0;
  }

  // Waits until a change of owner has been heard; false when woken or stopped first.
  bool WaitForChange() {
    xcb_flush(connection_.get());
    while (changes_.empty()) {
      TakePendingEvents();
      if (!changes_.empty()) return true;
      if (xcb_connection_has_error(connection_.get()) != 0) return false;
      if (!WaitUntilWoken(xcb_get_file_descriptor(connection_.get()))) return false;
    }
    return true;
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
    if (clipboard_ == XCB_ATOM_NONE || property_ == XCB_ATOM_NONE) {
      connection_.reset();
      return false;
    }
    WatchOwners();
    return true;
  }

  // Asks the server to tell of every change of the clipboard's owner.
  void WatchOwners() {
    xcb_connection_t* c = connection_.get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes == nullptr || !xfixes->present) return;
    XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    if (!version) return;
    ownerNotice_ = static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    xcb_xfixes_select_selection_input(c, window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  }

  xcb_atom_t Atom(const char* name) { return InternAtom(connection_.get(), name, false); }

  // A change of owner is kept, in its order, until it has been read.
  void Note(const xcb_generic_event_t& event) {
    if (ownerNotice_ == 0 || (event.response_type & 0x7f) != ownerNotice_) return;
    xcb_xfixes_selection_notify_event_t notice;
    std::memcpy(&notice, &event, sizeof notice);
    if (notice.selection != clipboard_) return;
    ++changeCount_;
    changes_.push_back({{notice.owner, notice.timestamp, notice.selection_timestamp, changeCount_},
                        std::chrono::steady_clock::now(),
                        event.full_sequence,
                        notice.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                            notice.owner != XCB_NONE});
  }

  // Answers to earlier questions that came after their deadline mean nothing now; changes of
  // owner are kept.
  void TakePendingEvents() {
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())})
      Note(*event);
  }

  // Asks for the picture of one copy and keeps the answers that it gave, in the order of the
  // copies: the copy's own, or that it was missed and the answer of the later copy that the
  // picture came from.
  void Read(const OwnerChange& copy, Deadline deadline, size_t maxBytes) {
    TakePendingEvents();
    Bytes targets;
    Transfer transfer =
        Convert(targetsAtom_, copy.ownership.selectionTime, deadline, 1 << 20, targets);
    xcb_atom_t format = XCB_ATOM_NONE;
    Bytes bytes;
    if (transfer == Transfer::Done) {
      format = PictureTarget(targets);
      if (format == XCB_ATOM_NONE) {
        // Named no picture: text, files. The question may have reached a later copy's owner;
        // then the copies before it were missed.
        if (Reached() >= 0) Answered(copy);
        return;
      }
      transfer = Convert(format, copy.ownership.selectionTime, deadline, maxBytes, bytes);
    }
    switch (transfer) {
      case Transfer::Refused:
        // The server refuses once a later copy has taken the clipboard or the owner has gone, and
        // an owner refuses a question older than the copy it holds now: a change heard before
        // the refusal came took the copy's place. An owner may also refuse of its own; then it
        // offers nothing.
        if (Reached() >= 0 || std::min(changes_.size(), heardByAnswer_) > 0)
          Keep(copy, ClipboardBytes::Answer::Missed);
        else if (format != XCB_ATOM_NONE)
          Keep(copy, ClipboardBytes::Answer::NoAnswer);
        return;
      case Transfer::Failed:
        Keep(Answered(copy), ClipboardBytes::Answer::NoAnswer);
        return;
      case Transfer::Done:
        Keep(Answered(copy), ClipboardBytes::Answer::Picture, std::move(bytes));
        return;
    }
  }

  // Of the changes heard after the copy being read, the last that the server had made before it
  // took our last question: its owner was asked. -1 when the copy's own owner was.
  int Reached() const {
    int reached = -1;
    for (size_t i = 0; i < changes_.size(); ++i)
      if (changes_[i].sequence < question_) reached = static_cast<int>(i);
    return reached;
  }

  // The copy that the last answer came from. The owner that was asked answers with what it holds
  // when it answers: a copy that it made before, of which we heard before its answer came, is
  // what it sent. Each copy before that one was missed, and is said so; the changes up to it are
  // done with.
  OwnerChange Answered(const OwnerChange& copy) {
    const int reached = Reached();
    const std::uint32_t owner =
        reached < 0 ? copy.ownership.owner : changes_[static_cast<size_t>(reached)].ownership.owner;
    int answered = reached;
    for (auto i = static_cast<size_t>(std::max(reached, 0));
         i < std::min(changes_.size(), heardByAnswer_); ++i)
      if (changes_[i].copy && changes_[i].ownership.owner == owner) answered = static_cast<int>(i);
    if (answered < 0) return copy;
    Keep(copy, ClipboardBytes::Answer::Missed);
    for (int i = 0; i < answered; ++i)
      if (changes_[static_cast<size_t>(i)].copy)
        Keep(changes_[static_cast<size_t>(i)], ClipboardBytes::Answer::Missed);
    const OwnerChange last = changes_[static_cast<size_t>(answered)];
    changes_.erase(changes_.begin(), changes_.begin() + answered + 1);
    return last;
  }

  void Keep(const OwnerChange& copy, ClipboardBytes::Answer answer, Bytes bytes = {}) {
    answers_.push_back({answer, std::move(bytes), copy.ownership, copy.heard});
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

  // Asks the owner of the copy made at time for target and collects its answer, sent whole or in
  // increments. Failed when the deadline passes, the connection breaks or more than maxBytes come.
  Transfer Convert(xcb_atom_t target, xcb_timestamp_t time, Deadline deadline, size_t maxBytes,
                   Bytes& data) {
    xcb_delete_property(connection_.get(), window_, property_);
    question_ =
        xcb_convert_selection(connection_.get(), window_, clipboard_, target, property_, time)
            .sequence;
    heardByAnswer_ = 0;
    const auto answer = WaitFor<xcb_selection_notify_event_t>(
        XCB_SELECTION_NOTIFY, deadline, [&](const xcb_selection_notify_event_t& notify) {
          return notify.requestor == window_ && notify.target == target;
        });
    if (!answer) return Transfer::Failed;
    heardByAnswer_ = changes_.size();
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
      Bytes piece;
      if (!TakeProperty(maxBytes - static_cast<size_t>(data.size()), piece, type))
        return Transfer::Failed;
      if (piece.empty()) return Transfer::Done;
      data.insert(data.end(), piece.begin(), piece.end());
    }
  }

  // Reads and deletes the property; false when it holds more than maxBytes.
  bool TakeProperty(size_t maxBytes, Bytes& data, xcb_atom_t& type) {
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
    const auto* value = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
    data.assign(value, value + length);
    return true;
  }

  // The first of the picture formats we read that the owner offers, in our order of preference.
  xcb_atom_t PictureTarget(const Bytes& targets) {
    const auto count = static_cast<size_t>(targets.size()) / sizeof(xcb_atom_t);
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (size_t i = 0; i < count; ++i) {
      xcb_atom_t atom;
      std::memcpy(&atom, targets.data() + i * sizeof atom, sizeof atom);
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
        std::memcpy(&best, targets.data() + i * sizeof best, sizeof best);
      }
    }
    return best;
  }

  std::string displayName_;
  UniqueFd stop_;
  UniqueFd wake_;
  XcbConnection connection_;
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t clipboard_ = XCB_ATOM_NONE;
  xcb_atom_t targetsAtom_ = XCB_ATOM_NONE;
  xcb_atom_t incr_ = XCB_ATOM_NONE;
  xcb_atom_t property_ = XCB_ATOM_NONE;
  uint8_t ownerNotice_ = 0;  // the event type of a change of owner; 0 without XFixes
  std::uint32_t changeCount_ = 0;
  std::deque<OwnerChange> changes_;     // heard and not read yet, oldest first
  std::deque<ClipboardBytes> answers_;  // read and not handed over yet, oldest first
  unsigned question_ = 0;               // the last question's sequence number
  size_t heardByAnswer_ = 0;            // how many of changes_ were heard before its answer
};

}  // namespace

std::unique_ptr<ClipboardSource> CreateX11ClipboardSource(std::string displayName) {
  return std::make_unique<X11ClipboardSource>(std::move(displayName));
}
