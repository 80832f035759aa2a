#include "room/guards.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

using std::chrono::milliseconds;

const RoomClock::time_point kStart{std::chrono::hours(5)};

TEST(WrongCodes, EachWrongCodeDoublesTheWaitUpToTenMinutes) {
  WrongCodes codes;
  RoomClock::time_point now = kStart;
  EXPECT_FALSE(codes.waiting("10.0.0.7", now));
  const long long expected[] = {1000,   2000,   4000,   8000,   16000,  32000, 64000,
                                128000, 256000, 512000, 600000, 600000, 600000};
  for (long long wait : expected) {
    EXPECT_EQ(codes.wrong("10.0.0.7", now).count(), wait);
    EXPECT_EQ(codes.waiting("10.0.0.7", now), milliseconds(wait));
    EXPECT_EQ(codes.waiting("10.0.0.7", now + milliseconds(wait - 1)), milliseconds(1));
    now += milliseconds(wait);
    EXPECT_FALSE(codes.waiting("10.0.0.7", now));
  }
  // Another address has its own count.
  EXPECT_FALSE(codes.waiting("10.0.0.8", now));
  EXPECT_EQ(codes.wrong("10.0.0.8", now).count(), 1000);
}

TEST(WrongCodes, TheTableIsBoundedAndTheOldestGoFirst) {
  WrongCodes codes;
  for (std::size_t i = 0; i < WrongCodes::kMaxAddresses; ++i) {
    codes.wrong("a" + std::to_string(i), kStart);
  }
  // The first address errs again, so it is the newest now.
  EXPECT_EQ(codes.wrong("a0", kStart).count(), 2000);
  codes.wrong("b", kStart);
  EXPECT_EQ(codes.size(), WrongCodes::kMaxAddresses);
  EXPECT_TRUE(codes.waiting("a0", kStart));
  EXPECT_FALSE(codes.waiting("a1", kStart)) << "the oldest change left the table";
  EXPECT_TRUE(codes.waiting("a2", kStart));
}

TEST(MessageRate, TwentyAtOnceThenTwentyASecond) {
  MessageRate rate(kStart);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(rate.take(kStart)) << i;
  EXPECT_FALSE(rate.take(kStart));
  EXPECT_FALSE(rate.take(kStart + milliseconds(40)));
  EXPECT_TRUE(rate.take(kStart + milliseconds(50)));
  EXPECT_FALSE(rate.take(kStart + milliseconds(50)));
  // A long pause refills to the burst, never beyond.
  RoomClock::time_point later = kStart + std::chrono::hours(1);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(rate.take(later)) << i;
  EXPECT_FALSE(rate.take(later));
}

TEST(Names, CleanedTrimmedAndBounded) {
  struct Case {
    std::string given;
    std::optional<std::string> shown;
  };
  const Case cases[] = {
      {"דנה", "דנה"},
      {"  דנה כהן \t", "דנה כהן"},
      {"\u202eדנה\u202c", "דנה"},
      {"\u200fד\u2066נ\u2069ה\u061c", "דנה"},
      {"a\nb\x7f"
       "c\u0085",
       "abc"},
      {"", std::nullopt},
      {" \u200f \u3000", std::nullopt},
      {std::string(24, 'x'), std::string(24, 'x')},
      {std::string(25, 'x'), std::nullopt},
      {"<b>דנה</b>", "<b>דנה</b>"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanName(c.given), c.shown) << c.given;
  // Characters, not bytes: 24 Hebrew letters are 48 bytes.
  std::string hebrew24;
  for (int i = 0; i < 24; ++i) hebrew24 += "א";
  EXPECT_EQ(cleanName(hebrew24), hebrew24);
  EXPECT_FALSE(cleanName(hebrew24 + "א"));
}

TEST(DeviceIds, OnlyTheAgreedShape) {
  EXPECT_TRUE(isDeviceId(std::string(22, 'a')));
  EXPECT_TRUE(isDeviceId(std::string(64, 'Z')));
  EXPECT_TRUE(isDeviceId("abcDEF0123456789_-abcd"));
  EXPECT_FALSE(isDeviceId(std::string(21, 'a')));
  EXPECT_FALSE(isDeviceId(std::string(65, 'a')));
  EXPECT_FALSE(isDeviceId("abcDEF0123456789_-abc="));
  EXPECT_FALSE(isDeviceId("abcDEF0123456789_-ab d"));
}

TEST(Secrets, EqualOnlyWhenWhole) {
  EXPECT_TRUE(sameSecret("483920", "483920"));
  EXPECT_FALSE(sameSecret("483921", "483920"));
  EXPECT_FALSE(sameSecret("48392", "483920"));
  EXPECT_FALSE(sameSecret("4839200", "483920"));
  EXPECT_FALSE(sameSecret("", ""));
}

}  // namespace
}  // namespace pelorin
