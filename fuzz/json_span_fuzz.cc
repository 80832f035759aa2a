// The span scanner over validated JSON: for an object, the span it gives
// for each member parses to the value a full parser finds under that key,
// and a key the object lacks gives none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/json_span.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto text = pelorin::firstJsonValue(body);
  if (!text) return 0;
  nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    // Still nothing may go wrong, whatever is asked.
    pelorin::memberText(*text, "title");
    return 0;
  }
  for (const auto& [key, value] : parsed.items()) {
    auto span = pelorin::memberText(*text, key);
    if (!span) std::abort();
    nlohmann::json member = nlohmann::json::parse(*span, nullptr, false);
    if (member.is_discarded() || member != value) std::abort();
  }
  if (!parsed.contains("\x01missing") && pelorin::memberText(*text, "\x01missing")) std::abort();
  return 0;
}
