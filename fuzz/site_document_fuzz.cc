// Any bytes as a document of the maker's site (version.json or ads.json),
// through what the site channel does with it: read the first value, take
// the version record and the announcements, and make the news reply. Deep
// nesting must be refused before anything recurses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "channel/news.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto doc = pelorin::parseSiteDocument(body);
  if (!doc) return 0;
  auto version = pelorin::readVersionRecord(*doc);
  pelorin::news record =
      pelorin::makeNews(version, doc, "https://site.example/", "1.0.0", "2026-06-01");
  (void)pelorin::newsJson(record);
  return 0;
}
