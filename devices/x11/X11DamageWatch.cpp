#include "devices/x11/X11DamageWatch.h"

#include <xcb/damage.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Beyond this many areas, each new one widens the last to their bounding box: a busy screen is
// then simply changed, and the list stays small.
constexpr size_t kMaxAreas = 64;

PixelRect Bounding(const PixelRect& a, const PixelRect& b) {
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  return {left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}

}  // namespace

std::unique_ptr<X11DamageWatch> X11DamageWatch::Open(const std::string& displayName) {
  int screenNumber = 0;
  XcbConnection connection(
      xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber));
  if (!connection || xcb_connection_has_error(connection.get()) != 0) return nullptr;
  xcb_connection_t* c = connection.get();
  // Asking a server for an extension it lacks closes the whole connection, so look first.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
  if (extension == nullptr || !extension->present) return nullptr;
  XcbReply<xcb_damage_query_version_reply_t> version(
      xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
  if (!version) return nullptr;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
    xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  const uint32_t damage = xcb_generate_id(c);
  // Each area once, as it is first drawn after the damage was last emptied.
  XcbReply<xcb_generic_error_t> error(
      xcb_request_check(c, xcb_damage_create_checked(c, damage, screens.data->root,
                                                     XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES)));
  if (error) return nullptr;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(screenNumber);
  const xcb_atom_t compositor = InternAtom(c, selection.c_str(), false);
  const auto notify = static_cast<uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
  return std::make_unique<X11DamageWatch>(std::move(connection), damage, compositor, notify);
}

X11DamageWatch::X11DamageWatch(XcbConnection connection, uint32_t damage, uint32_t compositorAtom,
                               uint8_t notifyEvent)
    : connection_(std::move(connection)),
      damage_(damage),
      compositorAtom_(compositorAtom),
      notifyEvent_(notifyEvent) {}

X11DamageWatch::~X11DamageWatch() {
  xcb_damage_destroy(connection_.get(), damage_);
  xcb_flush(connection_.get());
}

void X11DamageWatch::Reset() {
  xcb_connection_t* c = connection_.get();
  resetSequence_ = xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE).sequence;
  drawn_.clear();
  // The grab that follows goes on another connection: the damage is empty before it starts.
  trusted_ = RoundTripUncomposited();
  TakeEvents();
}

bool X11DamageWatch::Untouched(const PixelRect& rect) {
  if (!trusted_ || !RoundTripUncomposited()) return false;
  TakeEvents();
  return std::none_of(drawn_.begin(), drawn_.end(),
                      [&](const PixelRect& area) { return !Intersection(area, rect).Empty(); });
}

bool X11DamageWatch::RoundTripUncomposited() {
  xcb_connection_t* c = connection_.get();
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, compositorAtom_), nullptr));
  return owner && owner->owner == XCB_NONE && xcb_connection_has_error(c) == 0;
}

void X11DamageWatch::TakeEvents() {
  while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_.get())}) {
    if ((event->response_type & 0x7f) != notifyEvent_) continue;
    // An event carries the last request of ours that the server had handled when it was made:
    // one from before the subtraction tells of drawing that the grab after it holds.
    if (static_cast<int32_t>(event->full_sequence - resetSequence_) < 0) continue;
    const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
    const PixelRect area(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
    if (drawn_.size() < kMaxAreas) {
      drawn_.push_back(area);
    } else {
      drawn_.back() = Bounding(drawn_.back(), area);
    }
  }
}
