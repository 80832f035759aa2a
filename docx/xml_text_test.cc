#include "docx/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

struct EscapeCase {
  const char* what;
  std::string in;
  std::string out;
};

TEST(XmlText, EscapesEachCharacterClass) {
  const std::string fffd = "\xEF\xBF\xBD";
  const EscapeCase cases[] = {
      {"plain ASCII", "abc 123", "abc 123"},
      {"empty", "", ""},
      {"markup characters", "a&b<c>d", "a&amp;b&lt;c&gt;d"},
      {"quotes", "\"q\" 'a'", "&#34;q&#34; &#39;a&#39;"},
      {"tab, line feed, carriage return", "a\tb\nc\rd", "a&#x9;b&#xA;c&#xD;d"},
      {"controls below U+0020",
       std::string("a\x01"
                   "b\x1F"
                   "c",
                   5),
       "a" + fffd + "b" + fffd + "c"},
      {"NUL", std::string("a\0b", 3), "a" + fffd + "b"},
      {"DEL passes",
       "a\x7F"
       "b",
       "a\x7F"
       "b"},
      {"Hebrew passes", "סבב 1: שאלה", "סבב 1: שאלה"},
      {"four-byte character passes", "\xF0\x9F\x8E\x89", "\xF0\x9F\x8E\x89"},
      {"U+FFFD itself passes", fffd, fffd},
      {"U+FFFE",
       "a\xEF\xBF\xBE"
       "b",
       "a" + fffd + "b"},
      {"U+FFFF", "\xEF\xBF\xBF", fffd},
      {"lone continuation byte",
       "a\x80"
       "b",
       "a" + fffd + "b"},
      {"truncated sequence, one mark per byte", "a\xD7", "a" + fffd},
      {"truncated three-byte sequence",
       "\xE2\x82"
       "x",
       fffd + fffd + "x"},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"overlong three-byte", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"byte 0xFF", "\xFF", fffd},
      {"mixed", "<ש>&\"\n", "&lt;ש&gt;&amp;&#34;&#xA;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xmlText(c.in), c.out) << c.what;
  }
}

}  // namespace
}  // namespace pelorin
