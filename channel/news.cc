#include "channel/news.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <sstream>

#include "base/json_text.h"

namespace pelorin {

namespace {

using nlohmann::json;

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr int kVersionPieces = 3;
// Numbers whose decimal exponent falls outside [kLowestPlainExponent,
// kFirstExponentForm) are written in exponent form: 1000000 is "1e+06".
constexpr int kLowestPlainExponent = -4;
constexpr int kFirstExponentForm = 6;

// The number formed by the leading decimal digits of `piece`; 0 when it
// starts with none. Saturates instead of wrapping on absurdly long runs.
std::uint64_t leadingNumber(std::string_view piece) {
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') break;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

std::array<std::uint64_t, kVersionPieces> versionNumbers(std::string_view text) {
  std::array<std::uint64_t, kVersionPieces> numbers{};
  for (int i = 0; i < kVersionPieces; ++i) {
    std::size_t dot = text.find('.');
    numbers[i] = leadingNumber(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

// The shortest decimal text that reads back as `value`.
std::string numberText(double value) {
  std::array<char, 64> buffer;
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  std::string scientific(buffer.data(), end);
  std::size_t e = scientific.find('e');
  if (error != std::errc() || e == std::string::npos) return scientific;
  int exponent = 0;
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                  scientific.data() + scientific.size(), exponent);
  if (exponent < kLowestPlainExponent || exponent >= kFirstExponentForm) return scientific;
  auto fixed =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), fixed.ptr);
}

std::string trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(kWhiteSpace);
  return std::string(text.substr(first, last - first + 1));
}

std::string idText(const json& id) {
  switch (id.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return "";
    case json::value_t::string:
      return trimmed(id.get_ref<const std::string&>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return numberText(id.get<double>());
    default:
      // true, false, a list or an object: its compact JSON text.
      return id.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

// A text member as the site's records read it: missing and null are empty,
// any other type fails the reading of the whole record.
bool readText(const json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// One announcement; null reads as an empty one.
bool readAd(const json& value, centralAd& out) {
  out = centralAd{};
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  if (auto it = value.find("id"); it != value.end()) out.ID = *it;
  return readText(value, "title", out.Title) && readText(value, "body", out.Body) &&
         readText(value, "text", out.Text) && readText(value, "link", out.Link) &&
         readText(value, "linkText", out.LinkText) && readText(value, "label", out.Label) &&
         readText(value, "until", out.Until);
}

// The document as {"ads": [...]}; false when any value in it has a wrong type.
bool readAdList(const json& doc, std::vector<centralAd>& out) {
  out.clear();
  if (doc.is_null()) return true;
  if (!doc.is_object()) return false;
  auto list = doc.find("ads");
  if (list == doc.end() || list->is_null()) return true;
  if (!list->is_array()) return false;
  for (const json& item : *list) {
    centralAd one;
    if (!readAd(item, one)) return false;
    out.push_back(std::move(one));
  }
  return true;
}

}  // namespace

newsAd centralAd::ad() const {
  newsAd out;
  out.ID = idText(ID);
  out.Title = Title;
  out.Text = Body.empty() ? Text : Body;
  out.Link = Link;
  out.Label = LinkText.empty() ? Label : LinkText;
  out.Until = Until;
  return out;
}

bool newerThan(std::string_view a, std::string_view b) {
  auto left = versionNumbers(a);
  auto right = versionNumbers(b);
  for (int i = 0; i < kVersionPieces; ++i) {
    if (left[i] != right[i]) return left[i] > right[i];
  }
  return false;
}

bool isHttpsAddress(std::string_view text) {
  return text.size() >= kHttps.size() && text.starts_with(kHttps);
}

std::optional<json> parseSiteDocument(std::string_view body) {
  // Judged before parsing, as the parser and every copy after it recurse.
  if (jsonShape(body).depth > kMaxJsonDepth) return std::nullopt;
  std::istringstream in{std::string(body)};
  json doc;
  try {
    // Reading from a stream takes the first value and leaves the rest.
    in >> doc;
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return doc;
}

std::optional<versionRecord> readVersionRecord(const json& doc) {
  versionRecord out;
  if (!doc.is_object()) return std::nullopt;
  if (!readText(doc, "version", out.Version) || !readText(doc, "url", out.URL) ||
      !readText(doc, "notes", out.Notes))
    return std::nullopt;
  return out;
}

std::vector<centralAd> readAnnouncements(const json& doc) {
  std::vector<centralAd> list;
  if (readAdList(doc, list) && !list.empty()) return list;
  centralAd single;
  if (readAd(doc, single)) return {single};
  return {};
}

news makeNews(const std::optional<versionRecord>& version, const std::optional<json>& announcements,
              std::string_view siteUrl, std::string_view appVersion, std::string_view today) {
  news record;
  if (!version) {
    record.Error = true;
  } else {
    record.Latest = version->Version;
    record.Notes = version->Notes;
    record.URL = isHttpsAddress(version->URL) ? version->URL : std::string(siteUrl);
    record.Newer = newerThan(version->Version, appVersion);
  }
  if (!announcements) return record;
  for (const centralAd& sent : readAnnouncements(*announcements)) {
    newsAd one = sent.ad();
    if (one.Title.empty() && one.Text.empty()) continue;
    // Dates are compared as texts: "YYYY-MM-DD" sorts as it reads.
    if (!one.Until.empty() && one.Until < today) continue;
    if (one.ID.empty()) one.ID = one.Title + "|" + one.Text;
    if (!one.Link.empty() && !isHttpsAddress(one.Link)) one.Link.clear();
    record.Ads.push_back(std::move(one));
  }
  return record;
}

news withoutDismissed(news record, const std::set<std::string>& dismissed) {
  std::erase_if(record.Ads, [&](const newsAd& ad) { return dismissed.count(ad.ID) != 0; });
  return record;
}

std::string newsJson(const news& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["latest"] = record.Latest;
  out["url"] = record.URL;
  if (!record.Notes.empty()) out["notes"] = record.Notes;
  out["newer"] = record.Newer;
  out["ads"] = nlohmann::ordered_json::array();
  for (const newsAd& ad : record.Ads) {
    nlohmann::ordered_json one = nlohmann::ordered_json::object();
    one["id"] = ad.ID;
    if (!ad.Title.empty()) one["title"] = ad.Title;
    one["text"] = ad.Text;
    if (!ad.Link.empty()) one["link"] = ad.Link;
    if (!ad.Label.empty()) one["label"] = ad.Label;
    if (!ad.Until.empty()) one["until"] = ad.Until;
    out["ads"].push_back(std::move(one));
  }
  if (record.Error) out["error"] = true;
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace pelorin
