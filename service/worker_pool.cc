#include "service/worker_pool.h"

#include <thread>
#include <utility>

namespace pelorin {

void WorkerPool::submit(std::function<void()> task) {
  bool spawn = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    tasks_.push_back(std::move(task));
    // Every queued task beyond the idle workers gets a new worker, so no task
    // ever waits behind a busy one.
    if (idle_ < tasks_.size()) {
      spawn = true;
      ++workers_;
      ++idle_;  // counted idle until it takes its first task
    }
  }
  if (spawn) {
    std::thread([this] { work(); }).detach();
  } else {
    ready_.notify_one();
  }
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
    task();
    task = nullptr;  // release captures outside the lock
    hold.lock();
    ++idle_;
  }
}

}  // namespace pelorin
