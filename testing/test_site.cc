#include "testing/test_site.h"

#include <chrono>
#include <fstream>

#include "platform/process.h"
#include "testing/files.h"
#include "testing/poll.h"

namespace pelorin::testing {

namespace {

// Making two certificate authorities on a busy machine takes a while.
constexpr std::chrono::seconds kStartDeadline{60};

}  // namespace

TestSite::TestSite(const std::string& authority) {
  setRoutes(nlohmann::json::object());
  if (!platform::startDetached(
          {"python3", PELORIN_SITE_SERVER, dir_.path().string(), "--authority", authority}))
    return;
  // "port" is written last, once both listeners are up.
  eventually([&] { return static_cast<bool>(std::ifstream(dir_.path() / "port") >> port_); },
             kStartDeadline);
  if (port_ != 0) std::ifstream(dir_.path() / "plain-port") >> plainPort_;
}

std::string TestSite::url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string TestSite::plainUrl() const {
  return "http://127.0.0.1:" + std::to_string(plainPort_) + "/";
}

std::filesystem::path TestSite::caFile() const {
  return dir_.path() / "pki" / "trusted" / "ca.pem";
}

std::filesystem::path TestSite::caDir() const { return dir_.path() / "pki" / "trusted" / "certs"; }

void TestSite::setRoutes(const nlohmann::json& routes) {
  writeFile(dir_.path() / "site.json.tmp", nlohmann::json{{"routes", routes}}.dump());
  std::filesystem::rename(dir_.path() / "site.json.tmp", dir_.path() / "site.json");
}

std::vector<nlohmann::json> TestSite::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(dir_.path() / "requests.log");
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

}  // namespace pelorin::testing
