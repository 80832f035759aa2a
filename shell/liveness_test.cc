#include "shell/liveness.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace pelorin {
namespace {

using namespace std::chrono_literals;

struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  Liveness::Clock fn() {
    return [this] { return now; };
  }
};

TEST(Liveness, IdleOnlyStrictlyAfterTheLimitAndWhenNotBusy) {
  FakeClock clock;
  Liveness live(clock.fn());  // last seen: the moment of start
  clock.now += 45s;
  EXPECT_FALSE(live.idle()) << "exactly 45 s is not more than 45 s";
  clock.now += 1ms;
  EXPECT_TRUE(live.idle());

  live.setBusy(+1);
  EXPECT_TRUE(live.busy());
  EXPECT_FALSE(live.idle()) << "a running job keeps the process alive";
  live.setBusy(+1);
  live.setBusy(-1);
  EXPECT_FALSE(live.idle()) << "still one job running";
  clock.now += 10min;
  live.setBusy(-1);
  EXPECT_FALSE(live.busy());
  EXPECT_FALSE(live.idle()) << "the quiet time counts from the end of the busy spell";
  clock.now += 45s + 1ms;
  EXPECT_TRUE(live.idle());

  live.seen();
  EXPECT_FALSE(live.idle());
  clock.now += 45s + 1ms;
  EXPECT_TRUE(live.idle());
}

TEST(Liveness, WatchEndsTheProcessAtTheFirstCheckPastTheLimit) {
  FakeClock clock;
  Liveness live(clock.fn());
  std::vector<std::chrono::milliseconds> sleeps;
  int exits = 0;
  EXPECT_NO_THROW(live.watchWindows(
      [&](std::chrono::milliseconds d) {
        sleeps.push_back(d);
        clock.now += d;
        // A page calls at 20 s, so the limit runs from there.
        if (clock.now == std::chrono::steady_clock::time_point{} + 20s) live.seen();
        if (sleeps.size() > 100) throw std::runtime_error("the watch never ended");
      },
      [&] { ++exits; }));
  EXPECT_EQ(exits, 1);
  // Checks at 25 ... 65 s find at most 45 s of silence; 70 s finds 50 s.
  EXPECT_EQ(sleeps.size(), 14u);
  for (auto d : sleeps) EXPECT_EQ(d, 5s);
}

TEST(Liveness, WatchWaitsForABusyJobToEnd) {
  FakeClock clock;
  Liveness live(clock.fn());
  live.setBusy(+1);
  int checks = 0;
  bool exited = false;
  EXPECT_NO_THROW(live.watchWindows(
      [&](std::chrono::milliseconds d) {
        clock.now += d;
        // The job ends after two minutes.
        if (++checks == 24) live.setBusy(-1);
        if (checks > 100) throw std::runtime_error("the watch never ended");
      },
      [&] { exited = true; }));
  EXPECT_TRUE(exited);
  // The job ends at 120 s; checks at 125 ... 165 s find at most 45 s of
  // silence since, 170 s finds 50 s.
  EXPECT_EQ(checks, 34) << "ends at the first check past the limit after the job";
}

}  // namespace
}  // namespace pelorin
