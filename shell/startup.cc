#include "shell/startup.h"

#include <cstdlib>
#include <memory>
#include <thread>

#include "base/app.h"
#include "base/hex.h"
#include "jobs/job_table.h"
#include "platform/desktop.h"
#include "platform/http_client.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "service/http_server.h"
#include "service/service.h"
#include "service/token.h"
#include "shell/liveness.h"
#include "store/folders.h"
#include "store/safe_file.h"

namespace pelorin {

namespace {

constexpr const char* kStartFailed = "התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.";

std::string addressOf(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// The first match of prefix + one or more characters that `allowed` accepts +
// a double quote, as a regular expression search would find it, but linear
// in the page's size (the page may be megabytes long).
template <typename Allowed>
std::string firstCapture(std::string_view text, std::string_view prefix, Allowed allowed) {
  for (std::size_t at = text.find(prefix); at != std::string_view::npos;
       at = text.find(prefix, at + 1)) {
    std::size_t start = at + prefix.size();
    std::size_t end = start;
    while (end < text.size() && allowed(text[end])) ++end;
    if (end > start && end < text.size() && text[end] == '"')
      return std::string(text.substr(start, end - start));
  }
  return "";
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isVersionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

void openEditorWindow(const std::string& address) {
  platform::openApp("http://" + address + "/", kEditorWidth, kEditorHeight, localDir() / "window");
}

[[noreturn]] void endNow() { std::_Exit(0); }

}  // namespace

InstanceInfo parseInstancePage(std::string_view page) {
  InstanceInfo info;
  if (firstCapture(page, "data-app=\"", isAsciiLetter) != kApp.dataFolderName) return info;
  info.found = true;
  info.version = firstCapture(page, "data-version=\"", isVersionChar);
  info.token = firstCapture(page, "var TOKEN = \"", isLowerHexDigit);
  return info;
}

InstanceInfo running(const std::string& address) {
  platform::HttpReply reply = platform::httpRequest("GET", "http://" + address + "/", {}, "",
                                                    kProbeDeadline, kProbeMaxBytes);
  if (!reply.ok) return {};
  return parseInstancePage(reply.body);
}

void askToQuit(const std::string& address, const std::string& token) {
  platform::httpRequest("POST", "http://" + address + "/api/quit",
                        {"X-Token: " + token, "Content-Type: application/json"}, "{}",
                        kQuitDeadline, kProbeMaxBytes);
}

bool handOver(const std::string& address, const std::string& token, const OpenedGame& game) {
  platform::HttpReply reply = platform::httpRequest(
      "POST", "http://" + address + "/api/open",
      {"X-Token: " + token, "Content-Type: application/json"},
      handoverBody(game, kRequestBodyLimit), kHandOverDeadline, kProbeMaxBytes);
  return reply.ok && reply.status == 200;
}

void run(const std::optional<std::filesystem::path>& file) {
  platform::prepareProcess();
  // The file is read before anything else can change the current folder or
  // the file itself: a relative name is this start's own.
  std::optional<OpenedGame> opened;
  if (file) opened = readOpenedGame(*file);
  // The token comes before anything else, so that nothing can be served
  // without it.
  const std::string token = newToken();
  // The idle clock runs from start-up. Background tasks may still use it
  // when serving ends and run returns, so it lives until the process ends.
  static Liveness* const liveness = new Liveness();
  std::string address = addressOf(kApp.port);

  std::string error;
  std::unique_ptr<HttpServer> server = HttpServer::listen(kApp.port, &error);
  if (!server) {
    InstanceInfo other = running(address);
    if (other.found && other.version == kApp.version) {
      // The game goes first, so that the window opened next finds it.
      if (opened && !other.token.empty()) handOver(address, other.token, *opened);
      openEditorWindow(address);
      return;
    }
    if (other.found && !other.token.empty()) {
      askToQuit(address, other.token);
      for (int i = 0; i < kTakeoverTries && !server; ++i) {
        std::this_thread::sleep_for(kTakeoverWait);
        server = HttpServer::listen(kApp.port, &error);
      }
    }
  }
  if (!server) {
    server = HttpServer::listen(0, &error);
    if (!server) {
      platform::messageBox(kStartFailed);
      return;
    }
    address = addressOf(server->port());
  }

  // This process now serves the data folder: a temporary file of a safe
  // write found there was cut off by an earlier crash.
  removeLeftoverTemps(configDir());
  removeLeftoverTemps(savedDir());
  // The output folder is not made for this; there is nothing to remove
  // when it is missing.
  removeOutputLeftovers(documentsDir() / kApp.outputFolderName);

  std::thread([address] {
    std::this_thread::sleep_for(kFirstWindowDelay);
    openEditorWindow(address);
  }).detach();

  // Lives as long as the process, like the handler that reaches it.
  static JobTable* const jobs = new JobTable(newID);
  static OpenedGames* const openedGames = new OpenedGames();
  if (opened) openedGames->put(std::move(*opened));
  static HttpHandler* const handler =
      makeHandler(ServiceConfig{token, address, [] { liveness->seen(); }, endNow, jobs,
                                [](int delta) { liveness->setBusy(delta); }, openedGames})
          .release();

  // A request still arriving or being answered holds the idle exit off.
  server->setActivity([](int delta) { liveness->setBusy(delta); });
  std::thread([] {
    liveness->watchWindows([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
                           endNow);
  }).detach();

  server->serve(*handler);
}

}  // namespace pelorin
