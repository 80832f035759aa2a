#include "service/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace pelorin {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPoolTest, BlockedTasksNeverRaiseTheWorkersPastTheBound) {
  std::mutex lock;
  std::condition_variable changed;
  int running = 0, most = 0, done = 0;
  bool released = false;
  {
    WorkerPool pool(3);
    for (int i = 0; i < 10; ++i) {
      pool.submit([&] {
        std::unique_lock<std::mutex> hold(lock);
        most = std::max(most, ++running);
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
        --running;
        ++done;
      });
    }
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait_for(hold, 10s, [&] { return running == 3; });
    }
    EXPECT_EQ(pool.workers(), 3u);
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  }  // the pool's end waits for every queued task
  EXPECT_EQ(most, 3);
  EXPECT_EQ(done, 10);
}

TEST(WorkerPoolTest, ATaskThatThrowsLeavesThePoolWorking) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(1);
    pool.submit([] { throw std::runtime_error("task failed"); });
    pool.submit([&] { ++ran; });
  }
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace pelorin
