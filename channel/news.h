#pragma once
// The news record: what the maker's site says about newer versions and
// which announcements it wants shown, made from the two documents the site
// sends. Pure functions; fetching and the cache are in channel.h.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// A document's JSON value must end within this many bytes of its body.
inline constexpr std::size_t kMaxSiteDocumentBytes = 1 << 20;
// Ids of at least this many bytes are never stored as dismissed.
inline constexpr std::size_t kMaxDismissedIdBytes = 80;

// An announcement as the program keeps it and sends it to the pages.
struct newsAd {
  std::string ID;
  std::string Title;
  std::string Text;
  std::string Link;  // empty, or an https address
  std::string Label;
  std::string Until;  // the last day to show it, "2025-12-31"
};

// An announcement as the site sends it. Any key may be missing.
struct centralAd {
  nlohmann::json ID;  // any JSON value; null when missing
  std::string Title;
  std::string Body;
  std::string Text;
  std::string Link;
  std::string LinkText;
  std::string Label;
  std::string Until;

  newsAd ad() const;
};

// "version.json" as the site sends it.
struct versionRecord {
  std::string Version;
  std::string URL;
  std::string Notes;
};

struct news {
  std::string Latest;  // empty when the version record could not be had
  std::string URL;     // the download address
  std::string Notes;
  bool Newer = false;
  std::vector<newsAd> Ads;
  bool Error = false;  // the version record could not be had
};

// Whether version text `a` is newer than `b`, by their first three
// dot-separated numbers (a piece counts by its leading digits, so "2-beta"
// is 2; a missing piece is 0).
bool newerThan(std::string_view a, std::string_view b);

// The first JSON value of a body that has already been cut at
// kMaxSiteDocumentBytes; what follows the value is not read. None when the
// body does not start with a whole JSON value, or when brackets anywhere in
// it nest deeper than kMaxJsonDepth.
std::optional<nlohmann::json> parseSiteDocument(std::string_view body);

// The version record in `doc`: none when `doc` is not an object or one of
// its keys holds a value that is not a text (null reads as empty).
std::optional<versionRecord> readVersionRecord(const nlohmann::json& doc);

// The announcements in `doc`: the non-empty list under "ads" when the whole
// list reads with the right types, otherwise `doc` itself as one
// announcement when it reads so, otherwise none.
std::vector<centralAd> readAnnouncements(const nlohmann::json& doc);

// Builds the record from what the two fetches gave (none for a failure).
// `siteUrl` stands in for a download address that is missing or not https;
// `today` is the local date as "YYYY-MM-DD".
news makeNews(const std::optional<versionRecord>& version,
              const std::optional<nlohmann::json>& announcements, std::string_view siteUrl,
              std::string_view appVersion, std::string_view today);

// The record without the announcements whose id is in `dismissed`.
news withoutDismissed(news record, const std::set<std::string>& dismissed);

// The record as the JSON the pages read.
std::string newsJson(const news& record);

// Whether `text` is an https address ("https://" and at least 8 bytes).
bool isHttpsAddress(std::string_view text);

}  // namespace pelorin
