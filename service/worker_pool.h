#pragma once
// A bounded pool of threads that grows whenever a task arrives and no worker
// is idle, up to kMaxWorkers, so a task that blocks for minutes does not
// delay the next one while there is room. Past the bound tasks wait in
// order. Idle workers above kKeepIdle leave after kIdleTimeout.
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
  static constexpr std::size_t kMaxWorkers = 32;
  static constexpr std::chrono::seconds kIdleTimeout{30};

  explicit WorkerPool(std::size_t maxWorkers = kMaxWorkers) : maxWorkers_(maxWorkers) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for running and queued tasks to end and for every worker to leave.
  ~WorkerPool();

  // Never fails for want of a thread: when none can be started, the task
  // waits for a running worker, or runs in the caller when there is none.
  // An exception that escapes a task is dropped.
  void submit(std::function<void()> task);

  std::size_t workers();

 private:
  void work();
  static void runTask(std::function<void()>& task) noexcept;

  const std::size_t maxWorkers_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
  std::size_t workers_ = 0;
  bool stopping_ = false;
  std::condition_variable gone_;
};

}  // namespace pelorin
