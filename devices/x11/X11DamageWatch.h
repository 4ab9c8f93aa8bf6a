#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/PixelGeometry.h"
#include "devices/x11/XcbHolders.h"

// What the X server has drawn on the screen, as its DAMAGE extension reports it for the root and
// every window in it. It listens on a connection of its own, so that no toolkit takes its events.
// Under a compositing manager nothing is trusted: what reaches the screen is then the
// compositor's to paint, and not every compositor paints in a way that the server sees.
class X11DamageWatch {
 public:
  // Nothing where no server answers on displayName (empty: DISPLAY) or it lacks the extension.
  static std::unique_ptr<X11DamageWatch> Open(const std::string& displayName);

  X11DamageWatch(XcbConnection connection, uint32_t damage, uint32_t compositorAtom,
                 uint8_t notifyEvent);
  X11DamageWatch(const X11DamageWatch&) = delete;
  X11DamageWatch& operator=(const X11DamageWatch&) = delete;
  ~X11DamageWatch();

  // Forgets what was drawn so far, before a grab: what the server draws from the moment this
  // returns counts as drawn since.
  void Reset();
  // True only when the server has drawn nothing that touches rect since the last Reset, no
  // compositing manager has run meanwhile, and the connection is sound.
  bool Untouched(const PixelRect& rect);

 private:
  // Waits for the server to have handled every request before, which also sends every event
  // before it; true when no compositing manager holds its selection.
  bool RoundTripUncomposited();
  // Notes the areas of the damage events that have come in since the last Reset.
  void TakeEvents();

  XcbConnection connection_;
  uint32_t damage_;
  uint32_t compositorAtom_;
  uint8_t notifyEvent_;
  uint32_t resetSequence_ = 0;  // of the subtraction that emptied the damage
  bool trusted_ = false;        // since the last Reset
  std::vector<PixelRect> drawn_;
};
