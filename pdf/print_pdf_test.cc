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

  PdfResult print(const std::string& name = ".pelorin-0123456789abcdef0123.tmp",
                  std::chrono::milliseconds deadline = kPdfDeadline) {
    PdfRun run{dir_.path() / "print", "0123456789abcdef0123", deadline};
    return printPDF(kUrl, out_ / name, run);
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

// What the browser leaves at the temporary name decides; a failed run
// leaves nothing there, and never touches what a link leads to.
TEST_F(PrintPdfTest, OnlyAWholePdfFileIsKept) {
  const std::string pdf = "{ printf '%%PDF-1.7\\n'; head -c $((N - 9)) /dev/zero; } > \"$out\"";
  auto pdfOf = [&](int bytes) { return "N=" + std::to_string(bytes) + "; " + pdf; };
  const fs::path victim = dir_.path() / "victim.pdf";
  struct Case {
    std::string name;
    std::string body;
    bool ok;
  } cases[] = {
      {"499 bytes", pdfOf(499), false},
      {"500 bytes", pdfOf(500), true},
      {"nothing written, exit 0", "exit 0", false},
      {"a file and a failing exit", pdfOf(900) + "; exit 3", true},
      {"3000 random bytes", "head -c 3000 /dev/urandom | tr -d % > \"$out\"", false},
      {"600 bytes of %", "head -c 600 /dev/zero | tr '\\0' % > \"$out\"", false},
      {"a link to a PDF elsewhere", "ln -s '" + victim.string() + "' \"$out\"", false},
      {"a folder", "mkdir \"$out\"; echo x > \"$out/inner\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    writeFile(victim, "%PDF-1.7\n" + std::string(2000, 'x'));
    fakeBrowser(c.body);
    PdfResult r = print();
    if (c.ok) {
      ASSERT_TRUE(r.path) << r.error;
      EXPECT_EQ(*r.path, out_ / ".pelorin-0123456789abcdef0123.tmp");
      EXPECT_EQ(readFile(*r.path).substr(0, 5), "%PDF-");
    } else {
      EXPECT_FALSE(r.path);
      EXPECT_EQ(r.error, platform::pdfFailedText());
      EXPECT_EQ(outputs(), std::vector<std::string>{}) << "nothing is left at the name";
    }
    EXPECT_EQ(fs::file_size(victim), 2009u) << "what a link leads to stays";
  }
}

TEST_F(PrintPdfTest, TheSwitchesInTheirOrder) {
  fakeBrowser("{ printf '%%PDF-1.7\\n'; head -c 600 /dev/zero; } > \"$out\"");
  ASSERT_TRUE(print().path);
  std::vector<std::string> want = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + (dir_.path() / "print" / "shared").string(),
      "--run-all-compositor-stages-before-draw",
      "--virtual-time-budget=8000",
      "--print-to-pdf=" + (out_ / ".pelorin-0123456789abcdef0123.tmp").string(),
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
              "'\n{ printf '%%PDF-1.7\\n'; head -c 900 /dev/zero; } > \"$out\"\nsleep 300");
  auto started = std::chrono::steady_clock::now();
  PdfResult r = print(".pelorin-0123456789abcdef0123.tmp", std::chrono::milliseconds(1500));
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

// Like the real browser: a second run on a profile folder that one run owns
// hands its work over and ends without writing anything.
TEST_F(PrintPdfTest, TwoRunsAtOnceBothWriteTheirFiles) {
  fakeBrowser(
      "mkdir -p \"$profile\"; mkdir \"$profile/lock\" 2>/dev/null || exit 0\n"
      "sleep 1; { printf '%%PDF-1.7\\n'; head -c 2039 /dev/zero; } > \"$out\"\n"
      "rmdir \"$profile/lock\"");
  PdfResult a, b;
  std::thread first([&] { a = print("a.pdf"); });
  std::thread second([&] { b = print("b.pdf"); });
  first.join();
  second.join();
  ASSERT_TRUE(a.path) << a.error;
  ASSERT_TRUE(b.path) << b.error;
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(readFile(*a.path).substr(0, 5), "%PDF-");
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
