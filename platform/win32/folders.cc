// The user's folders as Windows names them: %AppData% and %LocalAppData%,
// and the known folder Documents.
#include "platform/folders.h"

#include "platform/win32/wide.h"
// After windows.h: the known-folder declarations need its types.
#include <knownfolders.h>
#include <shlobj.h>

namespace pelorin::platform {

namespace fs = std::filesystem;

namespace {

fs::path knownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  fs::path found;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) found = path;
  ::CoTaskMemFree(path);
  return found;
}

// The variable when it names an absolute path, else the known folder.
fs::path fromEnvOr(const wchar_t* variable, REFKNOWNFOLDERID id) {
  fs::path value = wideEnv(variable);
  if (value.is_absolute()) return value;
  return knownFolder(id);
}

}  // namespace

fs::path roamingDataHome() { return fromEnvOr(L"APPDATA", FOLDERID_RoamingAppData); }

fs::path localDataHome() { return fromEnvOr(L"LOCALAPPDATA", FOLDERID_LocalAppData); }

fs::path documentsDir() {
  fs::path documents = knownFolder(FOLDERID_Documents);
  if (!documents.empty()) return documents;
  fs::path profile = wideEnv(L"USERPROFILE");
  if (profile.is_absolute()) return profile / L"Documents";
  std::error_code ec;
  return fs::temp_directory_path(ec) / L"Documents";
}

}  // namespace pelorin::platform
