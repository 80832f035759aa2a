// A JSON reader that accepts every JSON text (RFC 8259): an escaped
// surrogate need not be half of a pair, and a number may be of any size.
#include "base/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace pelorin {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates in UTF-8
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return n;
}

// REQUIRES: s[i] == '"'. The position past the closing quote, or npos.
std::size_t scanString(std::string_view s, std::size_t i) {
  for (++i; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return std::string_view::npos;
    if (c == '\\') {
      if (i + 1 >= s.size()) return std::string_view::npos;
      char e = s[i + 1];
      if (e == 'u') {
        if (i + 6 > s.size()) return std::string_view::npos;
        for (std::size_t k = 2; k < 6; ++k) {
          if (hexDigit(s[i + k]) < 0) return std::string_view::npos;
        }
        i += 6;
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                 e == 'r' || e == 't') {
        i += 2;
      } else {
        return std::string_view::npos;
      }
      continue;
    }
    std::size_t n = utf8Length(s, i);
    if (n == 0) return std::string_view::npos;
    i += n;
  }
  return std::string_view::npos;
}

std::size_t scanDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

std::size_t scanNumber(std::string_view s, std::size_t i) {
  constexpr std::size_t kNone = std::string_view::npos;
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size() || !isDigit(s[i])) return kNone;
  i = s[i] == '0' ? i + 1 : scanDigits(s, i);
  if (i < s.size() && s[i] == '.') {
    if (i + 1 >= s.size() || !isDigit(s[i + 1])) return kNone;
    i = scanDigits(s, i + 1);
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !isDigit(s[i])) return kNone;
    i = scanDigits(s, i);
  }
  return i;
}

}  // namespace

JsonShape jsonShape(std::string_view s) {
  JsonShape shape;
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++shape.containers;
      shape.depth = std::max(shape.depth, ++depth);
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return shape;
}

bool isJsonText(std::string_view s) {
  constexpr std::size_t kNone = std::string_view::npos;
  // One entry per open container: '{' or '['.
  std::vector<char> open;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && isSpace(s[i])) ++i;
  };
  // A member's key and its colon, from i; false when they are not there.
  auto key = [&] {
    skip();
    if (i >= s.size() || s[i] != '"') return false;
    i = scanString(s, i);
    if (i == kNone) return false;
    skip();
    if (i >= s.size() || s[i] != ':') return false;
    ++i;
    return true;
  };
  for (;;) {
    // A value is expected at i.
    skip();
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == '{' || c == '[') {
      if (open.size() >= kMaxJsonDepth) return false;
      open.push_back(c);
      ++i;
      skip();
      if (i < s.size() && s[i] == (c == '{' ? '}' : ']')) {
        open.pop_back();
        ++i;
      } else if (c == '{') {
        if (!key()) return false;
        continue;
      } else {
        continue;
      }
    } else if (c == '"') {
      i = scanString(s, i);
    } else if (c == 't') {
      i = s.substr(i, 4) == "true" ? i + 4 : kNone;
    } else if (c == 'f') {
      i = s.substr(i, 5) == "false" ? i + 5 : kNone;
    } else if (c == 'n') {
      i = s.substr(i, 4) == "null" ? i + 4 : kNone;
    } else {
      i = scanNumber(s, i);
    }
    if (i == kNone) return false;
    // After a value: close containers, or go on to the next member.
    for (;;) {
      skip();
      if (open.empty()) return i == s.size();
      if (i >= s.size()) return false;
      char close = open.back() == '{' ? '}' : ']';
      if (s[i] == close) {
        open.pop_back();
        ++i;
        continue;
      }
      if (s[i] != ',') return false;
      ++i;
      if (open.back() == '{' && !key()) return false;
      break;
    }
  }
}

namespace {

// A copy of valid JSON text that nlohmann can parse: an escaped surrogate
// that is not half of a pair becomes U+FFFD, and a number beyond a double
// becomes 0. Everything else is kept.
std::string parseableJson(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      std::size_t end = scanString(s, i);
      if (end == std::string_view::npos) end = s.size();
      // An escaped surrogate is kept only as half of a pair.
      for (std::size_t k = i; k < end;) {
        if (s[k] == '\\' && k + 1 < end && s[k + 1] == 'u' && k + 6 <= end) {
          unsigned unit = 0;
          for (std::size_t d = 2; d < 6; ++d) {
            unit = unit * 16 + static_cast<unsigned>(hexDigit(s[k + d]));
          }
          bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
          if (high && k + 12 <= end && s[k + 6] == '\\' && s[k + 7] == 'u') {
            unsigned next = 0;
            bool hex = true;
            for (std::size_t d = 8; d < 12; ++d) {
              int h = hexDigit(s[k + d]);
              hex = hex && h >= 0;
              next = next * 16 + static_cast<unsigned>(h < 0 ? 0 : h);
            }
            if (hex && next >= 0xDC00 && next <= 0xDFFF) {
              out.append(s.substr(k, 12));
              k += 12;
              continue;
            }
          }
          if (high || low) {
            out += "\\ufffd";
          } else {
            out.append(s.substr(k, 6));
          }
          k += 6;
          continue;
        }
        if (s[k] == '\\' && k + 1 < end) {
          out.append(s.substr(k, 2));
          k += 2;
          continue;
        }
        out.push_back(s[k++]);
      }
      i = end;
      continue;
    }
    if (c == '-' || isDigit(c)) {
      std::size_t end = scanNumber(s, i);
      if (end == std::string_view::npos) end = i + 1;
      std::string number(s.substr(i, end - i));
      double value = std::strtod(number.c_str(), nullptr);
      out += std::isfinite(value) ? number : std::string("0");
      i = end;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace

nlohmann::json parseJsonText(std::string_view text) {
  if (!isJsonText(text) || jsonShape(text).containers > kMaxJsonContainers) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_discarded()) return value;
  return nlohmann::json::parse(parseableJson(text), nullptr, false);
}

}  // namespace pelorin
