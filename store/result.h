#pragma once
// What the store's operations give back: a value, or what went wrong. The
// store says what happened; the service decides what the page is told.
#include <optional>
#include <string>
#include <utility>

namespace pelorin {

struct StoreFailure {
  enum class Kind {
    kNotFound,     // no such item, or none that can be read as one
    kWriteFailed,  // the safe write failed; nothing was replaced
  };
  Kind kind;
  std::string systemText;  // the system's own words, where it gave some
};

template <typename T>
class StoreResult {
 public:
  StoreResult(T value) : value_(std::move(value)) {}
  StoreResult(StoreFailure failure) : failure_(std::move(failure)) {}

  bool ok() const { return value_.has_value(); }
  // REQUIRES: ok().
  const T& value() const { return *value_; }
  // REQUIRES: !ok().
  const StoreFailure& failure() const { return *failure_; }

 private:
  std::optional<T> value_;
  std::optional<StoreFailure> failure_;
};

// The result of an operation that gives no value: none when it succeeded.
using StoreStatus = std::optional<StoreFailure>;

}  // namespace pelorin
