#include "capture/ClipboardTrigger.h"

#include "base/Clock.h"
#include "capture/ClipboardReader.h"

ClipboardTrigger::ClipboardTrigger(const Clock& clock, ClipboardReader& clipboard,
                                   std::function<int()> captureAndSave)
    : clock_(clock), clipboard_(clipboard), captureAndSave_(std::move(captureAndSave)) {}

void ClipboardTrigger::Join() {
  joinTime_ = clock_.Milliseconds();
  joined_ = true;
}

void ClipboardTrigger::Leave() {
  joined_ = false;
  saved_.reset();
}

void ClipboardTrigger::OnClipboardChanged() {
  if (!joined_) return;
  const std::uint32_t elapsed = clock_.Milliseconds() - joinTime_;
  if (elapsed <= kGuardMilliseconds) return;

  const ClipboardOffer offer = clipboard_.Fetch();
  switch (offer.kind) {
    case ClipboardOffer::Kind::Nothing:
      saved_.reset();
      return;
    case ClipboardOffer::Kind::Picture:
      if (saved_ == offer.fingerprint) {
        clipboard_.Release();
        return;
      }
      saved_ = offer.fingerprint;
      break;
    case ClipboardOffer::Kind::Unreadable:
      // The capture finds nothing it can use and says so.
      saved_.reset();
      break;
  }
  if (captureAndSave_() == 0) saved_.reset();
  clipboard_.Release();
}
