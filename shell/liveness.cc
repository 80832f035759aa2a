#include "shell/liveness.h"

namespace pelorin {

Liveness::Liveness(Clock clock) : clock_(std::move(clock)), lastSeen_(clock_()) {}

void Liveness::seen() {
  std::lock_guard<std::mutex> hold(seenLock_);
  lastSeen_ = clock_();
}

void Liveness::setBusy(int delta) {
  {
    std::lock_guard<std::mutex> hold(busyLock_);
    busyCount_ += delta;
  }
  // The idle time counts from the end of the last busy spell, not from its
  // start. The two locks are never held together.
  if (delta < 0) seen();
}

bool Liveness::busy() const {
  std::lock_guard<std::mutex> hold(busyLock_);
  return busyCount_ > 0;
}

bool Liveness::idle() const {
  bool quiet;
  {
    std::lock_guard<std::mutex> hold(seenLock_);
    quiet = clock_() - lastSeen_ > kIdleLimit;
  }
  // The two locks are never held together.
  return quiet && !busy();
}

void Liveness::watchWindows(const std::function<void(std::chrono::milliseconds)>& sleep,
                            const std::function<void()>& exit) {
  for (;;) {
    sleep(kCheckEvery);
    if (idle()) {
      exit();
      return;  // `exit` does not return in the program; a test's may
    }
  }
}

}  // namespace pelorin
