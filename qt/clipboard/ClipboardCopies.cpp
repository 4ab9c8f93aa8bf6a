#include "qt/clipboard/ClipboardCopies.h"

#include <algorithm>
#include <utility>

void ClipboardCopies::Put(Copy copy) {
  bytes_ += copy.held;
  copies_.push_back(std::move(copy));
}

void ClipboardCopies::PutBytes(const ClipboardOffer& offer, QByteArray bytes) {
  const std::int64_t held = bytes.size();
  Put({nextId_++, offer, State::Waiting, std::move(bytes), {}, held, true});
}

void ClipboardCopies::PutDone(const ClipboardOffer& offer) {
  if (offer.kind == ClipboardOffer::Kind::Missed && !copies_.empty() &&
      copies_.back().state == State::Done &&
      copies_.back().offer.kind == ClipboardOffer::Kind::Missed) {
    ClipboardOffer& missed = copies_.back().offer;
    const std::uint32_t copies = missed.copies + offer.copies;
    missed = offer;
    missed.copies = copies;
    return;
  }
  Put({nextId_++, offer, State::Done, {}, {}, 0, false});
}

std::optional<ClipboardCopies::ToDecode> ClipboardCopies::NextToDecode() {
  const auto waiting = std::find_if(copies_.begin(), copies_.end(),
                                    [](const Copy& copy) { return copy.state == State::Waiting; });
  if (waiting == copies_.end()) return std::nullopt;
  waiting->state = State::Decoding;
  return ToDecode{waiting->id, std::exchange(waiting->bytes, {})};
}

void ClipboardCopies::Decoded(std::uint64_t id, QImage picture) {
  const auto decoded = std::find_if(copies_.begin(), copies_.end(),
                                    [id](const Copy& copy) { return copy.id == id; });
  if (decoded == copies_.end()) return;
  decoded->state = State::Done;
  if (picture.isNull()) decoded->offer.kind = ClipboardOffer::Kind::Unreadable;
  bytes_ += picture.sizeInBytes() - decoded->held;
  decoded->held = picture.sizeInBytes();
  decoded->picture = std::move(picture);
}

std::optional<ClipboardCopies::Ready> ClipboardCopies::TakeReady() {
  if (copies_.empty() || copies_.front().state != State::Done) return std::nullopt;
  Copy& oldest = copies_.front();
  Ready ready{oldest.offer, std::move(oldest.picture), oldest.answered};
  bytes_ -= oldest.held;
  copies_.pop_front();
  return ready;
}

void ClipboardCopies::Clear() {
  copies_.clear();
  bytes_ = 0;
}
