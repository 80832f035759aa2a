#pragma once
// A ZIP archive built in memory: Deflate entries with UTF-8 names, local
// headers, central directory and end record, the form every reader takes.
// No ZIP64: an archive past 4 GiB or 65535 entries is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class ZipWriter {
 public:
  // Adds one entry compressed with Deflate. The error text on failure; the
  // archive then takes no more entries.
  std::optional<std::string> add(std::string_view name, std::string_view data);

  // Writes the central directory and the end record and hands over the
  // archive's bytes; the writer is spent afterwards.
  std::optional<std::string> finish(std::string& bytes);

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
  };
  static void putEntryFields(std::string& out, const Entry& e);
  std::string out_;
  std::vector<Entry> entries_;
  std::optional<std::string> error_;
};

}  // namespace pelorin
