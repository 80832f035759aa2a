#pragma once
// The room for phones as the game window drives it: "/api/room/open",
// "/api/room/close", "/api/room/state", "/api/room/buzzers" and the long
// poll "/api/room/events". One room at a time for the whole program; it
// closes when the window asks, when the window stops calling, after a long
// silence of the players, and when the program ends.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "jobs/job_table.h"
#include "service/endpoints.h"
#include "service/page.h"

namespace pelorin {

class Room;
class RoomServer;

class RoomHost {
 public:
  // An events request waits this long at most for an event.
  static constexpr std::chrono::seconds kLongestPoll{20};
  // Event requests that may wait at once. They run on the workers of quick
  // requests (which grow to 32), not on the few for long work: a PDF must
  // never wait behind a board's poll. Past this, a request is answered at
  // once, so no window can hold many workers.
  static constexpr std::size_t kMaxWaitingPolls = 4;
  static constexpr std::size_t kStateBodyLimit = 1u << 20;
  // How often the watch looks for a room that should close by itself.
  static constexpr std::chrono::milliseconds kWatchEvery{500};

  // `values` are the run's page values (the token is never put in a page
  // of the room). `setBusy` (+1 at open, -1 at close) holds the idle exit
  // off while a room is open; it may be empty.
  RoomHost(JobTable& jobs, PageValues values, std::function<void(int)> setBusy);
  ~RoomHost();
  RoomHost(const RoomHost&) = delete;
  RoomHost& operator=(const RoomHost&) = delete;

  // Adds the room's endpoints to `table`. REQUIRES: this outlives the table.
  void addEndpoints(std::map<std::string, Endpoint, std::less<>>& table);
  // Closes the room if one is open; its phones are told first.
  void close();

 private:
  ApiResult open(const ApiRequest& request);
  ApiResult closeRequest(const ApiRequest& request);
  ApiResult state(const ApiRequest& request);
  ApiResult buzzers(const ApiRequest& request);
  ApiResult events(const ApiRequest& request);
  // The open room, when the request names no job or the room's own.
  std::shared_ptr<Room> roomFor(const std::string& job);
  std::string openReply();
  void closeLocked();
  void watch();

  JobTable& jobs_;
  PageValues values_;
  std::function<void(int)> setBusy_;
  std::mutex lock_;
  std::shared_ptr<Room> room_;
  std::unique_ptr<RoomServer> server_;
  std::uint64_t lastSeq_ = 0;
  std::mutex waitLock_;
  std::size_t waiting_ = 0;
  std::thread watch_;
  std::condition_variable stopWatch_;
  bool stopping_ = false;
};

}  // namespace pelorin
