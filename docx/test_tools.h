#pragma once
// Test helpers: real programs that read what the writer makes (unzip,
// xmllint, LibreOffice, poppler), run through the standard library's
// command processor, and pictures to put into documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace pelorin::testing_docx {

// An 8x6 red PNG and an 8x6 blue JPEG.
inline constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAGCAIAAABxZ0isAAAAEUlEQVR4nGO4YGCAFTEMpAQA0oY5AWBm07oAAAAASUVORK"
    "5"
    "CYII=";
inline constexpr const char* kJpegBase64 =
    "/9j/4AAQSkZJRgABAQEASABIAAD/"
    "2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/"
    "2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjL/"
    "wAARCAAGAAgDASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/"
    "8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo"
    "0"
    "NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7"
    "i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/"
    "8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/"
    "8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJyg"
    "p"
    "KjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tb"
    "a3"
    "uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDDooor7s8A/9k=";

using TempDir = pelorin::testing::TempDir;

inline std::string readAll(const std::filesystem::path& p) { return pelorin::testing::readFile(p); }

// Single quotes for the command processor.
inline std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct Ran {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs `command` under a UTF-8 locale, so that the tools read and print
// names and texts in UTF-8.
inline Ran run(const std::string& command, const std::filesystem::path& scratch) {
  const auto out = scratch / "command-output";
  Ran r;
  r.status = std::system(
      ("export LC_ALL=C.UTF-8; " + command + " >" + quoted(out.string()) + " 2>&1").c_str());
  r.output = readAll(out);
  return r;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A package written to disk and read back by unzip and xmllint.
class Package {
 public:
  Package(const TempDir& dir, std::string_view bytes, const std::string& name = "doc.docx")
      : dir_(dir), file_(dir.path() / name) {
    pelorin::testing::writeFile(file_, bytes);
  }

  const std::filesystem::path& file() const { return file_; }

  // Entry names in archive order, as unzip lists them.
  std::vector<std::string> entries() const {
    const Ran r = run("unzip -Z1 " + quoted(file_.string()), dir_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    return lines(r.output);
  }

  std::string part(const std::string& name) const {
    const auto out = dir_.path() / "part";
    const int status = std::system(("export LC_ALL=C.UTF-8; unzip -p " + quoted(file_.string()) +
                                    " " + quoted(literal(name)) + " >" + quoted(out.string()))
                                       .c_str());
    EXPECT_EQ(status, 0) << name;
    return readAll(out);
  }

  // `unzip -t` passes and every XML part is well-formed.
  void expectReadable() const {
    const Ran t = run("unzip -t " + quoted(file_.string()), dir_.path());
    EXPECT_EQ(t.status, 0) << t.output;
    EXPECT_NE(t.output.find("No errors detected"), std::string::npos) << t.output;
    for (const std::string& name : entries()) {
      if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
      const Ran x = run("unzip -p " + quoted(file_.string()) + " " + quoted(literal(name)) +
                            " | xmllint --noout -",
                        dir_.path());
      EXPECT_EQ(x.status, 0) << name << ": " << x.output;
    }
  }

  // LibreOffice's conversion of the package to `format` ("pdf",
  // "txt:Text (encoded):UTF8"), with a profile folder of its own.
  std::filesystem::path convert(const std::string& format, const std::string& ext) const {
    const auto profile = dir_.path() / "lo-profile";
    const Ran r = run("soffice -env:UserInstallation=file://" + profile.string() +
                          " --headless --convert-to " + quoted(format) + " --outdir " +
                          quoted(dir_.path().string()) + " " + quoted(file_.string()),
                      dir_.path());
    auto out = file_;
    out.replace_extension(ext);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(out)) << r.output;
    return out;
  }

 private:
  // unzip reads entry names as wildcard patterns.
  static std::string literal(const std::string& name) {
    std::string out;
    for (char c : name) {
      if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  }

  const TempDir& dir_;
  std::filesystem::path file_;
};

}  // namespace pelorin::testing_docx
