#pragma once
// The job table: games handed from the editor to the play and print windows,
// kept in memory under a new id until a later job finds them too old.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

inline constexpr std::chrono::seconds kJobLifetime{2 * 60 * 60};
// The table keeps at most this many jobs and this many bytes of them (data
// and part ids); past either, the oldest jobs go first. A window asks for
// its job right after it is made, so only a reload of an old window ever
// needs one of the older jobs, and the newest job is always kept.
inline constexpr std::size_t kMaxJobs = 64;
inline constexpr std::size_t kMaxJobBytes = 128u << 20;

struct job {
  std::string Data;                               // a JSON text, as the request gave it
  std::optional<std::vector<std::string>> Parts;  // print-kit part ids; none for play
  std::chrono::steady_clock::time_point Made;
};

class JobTable {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `newId` names each new job; `now` is the table's clock (injected so that
  // tests can age jobs).
  explicit JobTable(
      std::function<std::string()> newId,
      Clock now = [] { return std::chrono::steady_clock::now(); });

  // Drops every job older than kJobLifetime (one of exactly that age stays),
  // files this one and gives its id, then drops the oldest jobs while the
  // table holds more than kMaxJobs jobs or kMaxJobBytes bytes.
  std::string addJob(std::string data, std::optional<std::vector<std::string>> parts);

  // The job under `id`, whatever its age; finding it does not remove it.
  std::optional<job> getJob(std::string_view id) const;

 private:
  std::function<std::string()> newId_;
  Clock now_;
  mutable std::mutex lock_;
  std::map<std::string, job, std::less<>> jobs_;
  std::deque<std::string> order_;  // the ids in jobs_, oldest first
  std::size_t bytes_ = 0;          // what the jobs in jobs_ hold
};

}  // namespace pelorin
