#pragma once
// The folders the system names for the user. Each is looked up afresh on
// every call.
#include <filesystem>

namespace pelorin::platform {

// The roaming application-data folder, or empty when the system names none.
std::filesystem::path roamingDataHome();
// The local application-data folder, or empty when the system names none.
std::filesystem::path localDataHome();
// The user's Documents folder (never empty: falls back to home + Documents).
std::filesystem::path documentsDir();

}  // namespace pelorin::platform
