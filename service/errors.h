#pragma once
// What the pages are told when a request fails: every endpoint's error
// text, and the one place where the store's failures become them.
#include <string_view>

#include "service/api.h"
#include "store/result.h"

namespace pelorin {

// A body that cannot be read as the endpoint's record.
inline constexpr std::string_view kBadBody = "המידע שנשלח לא תקין";
inline constexpr std::string_view kNotFound = "לא נמצא";
inline constexpr std::string_view kSaveFailed = "השמירה לא הצליחה";
inline constexpr std::string_view kBadLink = "קישור לא תקין";
inline constexpr std::string_view kDocxFailed = "שמירת קובץ ה-Word לא הצליחה";
// The job of a window is no longer in the job table.
inline constexpr std::string_view kJobGone = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";
// A room for phones needs an address on a local network.
inline constexpr std::string_view kNoLocalNetwork =
    "המחשב לא מחובר לרשת מקומית, ולכן אי אפשר לפתוח חדר לטלפונים.";
// An endpoint failed in a way it did not foresee; the page's own words for
// a failure without a text of its own.
inline constexpr std::string_view kFailed = "משהו לא הצליח. נסו שוב.";

// How a failed write reads on the page. Writes the user asked for say
// kSaveFailed; the writes the page makes by itself (the draft, the
// preferences) pass the system's own text on, which the page does not show.
enum class WriteFailureText { kSaveFailed, kSystemText };

ApiResult storeFailure(const StoreFailure& failure,
                       WriteFailureText writeText = WriteFailureText::kSaveFailed);

}  // namespace pelorin
