#include "docx/zip.h"

#include <zlib.h>

#include <limits>

namespace pelorin {

namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaxEntries = 0xFFFF;
constexpr std::uint16_t kVersion = 20;  // 2.0: Deflate
// Made by a Unix host, so that readers take the names as the UTF-8 flag
// says (Info-ZIP converts names from an MS-DOS host to its own code page)
// and give extracted files the permission bits 0644.
constexpr std::uint16_t kMadeBy = (3 << 8) | kVersion;
constexpr std::uint32_t kFileAttributes = 0100644u << 16;
constexpr std::uint16_t kUtf8Name = 1u << 11;  // general purpose flag bit 11
constexpr std::uint16_t kDeflate = 8;
// 1980-01-01 00:00, the earliest MS-DOS date: entries carry no time of
// their own, and a zero date is not a valid one.
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Raw Deflate (no zlib wrapper) of `data`, or none when zlib fails.
std::optional<std::string> deflateRaw(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return std::nullopt;
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(produced);
  return out;
}

}  // namespace

// The fields that the local header and the central directory share, from
// the flags to the extra field's length.
void ZipWriter::putEntryFields(std::string& out, const Entry& e) {
  put16(out, kUtf8Name);
  put16(out, kDeflate);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, e.crc);
  put32(out, e.compressedSize);
  put32(out, e.size);
  put16(out, static_cast<std::uint16_t>(e.name.size()));
  put16(out, 0);  // extra field length
}

std::optional<std::string> ZipWriter::add(std::string_view name, std::string_view data) {
  if (error_) return error_;
  // zlib counts in 32-bit units, and without ZIP64 so does the archive.
  if (data.size() >= kMax32 || name.size() > 0xFFFF || entries_.size() >= kMaxEntries) {
    return error_ = "zip: entry too large";
  }
  std::optional<std::string> packed = deflateRaw(data);
  if (!packed) return error_ = "zip: compression failed";
  if (out_.size() + 30 + name.size() + packed->size() >= kMax32) {
    return error_ = "zip: archive too large";
  }
  Entry e;
  e.name = std::string(name);
  e.crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                           reinterpret_cast<const Bytef*>(data.data()),
                                           static_cast<uInt>(data.size())));
  e.compressedSize = static_cast<std::uint32_t>(packed->size());
  e.size = static_cast<std::uint32_t>(data.size());
  e.offset = static_cast<std::uint32_t>(out_.size());

  put32(out_, 0x04034b50);
  put16(out_, kVersion);
  putEntryFields(out_, e);
  out_ += name;
  out_ += *packed;
  entries_.push_back(std::move(e));
  return std::nullopt;
}

std::optional<std::string> ZipWriter::finish(std::string& bytes) {
  if (error_) return error_;
  const std::uint64_t dirStart = out_.size();
  for (const Entry& e : entries_) {
    put32(out_, 0x02014b50);
    put16(out_, kMadeBy);
    put16(out_, kVersion);
    putEntryFields(out_, e);
    put16(out_, 0);  // comment length
    put16(out_, 0);  // disk number
    put16(out_, 0);  // internal attributes
    put32(out_, kFileAttributes);
    put32(out_, e.offset);
    out_ += e.name;
  }
  const std::uint64_t dirSize = out_.size() - dirStart;
  if (out_.size() + 22 >= kMax32) return error_ = "zip: archive too large";
  put32(out_, 0x06054b50);
  put16(out_, 0);  // this disk
  put16(out_, 0);  // disk of the central directory
  put16(out_, static_cast<std::uint16_t>(entries_.size()));
  put16(out_, static_cast<std::uint16_t>(entries_.size()));
  put32(out_, static_cast<std::uint32_t>(dirSize));
  put32(out_, static_cast<std::uint32_t>(dirStart));
  put16(out_, 0);  // comment length
  bytes = std::move(out_);
  out_.clear();
  entries_.clear();
  error_ = "zip: archive already finished";
  return std::nullopt;
}

}  // namespace pelorin
