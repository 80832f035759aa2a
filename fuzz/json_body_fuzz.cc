// Any bytes as a request body through the JSON body reader. The text it
// gives is the start of the body, parses whenever the parsed form is given,
// and reading is stable: reading the value it found finds the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/json_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  pelorin::ApiRequest request{"POST", body, false};
  auto text = pelorin::readJsonValue(request);
  auto parsed = pelorin::readJson(request);
  if (parsed && !text) std::abort();
  if (!text) return 0;
  if (text->data() < body.data() || text->data() + text->size() > body.data() + body.size()) {
    std::abort();
  }
  pelorin::ApiRequest again{"POST", *text, false};
  auto second = pelorin::readJsonValue(again);
  if (!second || *second != *text) std::abort();
  return 0;
}
