#include "core/session/ChainSteps.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr std::optional<CaptureTarget> kNone = std::nullopt;

struct Change {
  std::optional<CaptureTarget> from, to;
  ChainSteps steps;
};

// Every change of source: the start (from none), the end (to none), between two sources, and a
// number that names no source, as a hand-edited file may give.
TEST(ChainSteps, LeaveTheOldClipboardAndJoinTheNew) {
  const Change changes[] = {
      {kNone, CaptureTarget::Clipboard, {false, true}},
      {kNone, CaptureTarget::Frame, {false, false}},
      {kNone, TargetOf(7), {false, false}},
      {CaptureTarget::Clipboard, kNone, {true, false}},
      {CaptureTarget::Desktop, kNone, {false, false}},
      {CaptureTarget::Clipboard, CaptureTarget::Frame, {true, false}},
      {CaptureTarget::Clipboard, CaptureTarget::Foreground, {true, false}},
      {CaptureTarget::Desktop, CaptureTarget::Clipboard, {false, true}},
      {CaptureTarget::Clipboard, CaptureTarget::Clipboard, {true, true}},
      {CaptureTarget::Frame, CaptureTarget::Desktop, {false, false}},
      {TargetOf(7), CaptureTarget::Clipboard, {false, true}},
      {CaptureTarget::Clipboard, TargetOf(-1), {true, false}},
  };
  for (const Change& change : changes) {
    const ChainSteps steps = ChainStepsFor(change.from, change.to);
    EXPECT_EQ(steps, change.steps) << "from " << (change.from ? int(*change.from) : -9) << " to "
                                   << (change.to ? int(*change.to) : -9) << ": leave "
                                   << steps.leave << " join " << steps.join;
  }
}

}  // namespace
