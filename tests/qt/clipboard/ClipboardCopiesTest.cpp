#include "qt/clipboard/ClipboardCopies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = ClipboardOffer::Kind;

ClipboardOffer Offer(Kind kind, std::uint32_t owner) {
  ClipboardOffer offer;
  offer.kind = kind;
  offer.ownership.owner = owner;
  offer.noticed = owner * 10;
  return offer;
}

// One step on the queue, and what it must show after it.
struct Step {
  std::string what;        // "bytes N", "unreadable N", "missed N", "decode", "decode-none", "take"
  bool room;               // HasRoom after the step
  std::string taken = "";  // for "take": "kind/owner/copies/noticed", "" for none
};

std::string Describe(const std::optional<ClipboardCopies::Ready>& ready) {
  if (!ready) return "";
  const char* kinds[] = {"picture", "unreadable", "missed"};
  std::string described = kinds[static_cast<int>(ready->offer.kind)];
  for (const std::uint32_t value :
       {ready->offer.ownership.owner, ready->offer.copies, ready->offer.noticed})
    described.append("/").append(std::to_string(value));
  if (!ready->picture.isNull())
    described.append("/").append(std::to_string(ready->picture.width()));
  return described;
}

struct Script {
  const char* name;
  std::vector<Step> steps;
};

class Queue : public testing::TestWithParam<Script> {};

// The copies leave in the order they came, each once it is decoded; the queue has room while
// fewer than kMaxCopies wait and what they hold stays below kMaxBytes, the bytes of a picture
// counting until it is taken, as they came and once decoded.
TEST_P(Queue, KeepsOrderAndBounds) {
  ClipboardCopies copies;
  std::vector<std::optional<ClipboardCopies::ToDecode>> decoding;
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    const std::string verb = step.what.substr(0, step.what.find(' '));
    const std::uint32_t owner =
        verb.size() < step.what.size() ? std::stoul(step.what.substr(verb.size() + 1)) : 0;
    std::string taken;
    if (verb == "bytes")  // a picture of owner * 1 KiB
      copies.PutBytes(Offer(Kind::Picture, owner), QByteArray(owner * 1024, 'x'));
    else if (verb == "huge")  // half of what the queue holds
      copies.PutBytes(Offer(Kind::Picture, owner), QByteArray(ClipboardCopies::kMaxBytes / 2, 'x'));
    else if (verb == "unreadable")
      copies.PutDone(Offer(Kind::Unreadable, owner));
    else if (verb == "missed")
      copies.PutDone(Offer(Kind::Missed, owner));
    else if (verb == "decode")  // the next one's bytes are taken to be decoded
      decoding.push_back(copies.NextToDecode());
    else if (verb == "decoded") {  // the first taken becomes a picture owner pixels wide
      ASSERT_TRUE(decoding.front().has_value()) << i;
      copies.Decoded(
          decoding.front()->id,
          owner == 0 ? QImage() : QImage(static_cast<int>(owner), 1, QImage::Format_RGB32));
      decoding.erase(decoding.begin());
    } else if (verb == "take")
      taken = Describe(copies.TakeReady());
    else if (verb == "clear")
      copies.Clear();
    else
      FAIL() << step.what;
    EXPECT_EQ(taken, step.taken) << i << ": " << step.what;
    EXPECT_EQ(copies.HasRoom(), step.room) << i << ": " << step.what;
  }
}

std::vector<Step> Fill(int count, const char* verb) {
  std::vector<Step> steps;
  for (int i = 1; i <= count; ++i)
    steps.push_back({std::string(verb).append(" ").append(std::to_string(i)),
                     static_cast<std::size_t>(i) < ClipboardCopies::kMaxCopies});
  return steps;
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

INSTANTIATE_TEST_SUITE_P(
    , Queue,
    testing::Values(Script{"OldestFirstOnceDecoded",
                           {{"bytes 1", true},
                            {"unreadable 2", true},
                            {"take", true},  // the picture is not decoded yet: nothing leaves
                            {"decode", true},
                            {"take", true},
                            {"decoded 5", true},
                            {"take", true, "picture/1/1/10/5"},
                            {"take", true, "unreadable/2/1/20"},
                            {"take", true}}},
                    Script{"BytesThatAreNoPictureAreUnreadable",
                           {{"bytes 3", true},
                            {"decode", true},
                            {"decoded 0", true},
                            {"take", true, "unreadable/3/1/30"}}},
                    Script{"MissedCopiesInARowFoldIntoOne",
                           {{"missed 1", true},
                            {"missed 2", true},
                            {"bytes 3", true},
                            {"missed 4", true},
                            {"take", true, "missed/2/2/20"},
                            {"decode", true},
                            {"decoded 7", true},
                            {"take", true, "picture/3/1/30/7"},
                            {"take", true, "missed/4/1/40"}}},
                    Script{"NoRoomOnceTheMostWait",
                           Then(Fill(ClipboardCopies::kMaxCopies, "unreadable"),
                                {{"missed 20", false},  // nothing to fold into: an offer of its own
                                 {"take", false, "unreadable/1/1/10"},
                                 {"take", true, "unreadable/2/1/20"}})},
                    Script{"PicturesCountAsTheyCameAndDecoded",
                           {{"huge 1", true},
                            {"huge 2", false},
                            {"decode", false},    // the decoder holds the bytes: they still count
                            {"decoded 1", true},  // now a small picture
                            {"take", true, "picture/1/1/10/1"},
                            {"decode", true},
                            {"take", true}}},
                    Script{"ClearDropsAllAndWhatIsBeingDecoded",
                           Then(Fill(ClipboardCopies::kMaxCopies, "bytes"),
                                {{"decode", false},
                                 {"clear", true},
                                 {"decoded 9", true},  // of a copy that is no longer here
                                 {"take", true},
                                 {"unreadable 30", true},
                                 {"take", true, "unreadable/30/1/300"}})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
