#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace pelorin::platform {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

// A version is valid JSON that names its own number and is long enough for
// a kill to land in the middle of writing it.
std::string version(int number) {
  nlohmann::json value = {{"v", number},
                          {"pad", std::string(60000 + number % 977, 'a' + number % 26)}};
  return value.dump();
}

TEST(ReadFile, ReadsOnlyRegularFilesUpToTheCap) {
  testing::TempDir dir;
  const fs::path d = dir.path();
  testing::writeFile(d / "plain", "12345");
  testing::writeFile(d / "big", std::string(1001, 'x'));
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
  fs::create_directory(d / "folder");
  fs::create_symlink("/dev/zero", d / "zero");
  fs::create_symlink(d / "plain", d / "link");
  struct Case {
    const char* name;
    std::optional<std::string> content;
  };
  const Case cases[] = {
      {"plain", "12345"},        {"link", "12345"},        {"big", std::nullopt},
      {"fifo", std::nullopt},    {"folder", std::nullopt}, {"zero", std::nullopt},
      {"missing", std::nullopt},
  };
  // A pipe with no writer would hang a blocking open here.
  for (const Case& c : cases) EXPECT_EQ(platform::readFile(d / c.name, 1000), c.content) << c.name;
  EXPECT_EQ(platform::readFile(d / "big", 1001), std::string(1001, 'x'));
}

TEST(ReplaceFile, KilledWriterLeavesAnOldOrNewVersion) {
  testing::TempDir dir;
  const fs::path dir_ = dir.path();
  const fs::path path = dir_ / "draft.json";
  const fs::path temp = dir_ / "draft.json.tmp";
  // One write's duration here sets the range of the kill moments.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(replaceFile(temp, path, version(0)), std::nullopt);
  auto oneWrite = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const long range = std::max<long>(1, 2 * oneWrite.count());

  constexpr int kKills = 200;
  constexpr int kMostWritesBeforeKill = 3;
  constexpr int kWritesPerChild = 100000;  // a child that is never killed still stops
  std::mt19937 random(12345);
  std::set<int> seen;
  int leftoverTemporaries = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child reports its start and each finished write with one byte.
      ::close(progress[0]);
      char byte = 1;
      for (int n = 1; n <= kWritesPerChild; ++n) {
        if (::write(progress[1], &byte, 1) != 1) ::_exit(2);
        if (replaceFile(temp, path, version(kill * kWritesPerChild + n))) ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(progress[1]);
    // Varied moments: after 0 to 3 whole writes, then anywhere up to two
    // writes' time further, so kills land both inside writes and between.
    int writesDone = static_cast<int>(random() % (kMostWritesBeforeKill + 1));
    char byte;
    for (int n = 0; n <= writesDone; ++n) ASSERT_EQ(::read(progress[0], &byte, 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % range));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << status;

    std::string content = readFile(path);
    nlohmann::json value = nlohmann::json::parse(content, nullptr, false);
    ASSERT_FALSE(value.is_discarded()) << "kill " << kill << ": size " << content.size();
    int number = value.value("v", -1);
    ASSERT_EQ(content, version(number)) << "kill " << kill;
    seen.insert(number);
    if (fs::exists(dir_ / "draft.json.tmp")) ++leftoverTemporaries;
  }
  // The kills must have hit both between writes and inside them, or the
  // test proved nothing.
  EXPECT_GT(seen.size(), 1u);
  EXPECT_GT(leftoverTemporaries, 0);
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(CreateFile, MakesOnlyNewFiles) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "a.docx";
  EXPECT_EQ(createFile(path, "first").outcome, NewFileOutcome::kWritten);
  EXPECT_EQ(readFile(path), "first");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~currentUmask());

  EXPECT_EQ(createFile(path, "second").outcome, NewFileOutcome::kTaken);
  EXPECT_EQ(readFile(path), "first");
  // A link at the name is taken too, and never followed.
  fs::create_symlink(dir.path() / "target", dir.path() / "link.docx");
  EXPECT_EQ(createFile(dir.path() / "link.docx", "x").outcome, NewFileOutcome::kTaken);
  EXPECT_FALSE(fs::exists(dir.path() / "target"));

  const NewFileResult missing = createFile(dir.path() / "no" / "b.docx", "x");
  EXPECT_EQ(missing.outcome, NewFileOutcome::kFailed);
  EXPECT_NE(missing.error.find("b.docx"), std::string::npos) << missing.error;
}

TEST(CreateFile, AWriteThatFailsPartWayLeavesNoFile) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "big.docx";
  // In a child whose files may grow to 4 KiB only, a larger write fails
  // after its first part is on disk.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const NewFileResult r = createFile(path, std::string(100000, 'x'));
    ::_exit(r.outcome == NewFileOutcome::kFailed && r.error.starts_with("write") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace pelorin::platform
