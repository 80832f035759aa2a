#pragma once
// The maker's site for C++ tests: tests/site/site_server.py, a real HTTPS
// server on a free port of 127.0.0.1, started for the life of this object,
// with its own certificate authorities (the program trusts the "trusted"
// one when SSL_CERT_FILE names caFile()).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace pelorin::testing {

class TestSite {
 public:
  // `authority`: "trusted" or "unknown", the authority whose server
  // certificate the site presents.
  explicit TestSite(const std::string& authority = "trusted");
  // Removing its folder ends the server.
  ~TestSite() = default;
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  bool started() const { return port_ != 0; }
  std::string url() const;  // "https://127.0.0.1:PORT/"
  // The same routes over plain http.
  std::string plainUrl() const;
  // The trusted authority, as a file (SSL_CERT_FILE) and a hashed folder
  // (SSL_CERT_DIR).
  std::filesystem::path caFile() const;
  std::filesystem::path caDir() const;

  // What the site answers from now on: {path: route}, as site_server.py
  // reads its routes.
  void setRoutes(const nlohmann::json& routes);
  // Every request so far, oldest first: {"path", "cacheControl", ...}.
  std::vector<nlohmann::json> requests() const;

 private:
  TempDir dir_;
  int port_ = 0;
  int plainPort_ = 0;
};

}  // namespace pelorin::testing
