#include "service/pdf_endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/desktop.h"
#include "service/errors.h"
#include "testing/files.h"
#include "testing/poll.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// The program's folders inside a temporary home, and a fake browser alone
// on PATH (with the system's tools) that writes its PDF only once the test
// lets it, so the test can look at the busy count meanwhile.
class PdfEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.path() / "home";
    bin_ = dir_.path() / "bin";
    fs::create_directories(home_);
    env_.set("HOME", home_.string());
    env_.set("XDG_DATA_HOME", (home_ / "data").string());
    env_.set("XDG_CACHE_HOME", (home_ / "cache").string());
    env_.set("XDG_CONFIG_HOME", (home_ / "config").string());
    env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
    fs::path script = bin_ / "microsoft-edge-stable";
    testing::writeFile(script,
                       "#!/bin/sh\n"
                       "for a in \"$@\"; do case \"$a\" in\n"
                       "  --print-to-pdf=*) out=\"${a#--print-to-pdf=}\" ;;\n"
                       "esac; done\n"
                       "[ -n \"$out\" ] || exit 0\n"
                       "while [ ! -e '" +
                           go().string() +
                           "' ]; do sleep 0.05; done\n"
                           "{ printf '%%PDF-1.7\\n'; head -c 991 /dev/zero; } > \"$out\"\n");
    fs::permissions(script, fs::perms::owner_all);
    testing::writeFile(bin_ / "xdg-open", "#!/bin/sh\nexit 0\n");
    fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
  }

  fs::path go() const { return dir_.path() / "go"; }

  PdfContext context() {
    PdfContext c;
    // Requests may run at once, each filing its job.
    c.addJob = [this](std::string data, std::optional<std::vector<std::string>> parts) {
      std::lock_guard<std::mutex> hold(jobsLock_);
      jobs_.push_back({std::move(data), std::move(parts)});
      return std::string("0123456789abcdef0123");
    };
    c.address = "127.0.0.1:47845";
    c.setBusy = [this](int delta) { busy_ += delta; };
    return c;
  }

  ApiResult call(const std::string& body) {
    ApiRequest request{"POST", body, false};
    return pdfEndpoint(context(), request);
  }

  testing::TempDir dir_;
  testing::ScopedEnv env_;
  fs::path home_;
  fs::path bin_;
  std::mutex jobsLock_;
  std::vector<std::pair<std::string, std::optional<std::vector<std::string>>>> jobs_;
  std::atomic<int> busy_{0};
};

TEST_F(PdfEndpointTest, BusyWhileTheBrowserRuns) {
  ApiResult result;
  std::thread request(
      [&] { result = call(R"({"name":"a/b: c","data":{"title":"x"},"parts":["guide","host"]})"); });
  EXPECT_TRUE(testing::eventually([&] { return busy_ == 1; }));
  testing::writeFile(go(), "");
  request.join();
  EXPECT_EQ(busy_, 0);
  ASSERT_FALSE(result.error) << *result.error;
  fs::path file = home_ / "Documents" / "Pelorin" / "a b c.pdf";
  EXPECT_EQ(*result.value, nlohmann::json({{"path", file.string()}}).dump());
  EXPECT_EQ(fs::file_size(file), 1000u);
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0].first, R"({"title":"x"})") << "the game as sent";
  EXPECT_EQ(jobs_[0].second, (std::vector<std::string>{"guide", "host"}));
}

TEST_F(PdfEndpointTest, AtMostTwoBrowsersRunAndTheRestWaitBusy) {
  // Each browser run leaves a mark while it runs and a line when it starts.
  fs::path script = bin_ / "microsoft-edge-stable";
  std::string started = (dir_.path() / "started").string();
  testing::writeFile(script,
                     "#!/bin/sh\n"
                     "for a in \"$@\"; do case \"$a\" in\n"
                     "  --print-to-pdf=*) out=\"${a#--print-to-pdf=}\" ;;\n"
                     "esac; done\n"
                     "[ -n \"$out\" ] || exit 0\n"
                     "echo $$ >> '" +
                         started + "'\nwhile [ ! -e '" + go().string() +
                         "' ]; do sleep 0.05; done\n"
                         "{ printf '%%PDF-1.7\\n'; head -c 991 /dev/zero; } > \"$out\"\n");
  fs::permissions(script, fs::perms::owner_all);
  auto runs = [&] {
    std::string text = fs::exists(started) ? testing::readFile(started) : "";
    return std::count(text.begin(), text.end(), '\n');
  };
  constexpr int kRequests = 4;
  std::vector<ApiResult> results(kRequests);
  std::vector<std::thread> requests;
  for (int i = 0; i < kRequests; ++i) {
    requests.emplace_back([&, i] { results[i] = call(R"({"name":"x","data":1,"parts":null})"); });
  }
  EXPECT_TRUE(testing::eventually([&] { return busy_ == kRequests && runs() == 2; }));
  // Room for a third run to show itself, were it let through.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(runs(), 2);
  EXPECT_EQ(busy_, kRequests) << "waiting requests hold the idle exit off";
  testing::writeFile(go(), "");
  for (std::thread& t : requests) t.join();
  EXPECT_EQ(runs(), kRequests);
  EXPECT_EQ(busy_, 0);
  std::set<std::string> paths;
  for (const ApiResult& r : results) {
    ASSERT_FALSE(r.error) << *r.error;
    paths.insert(*r.value);
  }
  EXPECT_EQ(paths.size(), std::size_t{kRequests}) << "each its own file";
}

TEST_F(PdfEndpointTest, EveryWayOutLowersTheBusyCount) {
  testing::writeFile(go(), "");
  struct Case {
    const char* name;
    const char* body;
    std::string error;
    bool touchesBusy;
  } cases[] = {
      {"not JSON", "{", std::string(kBadBody), false},
      {"parts not a list", R"({"name":"x","parts":"host"})", std::string(kBadBody), false},
      {"a part that is not a text", R"({"name":"x","parts":[1]})", std::string(kBadBody), false},
      {"name not a text", R"({"name":3})", std::string(kBadBody), false},
      {"no browser", R"({"name":"x","data":null,"parts":null})", platform::pdfNeedsBrowserText(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.touchesBusy) env_.set("PATH", bin_.string() + "-none");
    int before = static_cast<int>(jobs_.size());
    int peak = 0;
    PdfContext ctx = context();
    ctx.setBusy = [&](int delta) {
      busy_ += delta;
      peak = std::max(peak, busy_.load());
    };
    ApiRequest request{"POST", c.body, false};
    ApiResult r = pdfEndpoint(ctx, request);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, c.error);
    EXPECT_EQ(busy_, 0);
    EXPECT_EQ(peak, c.touchesBusy ? 1 : 0);
    EXPECT_EQ(static_cast<int>(jobs_.size()) - before, c.touchesBusy ? 1 : 0);
  }
}

}  // namespace
}  // namespace pelorin
