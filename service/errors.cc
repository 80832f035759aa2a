#include "service/errors.h"

namespace pelorin {

ApiResult storeFailure(const StoreFailure& failure, WriteFailureText writeText) {
  switch (failure.kind) {
    case StoreFailure::Kind::kNotFound:
      return ApiResult::fail(kNotFound);
    case StoreFailure::Kind::kWriteFailed:
      if (writeText == WriteFailureText::kSystemText && !failure.systemText.empty()) {
        return ApiResult::fail(failure.systemText);
      }
      return ApiResult::fail(kSaveFailed);
  }
  return ApiResult::fail(kSaveFailed);
}

}  // namespace pelorin
