#pragma once
// The saved games: one file per game in the saved folder, named by its id.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "store/result.h"

namespace pelorin {

// A list text, shared by every reply that gives it while the folder stays
// the same.
using ListText = std::shared_ptr<const std::string>;

// The saved list as a JSON array text, newest first: id, title, summary and
// the local time of the last change of each *.json file. Never null.
ListText listSaved(const std::filesystem::path& savedDir);

// Stores `data` (REQUIRES: one valid JSON value) under `id`, or under a new
// id when `id` is not one; gives the id used.
StoreResult<std::string> saveGame(const std::filesystem::path& savedDir, std::string_view id,
                                  std::string_view data);
// The JSON text of the game; kNotFound when `id` is not an id or its file is
// missing, unreadable or not JSON.
StoreResult<std::string> loadGame(const std::filesystem::path& savedDir, std::string_view id);
// Removes the game; kNotFound when `id` is not an id.
StoreStatus deleteGame(const std::filesystem::path& savedDir, std::string_view id);

}  // namespace pelorin
