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
  constexpr int kThreads = 8;
  constexpr int kEach = static_cast<int>(kMaxJobs) / kThreads;
  std::atomic<int> next{0};
  JobTable table([&] { return std::to_string(next++); });
  std::vector<std::thread> threads;
  std::vector<std::string> ids(kThreads * kEach);
  for (int w = 0; w < kThreads; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        ids[w * kEach + i] = table.addJob(std::to_string(w * kEach + i), std::nullopt);
        (void)table.getJob(ids[w * kEach + i]);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(table.getJob(ids[i])->Data, std::to_string(i));
}

TEST(JobTable, TheOldestJobsGoPastTheCountOrTheSize) {
  const std::size_t kBig = kMaxJobBytes / 4;
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;  // data bytes of each job, in order
    std::size_t kept;                // how many of the newest stay
  };
  const Case cases[] = {
      {"one more than the count", std::vector<std::size_t>(kMaxJobs + 1, 10), kMaxJobs},
      {"many more than the count", std::vector<std::size_t>(3 * kMaxJobs, 1), kMaxJobs},
      {"exactly the size", {kBig, kBig, kBig, kBig}, 4},
      {"a byte past the size", {1, kBig, kBig, kBig, kBig}, 4},
      {"big jobs after small ones", {5, 5, 5, kBig, kBig, kBig, kBig + 1}, 3},
      {"one job larger than the size", {1, kMaxJobBytes + 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    std::vector<std::string> ids;
    for (std::size_t size : c.sizes) {
      ids.push_back(t.table.addJob(std::string(size, 'x'), std::nullopt));
      t.now += seconds(1);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(t.table.getJob(ids[i]).has_value(), i + c.kept >= ids.size()) << i;
    }
  }
}

TEST(JobTable, PartIdsCountTowardTheSize) {
  Table t;
  std::string first =
      t.table.addJob("", std::vector<std::string>{std::string(kMaxJobBytes / 2, 'p')});
  std::string second = t.table.addJob(std::string(kMaxJobBytes / 2, 'x'), std::nullopt);
  EXPECT_TRUE(t.table.getJob(first));
  t.table.addJob("y", std::nullopt);
  EXPECT_FALSE(t.table.getJob(first));
  EXPECT_TRUE(t.table.getJob(second));
}

}  // namespace
}  // namespace pelorin
