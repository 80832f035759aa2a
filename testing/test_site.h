#pragma once
// The maker's site for C++ tests: tests/site/site_server.py, a real HTTPS
// server on a free port of 127.0.0.1, started for the life of this object,
// with its own certificate authorities (the program trusts the "trusted"
// one when SSL_CERT_FILE names caFile()).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "shell/platform.h"
#include "shell/test_env.h"

namespace pelorin::testing {

class TestSite {
 public:
  // `authority`: "trusted" or "unknown", the authority whose server
  // certificate the site presents.
  explicit TestSite(const std::string& authority = "trusted") {
    setRoutes(nlohmann::json::object());
    if (!platform::startDetached(
            {"python3", PELORIN_SITE_SERVER, dir_.path().string(), "--authority", authority}))
      return;
    auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      // "port" is written last, once both listeners are up.
      std::ifstream in(dir_.path() / "port");
      if (in >> port_) {
        std::ifstream(dir_.path() / "plain-port") >> plainPort_;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Removing the folder ends the server.
  ~TestSite() = default;
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  bool started() const { return port_ != 0; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The same routes over plain http.
  std::string plainUrl() const { return "http://127.0.0.1:" + std::to_string(plainPort_) + "/"; }
  // The trusted authority, as a file (SSL_CERT_FILE) and a hashed folder
  // (SSL_CERT_DIR).
  std::filesystem::path caFile() const { return dir_.path() / "pki" / "trusted" / "ca.pem"; }
  std::filesystem::path caDir() const { return dir_.path() / "pki" / "trusted" / "certs"; }

  // What the site answers from now on: {path: route}, as site_server.py
  // reads its routes.
  void setRoutes(const nlohmann::json& routes) {
    writeFile(dir_.path() / "site.json.tmp", nlohmann::json{{"routes", routes}}.dump());
    std::filesystem::rename(dir_.path() / "site.json.tmp", dir_.path() / "site.json");
  }

  // Every request so far, oldest first: {"path", "cacheControl", ...}.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_.path() / "requests.log");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  static constexpr std::chrono::seconds kStartDeadline{60};
  TempDir dir_;
  int port_ = 0;
  int plainPort_ = 0;
};

}  // namespace pelorin::testing
