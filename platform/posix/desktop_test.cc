// The desktop and the message box, with fake programs first on PATH.
#include "platform/desktop.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/posix/fake_program.h"
#include "testing/files.h"
#include "testing/poll.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace pelorin::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelorin::testing::eventually;
using pelorin::testing::ScopedEnv;
using pelorin::testing::TempDir;
using pelorin::testing::writeFile;

class FakeBin : public ::testing::Test {
 protected:
  void SetUp() override {
    bin1_ = dir_.path() / "bin1";
    bin2_ = dir_.path() / "bin2";
    fs::create_directories(bin1_);
    fs::create_directories(bin2_);
    env_.set("PATH", bin1_.string() + ":" + bin2_.string());
  }
  fs::path log(const std::string& name) const { return dir_.path() / (name + ".log"); }
  void fake(const fs::path& bin, const std::string& name) { writeRecorder(bin / name, log(name)); }

  TempDir dir_;
  ScopedEnv env_;
  fs::path bin1_, bin2_;
};

TEST_F(FakeBin, EdgePathTakesBrowsersInOrderThenPathOrder) {
  EXPECT_EQ(edgePath(), "") << "no browser on PATH";
  fake(bin2_, "chromium");
  EXPECT_EQ(edgePath(), (bin2_ / "chromium").string()) << "looked up afresh";
  fake(bin1_, "chromium");
  EXPECT_EQ(edgePath(), (bin1_ / "chromium").string()) << "earlier PATH folder first";
  fake(bin2_, "microsoft-edge");
  EXPECT_EQ(edgePath(), (bin2_ / "microsoft-edge").string()) << "Edge before Chromium";
  writeFile(bin1_ / "microsoft-edge-stable", "not executable");
  EXPECT_EQ(edgePath(), (bin2_ / "microsoft-edge").string()) << "only executable files count";
  fs::create_directories(bin1_ / "microsoft-edge-stable.d");
  fs::create_directories(bin1_ / "google-chrome");
  fs::remove(bin1_ / "chromium");
  fs::remove(bin2_ / "chromium");
  fs::remove(bin2_ / "microsoft-edge");
  EXPECT_EQ(edgePath(), "") << "folders do not count";
}

TEST_F(FakeBin, OpenAppPassesTheSwitchesInOrder) {
  fake(bin1_, "chromium");
  fake(bin1_, "xdg-open");
  openApp("http://127.0.0.1:4000/play?job=ab", 1280, 800, "/tmp/a profile/window");
  ASSERT_TRUE(eventually([&] { return recorded(log("chromium")); }));
  std::vector<std::string> expected = {
      "--app=http://127.0.0.1:4000/play?job=ab",
      "--user-data-dir=/tmp/a profile/window",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--autoplay-policy=no-user-gesture-required",
      "--window-size=1280,800",
  };
  if (::geteuid() == 0) expected.push_back("--no-sandbox");
  EXPECT_EQ(recordedArgs(log("chromium")), expected);
  EXPECT_FALSE(fs::exists(log("xdg-open"))) << "no fallback when the browser started";
}

TEST_F(FakeBin, OpenAppFallsBackToTheDefaultBrowser) {
  fake(bin2_, "xdg-open");
  openApp("http://127.0.0.1:4000/", 1400, 900, "/tmp/p");
  ASSERT_TRUE(eventually([&] { return recorded(log("xdg-open")); }));
  EXPECT_EQ(recordedArgs(log("xdg-open")), std::vector<std::string>{"http://127.0.0.1:4000/"});
}

TEST_F(FakeBin, OpenFileAndBrowserUseXdgOpen) {
  fake(bin1_, "xdg-open");
  openFile("/tmp/my games/a.docx");
  ASSERT_TRUE(eventually([&] { return recorded(log("xdg-open")); }));
  EXPECT_EQ(recordedArgs(log("xdg-open")), std::vector<std::string>{"/tmp/my games/a.docx"});
}

TEST_F(FakeBin, SelectInFolderAsksTheFileManager) {
  fake(bin1_, "dbus-send");
  selectInFolder("/tmp/my games/משחק, 1%.survey");
  ASSERT_TRUE(eventually([&] { return recorded(log("dbus-send")); }));
  std::vector<std::string> expected = {
      "--session",
      "--dest=org.freedesktop.FileManager1",
      "--type=method_call",
      "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1.ShowItems",
      "array:string:file:///tmp/my%20games/%D7%9E%D7%A9%D7%97%D7%A7%2C%201%25.survey",
      "string:",
  };
  EXPECT_EQ(recordedArgs(log("dbus-send")), expected);
}

TEST_F(FakeBin, SelectInFolderFallsBackToTheFolder) {
  fake(bin1_, "xdg-open");
  selectInFolder("/tmp/my games/a.survey");
  ASSERT_TRUE(eventually([&] { return recorded(log("xdg-open")); }));
  EXPECT_EQ(recordedArgs(log("xdg-open")), std::vector<std::string>{"/tmp/my games"});
}

TEST_F(FakeBin, MessageBoxWaitsForTheDialog) {
  // The dialog takes a while to be closed; messageBox must not return before.
  writeRecorder(bin2_ / "zenity", log("zenity"), "/bin/sleep 0.3\n");
  messageBox("שלום, <world> & more");
  EXPECT_TRUE(recorded(log("zenity")));
  EXPECT_EQ(recordedArgs(log("zenity")),
            (std::vector<std::string>{"--info", "--no-markup", "--title=Pelorin",
                                      "--text=שלום, <world> & more"}));
}

TEST_F(FakeBin, MessageBoxUsesKdialogWithoutZenity) {
  fake(bin1_, "kdialog");
  messageBox("text");
  EXPECT_EQ(recordedArgs(log("kdialog")),
            (std::vector<std::string>{"--title", "Pelorin", "--msgbox", "text"}));
}

// A one-connection HTTP server on a free loopback port: reads the request
// head and answers with `reply` (or stays silent when `reply` is empty).
}  // namespace
}  // namespace pelorin::platform
