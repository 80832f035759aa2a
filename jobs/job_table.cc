#include "jobs/job_table.h"

#include <utility>

namespace pelorin {

namespace {

std::size_t jobBytes(const job& entry) {
  std::size_t bytes = entry.Data.size();
  if (entry.Parts) {
    for (const std::string& part : *entry.Parts) bytes += part.size();
  }
  return bytes;
}

}  // namespace

JobTable::JobTable(std::function<std::string()> newId, Clock now)
    : newId_(std::move(newId)), now_(std::move(now)) {}

std::string JobTable::addJob(std::string data, std::optional<std::vector<std::string>> parts) {
  std::lock_guard<std::mutex> hold(lock_);
  auto made = now_();
  auto dropOldest = [&] {
    auto oldest = jobs_.find(order_.front());
    bytes_ -= jobBytes(oldest->second);
    jobs_.erase(oldest);
    order_.pop_front();
  };
  // Jobs are filed in the order of their clock, so the old ones are in front.
  while (!order_.empty() && made - jobs_.find(order_.front())->second.Made > kJobLifetime) {
    dropOldest();
  }
  // Ids are random; a repeat would hand one window another's game.
  std::string id;
  do {
    id = newId_();
  } while (jobs_.count(id) != 0);
  job entry{std::move(data), std::move(parts), made};
  bytes_ += jobBytes(entry);
  jobs_.emplace(id, std::move(entry));
  order_.push_back(id);
  while (order_.size() > 1 && (order_.size() > kMaxJobs || bytes_ > kMaxJobBytes)) dropOldest();
  return id;
}

std::optional<job> JobTable::getJob(std::string_view id) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = jobs_.find(id);
  if (found == jobs_.end()) return std::nullopt;
  return found->second;
}

}  // namespace pelorin
