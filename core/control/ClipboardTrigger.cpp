/*
 * Turns the clipboard reader's answers into captures: joining notes the time and starts the
 * reader, an answer then passes the joined test and the guard time, and what is left either runs
 * the capture callback or ends in a logged and shown message.
 */
#include "core/control/ClipboardTrigger.h"

#include "core/base/Clock.h"
#include "core/control/FailureReport.h"
#include "core/control/MessagePresenter.h"
#include "core/resources/StringTable.h"

ClipboardTrigger::ClipboardTrigger(const Clock& clock, ClipboardReader& clipboard,
                                   MessagePresenter& messages, FailureReport& failures,
                                   std::function<int()> captureAndSave)
    : clock_(clock),
      clipboard_(clipboard),
      messages_(messages),
      failures_(failures),
      captureAndSave_(std::move(captureAndSave)) {
  clipboard_.AnswerTo([this](const ClipboardOffer& offer) { OnOffer(offer); });
}

ClipboardTrigger::~ClipboardTrigger() {
  // The reader's callback holds this object, so it is stopped first and then loses the callback;
  // otherwise an answer could reach a destroyed trigger.
  clipboard_.Cancel();
  clipboard_.AnswerTo(nullptr);
}

void ClipboardTrigger::Join() {
  // Set before Follow, so that an answer never meets the time of an earlier join.
  joinTime_ = clock_.Milliseconds();
  joined_ = true;
  clipboard_.Follow();
}

void ClipboardTrigger::Leave() {
  joined_ = false;
  clipboard_.Cancel();
}

void ClipboardTrigger::OnOffer(const ClipboardOffer& offer) {
  if (!joined_) return;
  // Unsigned subtraction holds across a wrap of the clock: joined at 4294967290 and noticed at 10
  // gives 16, still within the guard.
  const std::uint32_t elapsed = offer.noticed - joinTime_;
  if (elapsed <= kGuardMilliseconds) return;
  switch (offer.kind) {
    case ClipboardOffer::Kind::Picture:
    case ClipboardOffer::Kind::Unreadable:  // reaches the capture too, which says so
      captureAndSave_();
      return;
    case ClipboardOffer::Kind::Missed: {
      const std::string_view shown = StringTable::Load(StringTable::kClipboardCopiesLost);
      failures_.Failed(shown, {}, "copies left the clipboard before their pictures were read");
      messages_.Show(shown, MessageStyle::Exclamation);
      return;
    }
  }
}
