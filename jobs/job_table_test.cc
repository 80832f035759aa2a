#include "jobs/job_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pelorin {
namespace {

using std::chrono::seconds;

// A table whose clock the test moves and whose ids count up.
struct Table {
  std::chrono::steady_clock::time_point now{std::chrono::hours(100)};
  int next = 0;
  JobTable table{[this] { return "job" + std::to_string(next++); }, [this] { return now; }};
};

TEST(JobTable, KeepsDataAndPartsAsGiven) {
  Table t;
  std::string play = t.table.addJob(R"({"packed":"QUJD","n":3})", std::nullopt);
  std::string print =
      t.table.addJob(R"( {"title": "x"} )", std::vector<std::string>{"host", "score"});
  EXPECT_NE(play, print);

  auto p = t.table.getJob(play);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Data, R"({"packed":"QUJD","n":3})");
  EXPECT_FALSE(p->Parts);
  EXPECT_EQ(p->Made, t.now);

  auto k = t.table.getJob(print);
  ASSERT_TRUE(k && k->Parts);
  EXPECT_EQ(k->Data, R"( {"title": "x"} )");
  EXPECT_EQ(*k->Parts, (std::vector<std::string>{"host", "score"}));

  // Looking a job up leaves it in the table, so a window can load again.
  EXPECT_TRUE(t.table.getJob(play));
  EXPECT_FALSE(t.table.getJob("job99"));
  EXPECT_FALSE(t.table.getJob(""));
}

TEST(JobTable, TheNextJobDropsJobsOlderThanTwoHours) {
  struct Case {
    const char* name;
    seconds age;
    bool kept;
  };
  const Case cases[] = {
      {"one second", seconds(1), true},
      {"exactly two hours", seconds(7200), true},
      {"two hours and a second", seconds(7201), false},
      {"a day", seconds(86400), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    std::string old = t.table.addJob("1", std::nullopt);
    t.now += c.age;
    // Age alone drops nothing: the old job is found until a job is made.
    EXPECT_TRUE(t.table.getJob(old));
    std::string fresh = t.table.addJob("2", std::nullopt);
    EXPECT_EQ(t.table.getJob(old).has_value(), c.kept);
    EXPECT_TRUE(t.table.getJob(fresh));
  }
}

TEST(JobTable, ARepeatedIdIsNotReused) {
  std::vector<std::string> ids = {"a", "a", "b"};
  std::size_t at = 0;
  JobTable table([&] { return ids[at++]; });
  EXPECT_EQ(table.addJob("1", std::nullopt), "a");
  EXPECT_EQ(table.addJob("2", std::nullopt), "b");
  EXPECT_EQ(table.getJob("a")->Data, "1");
}

TEST(JobTable, ConcurrentJobsAllLand) {
  std::atomic<int> next{0};
  JobTable table([&] { return std::to_string(next++); });
  std::vector<std::thread> threads;
  std::vector<std::string> ids(8 * 50);
  for (int w = 0; w < 8; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i) {
        ids[w * 50 + i] = table.addJob(std::to_string(w * 50 + i), std::nullopt);
        (void)table.getJob(ids[w * 50 + i]);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(table.getJob(ids[i])->Data, std::to_string(i));
}

}  // namespace
}  // namespace pelorin
