#include "jobs/job_table.h"

#include <utility>

namespace pelorin {

JobTable::JobTable(std::function<std::string()> newId, Clock now)
    : newId_(std::move(newId)), now_(std::move(now)) {}

std::string JobTable::addJob(std::string data, std::optional<std::vector<std::string>> parts) {
  std::lock_guard<std::mutex> hold(lock_);
  auto made = now_();
  std::erase_if(jobs_, [&](const auto& entry) { return made - entry.second.Made > kJobLifetime; });
  // Ids are random; a repeat would hand one window another's game.
  std::string id;
  do {
    id = newId_();
  } while (jobs_.count(id) != 0);
  jobs_.emplace(id, job{std::move(data), std::move(parts), made});
  return id;
}

std::optional<job> JobTable::getJob(std::string_view id) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = jobs_.find(id);
  if (found == jobs_.end()) return std::nullopt;
  return found->second;
}

}  // namespace pelorin
