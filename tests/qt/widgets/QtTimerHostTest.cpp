#include "qt/widgets/QtTimerHost.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

namespace {

TEST(QtTimerHost, TicksCarryTheirIdUntilStopped) {
  std::vector<int> ticks;
  QtTimerHost host([&](int id) { ticks.push_back(id); });
  host.StopTimer(1);  // not running: nothing happens
  host.StartTimer(2, 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 2; }));
  EXPECT_EQ(ticks, std::vector<int>(ticks.size(), 2));
  host.StopTimer(2);
  const size_t stopped = ticks.size();
  QTest::qWait(30);
  EXPECT_EQ(ticks.size(), stopped);
}

// A handler slower than the period is not called again for every period it took.
TEST(QtTimerHost, TicksDoNotPileUp) {
  int ticks = 0;
  QtTimerHost host([&](int) {
    if (++ticks == 1) QTest::qSleep(100);
  });
  host.StartTimer(1, 10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }));
  QTest::qWait(15);
  host.StopTimer(1);
  EXPECT_LE(ticks, 4) << "ten periods passed during the first tick";
}

}  // namespace
