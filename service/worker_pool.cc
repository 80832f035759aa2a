#include "service/worker_pool.h"

#include <system_error>
#include <thread>
#include <utility>

namespace pelorin {

void WorkerPool::runTask(std::function<void()>& task) noexcept {
  try {
    task();
  } catch (...) {
  }
  try {
    task = nullptr;  // release captures outside the lock
  } catch (...) {
  }
}

void WorkerPool::submit(std::function<void()> task) {
  std::unique_lock<std::mutex> hold(lock_);
  tasks_.push_back(std::move(task));
  // Every queued task beyond the idle workers gets a new worker while there
  // is room, so no task waits behind a busy one.
  if (idle_ >= tasks_.size() || workers_ >= maxWorkers_) {
    hold.unlock();
    ready_.notify_one();
    return;
  }
  ++workers_;
  ++idle_;  // counted idle until it takes its first task
  hold.unlock();
  try {
    std::thread([this] { work(); }).detach();
    return;
  } catch (const std::system_error&) {
    // Out of threads (a task limit, memory): fall through.
  }
  hold.lock();
  --workers_;
  --idle_;
  if (workers_ > 0) return;  // a running worker takes the task later
  std::function<void()> mine = std::move(tasks_.back());
  tasks_.pop_back();
  hold.unlock();
  runTask(mine);
}

std::size_t WorkerPool::workers() {
  std::lock_guard<std::mutex> hold(lock_);
  return workers_;
}

WorkerPool::~WorkerPool() {
  std::unique_lock<std::mutex> hold(lock_);
  stopping_ = true;
  ready_.notify_all();
  gone_.wait(hold, [this] { return workers_ == 0; });
}

void WorkerPool::work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (tasks_.empty() && stopping_) {
      --idle_;
      --workers_;
      gone_.notify_all();
      return;
    }
    if (tasks_.empty()) {
      bool woke =
          ready_.wait_for(hold, kIdleTimeout, [this] { return !tasks_.empty() || stopping_; });
      if (!woke && workers_ > kKeepIdle) {
        --idle_;
        --workers_;
        return;
      }
      continue;
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    --idle_;
    hold.unlock();
    runTask(task);
    hold.lock();
    ++idle_;
  }
}

}  // namespace pelorin
