#include "control/ClipboardTrigger.h"

#include "base/Clock.h"

ClipboardTrigger::ClipboardTrigger(const Clock& clock, ClipboardReader& clipboard,
                                   std::function<int()> captureAndSave)
    : clock_(clock), clipboard_(clipboard), captureAndSave_(std::move(captureAndSave)) {
  clipboard_.AnswerTo([this](const ClipboardOffer& offer) { OnOffer(offer); });
}

ClipboardTrigger::~ClipboardTrigger() {
  clipboard_.Cancel();
  clipboard_.AnswerTo(nullptr);
}

void ClipboardTrigger::Join() {
  joinTime_ = clock_.Milliseconds();
  joined_ = true;
}

void ClipboardTrigger::Leave() {
  joined_ = false;
  handled_.reset();
  clipboard_.Cancel();
  clipboard_.Release();
}

void ClipboardTrigger::OnClipboardChanged() {
  if (!joined_) return;
  const std::uint32_t elapsed = clock_.Milliseconds() - joinTime_;
  if (elapsed <= kGuardMilliseconds) return;
  clipboard_.Fetch();
}

void ClipboardTrigger::OnOffer(const ClipboardOffer& offer) {
  if (joined_) {
    const bool newCopy = handled_ != offer.ownership;
    handled_ = offer.ownership;
    // A picture that could not be had reaches the capture too, which says so.
    if (newCopy && offer.kind != ClipboardOffer::Kind::Nothing) captureAndSave_();
  }
  clipboard_.Release();
}
