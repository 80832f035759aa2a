#include "base/json_span.h"

#include <cstddef>

#include "base/json_text.h"

namespace pelorin {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipSpace(std::string_view s, std::size_t i) {
  while (i < s.size() && isJsonSpace(s[i])) ++i;
  return i;
}

// REQUIRES: s[i] == '"'. The position just past the closing quote.
std::size_t stringEnd(std::string_view s, std::size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return kNone;
}

std::size_t digitsEnd(std::string_view s, std::size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

// The longest number at s[i] that the JSON grammar allows. A number cut
// short ("-", "1.", "1e+") has no end, as a JSON parser would reject it too,
// while "01" ends after the "0", where a parser stops reading.
std::size_t numberEnd(std::string_view s, std::size_t i) {
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size() || !isDigit(s[i])) return kNone;
  i = s[i] == '0' ? i + 1 : digitsEnd(s, i);
  if (i < s.size() && s[i] == '.') {
    if (i + 1 >= s.size() || !isDigit(s[i + 1])) return kNone;
    i = digitsEnd(s, i + 1);
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !isDigit(s[i])) return kNone;
    i = digitsEnd(s, i);
  }
  return i;
}

// REQUIRES: s[i] is '{' or '['. Brackets are only counted, not matched by
// kind: on text that parses, counting finds the same end, and the callers
// parse what it finds.
std::size_t containerEnd(std::string_view s, std::size_t i) {
  std::size_t depth = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      i = stringEnd(s, i);
      if (i == kNone) return kNone;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return kNone;
}

// The end of the value that starts at s[i], found without validating it.
// Exact whenever s holds a valid value at i, whatever follows it.
std::size_t valueEnd(std::string_view s, std::size_t i) {
  if (i >= s.size()) return kNone;
  switch (s[i]) {
    case '"':
      return stringEnd(s, i);
    case '{':
    case '[':
      return containerEnd(s, i);
    case 't':
      return s.substr(i, 4) == "true" ? i + 4 : kNone;
    case 'f':
      return s.substr(i, 5) == "false" ? i + 5 : kNone;
    case 'n':
      return s.substr(i, 4) == "null" ? i + 4 : kNone;
    default:
      return numberEnd(s, i);
  }
}

// REQUIRES: `raw` is a valid JSON string with its quotes.
bool keyEquals(std::string_view raw, std::string_view key) {
  std::string_view inner = raw.substr(1, raw.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return inner == key;
  nlohmann::json decoded = parseJsonText(raw);
  return decoded.is_string() && decoded.get_ref<const std::string&>() == key;
}

}  // namespace

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimJsonSpace(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && isJsonSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isJsonSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string_view> firstJsonValue(std::string_view body) {
  std::size_t start = skipSpace(body, 0);
  std::size_t end = valueEnd(body, start);
  if (end == kNone) return std::nullopt;
  std::string_view value = body.substr(start, end - start);
  // The scan only finds where a value would end; the reader decides whether
  // it is one (a truncated or malformed value fails here).
  if (!isJsonText(value)) return std::nullopt;
  return value;
}

std::optional<std::string_view> memberText(std::string_view object, std::string_view key) {
  std::size_t i = skipSpace(object, 0);
  if (i >= object.size() || object[i] != '{') return std::nullopt;
  std::optional<std::string_view> found;
  i = skipSpace(object, i + 1);
  while (i < object.size() && object[i] == '"') {
    std::size_t keyEnd = stringEnd(object, i);
    if (keyEnd == kNone) return std::nullopt;
    std::string_view rawKey = object.substr(i, keyEnd - i);
    i = skipSpace(object, keyEnd);
    if (i >= object.size() || object[i] != ':') return std::nullopt;
    std::size_t valueStart = skipSpace(object, i + 1);
    std::size_t end = valueEnd(object, valueStart);
    if (end == kNone) return std::nullopt;
    if (keyEquals(rawKey, key)) found = object.substr(valueStart, end - valueStart);
    i = skipSpace(object, end);
    if (i < object.size() && object[i] == ',') i = skipSpace(object, i + 1);
  }
  return found;
}

std::optional<std::string> textMember(const nlohmann::json& value, const char* key) {
  // A null body decodes into an empty record.
  if (value.is_null()) return std::string();
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace pelorin
