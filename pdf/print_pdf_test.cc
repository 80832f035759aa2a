#include "pdf/print_pdf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/desktop.h"
#include "testing/files.h"
#include "testing/poll.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

const std::string kUrl = "http://127.0.0.1:47845/kit?job=0123456789abcdef0123";

// Fake browsers are shell scripts under the name the browser lookup tries
// first, alone on PATH apart from the system's own tools. Each records its
// arguments, one per line, in "args" beside it.
class PrintPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.path() / "bin";
    out_ = dir_.path() / "out";
    fs::create_directories(bin_);
    fs::create_directories(out_);
    env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
  }

  // `body` runs after the arguments are recorded and read into $out (the
  // file to print to) and $profile (the profile folder).
  void fakeBrowser(const std::string& body) {
    fs::path script = bin_ / "microsoft-edge-stable";
    writeFile(script,
              "#!/bin/sh\n"
              "for a in \"$@\"; do echo \"$a\" >> '" +
                  (dir_.path() / "args").string() +
                  "'; case \"$a\" in\n"
                  "  --print-to-pdf=*) out=\"${a#--print-to-pdf=}\" ;;\n"
                  "  --user-data-dir=*) profile=\"${a#--user-data-dir=}\" ;;\n"
                  "esac; done\n" +
                  body + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  PdfResult print(const std::string& name = "kit.pdf",
                  std::chrono::milliseconds deadline = kPdfDeadline) {
    PdfRun run{dir_.path() / "print", "0123456789abcdef0123", deadline};
    return printPDF(kUrl, out_ / name, run,
                    [this, name]() -> std::optional<fs::path> { return out_ / ("next-" + name); });
  }

  std::vector<std::string> args() {
    std::istringstream in(readFile(dir_.path() / "args"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::vector<std::string> outputs() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir_;
  testing::ScopedEnv env_;
  fs::path bin_;
  fs::path out_;
};

TEST_F(PrintPdfTest, TheFileDecidesAt500Bytes) {
  struct Case {
    const char* name;
    const char* body;
    bool ok;
  } cases[] = {
      {"499 bytes", "head -c 499 /dev/zero > \"$out\"", false},
      {"500 bytes", "head -c 500 /dev/zero > \"$out\"", true},
      {"nothing written, exit 0", "exit 0", false},
      {"a file and a failing exit", "head -c 900 /dev/zero > \"$out\"; exit 3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    fakeBrowser(c.body);
    PdfResult r = print();
    if (c.ok) {
      ASSERT_TRUE(r.path) << r.error;
      EXPECT_EQ(*r.path, out_ / "kit.pdf");
      EXPECT_EQ(outputs(), std::vector<std::string>{"kit.pdf"});
    } else {
      EXPECT_FALSE(r.path);
      EXPECT_EQ(r.error, platform::pdfFailedText());
      EXPECT_EQ(outputs(), std::vector<std::string>{}) << "the temporary file is removed";
    }
  }
}

TEST_F(PrintPdfTest, TheSwitchesInTheirOrder) {
  fakeBrowser("head -c 600 /dev/zero > \"$out\"");
  ASSERT_TRUE(print().path);
  std::vector<std::string> want = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + (dir_.path() / "print" / "shared").string(),
      "--run-all-compositor-stages-before-draw",
      "--virtual-time-budget=8000",
      "--print-to-pdf=" + (out_ / "kit.pdf.part.pdf").string(),
      kUrl,
  };
  for (const std::string& s : platform::browserSystemSwitches()) want.push_back(s);
  EXPECT_EQ(args(), want);
}

TEST_F(PrintPdfTest, NoBrowserStartsNothing) {
  env_.set("PATH", bin_.string());
  PdfResult r = print();
  EXPECT_FALSE(r.path);
  EXPECT_EQ(r.error, platform::pdfNeedsBrowserText());
  EXPECT_FALSE(fs::exists(dir_.path() / "print"));
}

// Whether process `pid` still runs: a process that is gone has no entry, or
// only its exit status left ("Z").
bool running(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST_F(PrintPdfTest, AtTheDeadlineTheBrowserAndItsChildrenAreKilled) {
  fs::path pids = dir_.path() / "pids";
  fakeBrowser("sleep 300 & echo $! > '" + pids.string() + "'\necho $$ >> '" + pids.string() +
              "'\nhead -c 900 /dev/zero > \"$out\"\nsleep 300");
  auto started = std::chrono::steady_clock::now();
  PdfResult r = print("kit.pdf", std::chrono::milliseconds(1500));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  // Even with a whole file written, a run that did not end is no PDF.
  EXPECT_FALSE(r.path);
  EXPECT_EQ(r.error, platform::pdfFailedText());
  EXPECT_EQ(outputs(), std::vector<std::string>{});

  std::istringstream in(readFile(pids));
  std::vector<std::string> ids;
  for (std::string id; in >> id;) ids.push_back(id);
  ASSERT_EQ(ids.size(), 2u) << "the fake wrote its own pid and its child's";
  for (const std::string& id : ids) {
    EXPECT_TRUE(testing::eventually([&] { return !running(id); })) << "process " << id;
  }
}

TEST_F(PrintPdfTest, AFileThatTookTheNameMeanwhileIsKept) {
  fakeBrowser("head -c 700 /dev/zero > \"$out\"; echo mine > '" + (out_ / "kit.pdf").string() +
              "'");
  PdfResult r = print();
  ASSERT_TRUE(r.path) << r.error;
  EXPECT_EQ(*r.path, out_ / "next-kit.pdf");
  EXPECT_EQ(readFile(out_ / "kit.pdf"), "mine\n");
  EXPECT_EQ(fs::file_size(*r.path), 700u);
}

// Like the real browser: a second run on a profile folder that one run owns
// hands its work over and ends without writing anything.
TEST_F(PrintPdfTest, TwoRunsAtOnceBothWriteTheirFiles) {
  fakeBrowser(
      "mkdir -p \"$profile\"; mkdir \"$profile/lock\" 2>/dev/null || exit 0\n"
      "sleep 1; head -c 2048 /dev/zero > \"$out\"; rmdir \"$profile/lock\"");
  PdfResult a, b;
  std::thread first([&] { a = print("a.pdf"); });
  std::thread second([&] { b = print("b.pdf"); });
  first.join();
  second.join();
  ASSERT_TRUE(a.path) << a.error;
  ASSERT_TRUE(b.path) << b.error;
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(fs::file_size(*a.path), 2048u);
  EXPECT_EQ(fs::file_size(*b.path), 2048u);
  // Only the shared profile stays; a run's own folder is removed.
  std::vector<std::string> profiles;
  for (const auto& e : fs::directory_iterator(dir_.path() / "print"))
    profiles.push_back(e.path().filename().string());
  EXPECT_EQ(profiles, std::vector<std::string>{"shared"});
}

}  // namespace
}  // namespace pelorin
