#pragma once
// The last sign of life and the busy count, and the idle watch that ends the
// process when no page has called for a while and nothing is busy.
#include <chrono>
#include <functional>
#include <mutex>

namespace pelorin {

class Liveness {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::seconds kIdleLimit{45};
  static constexpr std::chrono::seconds kCheckEvery{5};

  explicit Liveness(Clock clock = std::chrono::steady_clock::now);

  void seen();
  // Busy spells (a PDF in the making, a request in flight) hold the idle
  // exit off; the end of one is a sign of life.
  void setBusy(int delta);
  bool busy() const;
  // One check of the idle watch: true when the process should end now
  // (strictly more than kIdleLimit since the last sign of life, not busy).
  bool idle() const;

  // Runs for the life of the process: every kCheckEvery, calls `exit` when
  // idle(). `sleep` is injectable so tests do not wait.
  void watchWindows(const std::function<void(std::chrono::milliseconds)>& sleep,
                    const std::function<void()>& exit);

 private:
  Clock clock_;
  mutable std::mutex seenLock_;
  std::chrono::steady_clock::time_point lastSeen_;
  mutable std::mutex busyLock_;
  int busyCount_ = 0;
};

}  // namespace pelorin
