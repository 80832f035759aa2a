#pragma once
// What an API endpoint sees and returns. The token guard turns an ApiResult
// into the reply envelope; an endpoint never writes the reply itself.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

struct ApiRequest {
  std::string_view method;
  std::string_view body;
  // The body went past the 40 MiB cap; `body` then holds only a part of it
  // and every JSON body reader fails.
  bool bodyTooLarge = false;
};

struct ApiResult {
  std::optional<std::string> value;  // a JSON text; none means {"ok":true}
  std::optional<std::string> error;  // set on failure: the text the page shows
  // The whole body of a success, line feed included, shared between
  // replies and sent without a copy; set instead of `value`.
  std::shared_ptr<const std::string> body = nullptr;

  static ApiResult ok() { return {}; }
  static ApiResult json(std::string text) { return {std::move(text), std::nullopt}; }
  static ApiResult fail(std::string_view text) { return {std::nullopt, std::string(text)}; }
  static ApiResult sharedBody(std::shared_ptr<const std::string> body) {
    return {std::nullopt, std::nullopt, std::move(body)};
  }
};

}  // namespace pelorin
