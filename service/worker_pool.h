#pragma once
// A pool of threads that grows whenever a task arrives and no worker is
// idle, so a task that blocks for minutes never delays the next one. Idle
// workers above kKeepIdle leave after kIdleTimeout.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace pelorin {

class WorkerPool {
 public:
  static constexpr std::size_t kKeepIdle = 4;
  static constexpr std::chrono::seconds kIdleTimeout{30};

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for running tasks to end and for every worker to leave.
  ~WorkerPool();

  void submit(std::function<void()> task);

 private:
  void work();

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
  std::size_t workers_ = 0;
  bool stopping_ = false;
  std::condition_variable gone_;
};

}  // namespace pelorin
