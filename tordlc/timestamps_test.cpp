/*
 * Checks the calendar conversions against fixed stamps and against each other, then the log date
 * parsers built on them. The conversions come first because the later tables use DateTimeToEpoch
 * for their expected values. ParseLogDate is held to a table of texts and then serves as the
 * reference for ParseLogDateCached on random texts. Most tests pass today's date in; the last one
 * sets the host clock, which CurrentStamp and the one-argument ParseLogDate read.
 */
#include "tordlc/timestamps.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

#include "host/testing/fixture.h"

namespace {

struct Fields {
  uint16_t year, month, day, hour, minute, second;
};

// The plain numbers pin the calendar independently of the code. For 1972-03-01: two years of 365
// days, 59 days before March and one leap day make 790 days, times 86400 is 68256000. The February
// 31 rows only demand that surplus days run on into March.
TEST(DateTimeToEpoch, FixedPointsAndTheCountersCalendar) {
  struct Case {
    Fields f;
    EpochSeconds stamp;
  } cases[] = {
      {{1970, 1, 1, 0, 0, 1}, 1},
      {{1970, 1, 1, 24, 0, 0}, 86400},  // hour 24 is hour 0 of the next day
      {{1970, 1, 2, 0, 0, 0}, 86400},
      {{1970, 12, 31, 24, 0, 0}, 31536000},
      {{1972, 3, 1, 0, 0, 0}, 68256000},  // 1972 is a leap year
      {{1996, 3, 1, 0, 0, 0}, 825638400},
      {{2000, 3, 1, 0, 0, 0}, 951868800},  // 2000 is a leap year as every fourth
      {{1993, 2, 31, 0, 0, 0}, DateTimeToEpoch(1993, 3, 3, 0, 0, 0)},  // February 31
      {{1996, 2, 31, 0, 0, 0}, DateTimeToEpoch(1996, 3, 2, 0, 0, 0)},
      {{2038, 1, 19, 3, 14, 8}, 2147483648u},  // one past the signed 32-bit range
      {{2106, 2, 6, 6, 28, 15}, 4294967295u},  // the last stamp (2100 counts as a leap year)
      {{2106, 2, 6, 6, 28, 16}, 0},            // beyond the last stamp
      {{1969, 12, 31, 23, 0, 0}, 0},           // before 1970
      {{1996, 13, 1, 0, 0, 0}, 0},             // no such month
      {{1996, 0, 1, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToEpoch(c.f.year, c.f.month, c.f.day, c.f.hour, c.f.minute, c.f.second),
              c.stamp)
        << c.f.year << "-" << c.f.month << "-" << c.f.day << " " << c.f.hour;
  }
}

// A stamp of 86400 is not above the length of a day, so it stays in day 1 and its whole rest
// becomes hour 24; 86401 would be day 2, 0:00:01.
TEST(EpochToDateTime, MidnightsStayWithTheDayBefore) {
  struct Case {
    EpochSeconds stamp;
    Fields f;
  } cases[] = {
      {1, {1970, 1, 1, 0, 0, 1}},
      {86400, {1970, 1, 1, 24, 0, 0}},
      {31536000, {1970, 12, 31, 24, 0, 0}},
      {825638400, {1996, 2, 29, 24, 0, 0}},
      {825638401, {1996, 3, 1, 0, 0, 1}},
      {2147483648u, {2038, 1, 19, 3, 14, 8}},
      {4294967295u, {2106, 2, 6, 6, 28, 15}},
  };
  for (const Case& c : cases) {
    const CalendarTime t = EpochToDateTime(c.stamp);
    EXPECT_EQ(std::make_tuple(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second),
              std::make_tuple(c.f.year, c.f.month, c.f.day, c.f.hour, c.f.minute, c.f.second))
        << c.stamp;
    // The way back works for hour 24 too, because DateTimeToEpoch adds the hours without a range
    // test.
    EXPECT_EQ(DateTimeToEpoch(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second), c.stamp);
  }
}

TEST(EpochToDateTime, RoundTripsEveryFewHoursUpTo2106) {
  // The counter has 64 bits because a 32-bit one would wrap at the limit and never end the loop.
  // The step of 23758 seconds, about 6.6 hours, moves the time of day along.
  for (uint64_t s = 1; s <= UINT32_MAX; s += 7919 * 3 + 1) {
    const auto stamp = static_cast<EpochSeconds>(s);
    const CalendarTime t = EpochToDateTime(stamp);
    ASSERT_EQ(DateTimeToEpoch(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second), stamp) << s;
    // The round trip alone would accept hour 25 for hour 1 of the next day, so the form of the
    // fields is tested separately.
    ASSERT_TRUE(t.Hour <= 23 || (t.Hour == 24 && t.Minute == 0 && t.Second == 0)) << s;
  }
}

TEST(FormatStamp, DisplayForm) {
  struct Case {
    EpochSeconds stamp;
    const char* text;
  } cases[] = {
      {DateTimeToEpoch(1993, 6, 3, 14, 5, 9), "3/6-1993  14:05:09"},
      {DateTimeToEpoch(1993, 12, 24, 7, 0, 0), "24/12-1993  7:00:00"},
      {825638400, "29/2-1996  24:00:00"},
      {DateTimeToEpoch(2040, 7, 1, 0, 0, 5), "1/7-2040  0:00:05"},
      {4294967295u, "6/2-2106  6:28:15"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatStamp(c.stamp), c.text);
}

// Only the months are compared for the year: December (12) lies after January (1) and gives 1993,
// while January 6 read on January 5 stays in 1994. A broken number field reads as 0, which refuses
// a day but passes as an hour, minute or second.
TEST(ParseLogDate, YearFromTodayAndTheFieldRules) {
  const host::DateTime jan94{1994, 1, 5, 10, 0, 0};
  const host::DateTime dec93{1993, 12, 28, 10, 0, 0};
  const EpochSeconds christmas_eve = DateTimeToEpoch(1993, 12, 24, 23, 59, 59);
  struct Case {
    const char* text;
    host::DateTime today;
    EpochSeconds stamp;
  } cases[] = {
      {"24 Dec 23:59:59", jan94, christmas_eve},  // a December line read in January
      {"24 Dec 23:59:59", dec93, christmas_eve},
      {"05 Jan 09:00:00", jan94, DateTimeToEpoch(1994, 1, 5, 9, 0, 0)},
      {"06 Jan 09:00:00", jan94, DateTimeToEpoch(1994, 1, 6, 9, 0, 0)},  // same month: this year
      {" 5 Mar 14:22:01", dec93, DateTimeToEpoch(1993, 3, 5, 14, 22, 1)},
      {"31 Feb 00:00:01", dec93, DateTimeToEpoch(1993, 3, 3, 0, 0, 1)},
      {"28 Feb 24:00:00", dec93, DateTimeToEpoch(1993, 3, 1, 0, 0, 0)},
      {"01-Jan-01x00x00", jan94, DateTimeToEpoch(1994, 1, 1, 1, 0, 0)},  // separators not read
      {"24 DEC 23:59:59", jan94, 0},                                     // month in capitals
      {"24 dec 23:59:59", jan94, 0},
      {"24 Dez 23:59:59", jan94, 0},
      {"24 Dec 23:59:5", jan94, 0},    // 14 characters
      {"24 Dec 23:59:590", jan94, 0},  // 16 characters
      {"00 Dec 23:59:59", jan94, 0},   // day 0
      {"32 Dec 23:59:59", jan94, 0},
      {"24 Dec 25:00:00", jan94, 0},
      {"24 Dec 23:60:00", jan94, 0},
      {"24 Dec 23:59:60", jan94, 0},
      {"2x Dec 12:00:00", jan94, 0},                                        // day not a number: 0
      {"24 Dec 1x:00:00", jan94, DateTimeToEpoch(1993, 12, 24, 0, 0, 0)},   // hour reads as 0
      {"24 Dec 12:5 :00", jan94, DateTimeToEpoch(1993, 12, 24, 12, 0, 0)},  // trailing blank
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLogDate(c.text, c.today), c.stamp) << c.text;
}

TEST(ParseLogDateCached, GivesParseLogDatesResultForAnyText) {
  // Well-formed dates with every field at and around its limits, mixed with
  // bytes that break the digits, the month names and the separators.
  std::mt19937 rng(11);
  // The bounds are inclusive, hence size() - 1; from must not be empty.
  const auto pick = [&rng](std::string_view from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  const char* const months[] = {"Jan", "Feb", "Mar", "Jun", "Dec", "DEC", "Xyz"};
  // The last two dates reach the ends of the range: in 2106 some texts lie beyond the last stamp,
  // and in January 1970 a later month falls in 1969.
  const host::DateTime todays[] = {
      {1994, 1, 5, 0, 0, 0}, {2026, 6, 30, 0, 0, 0}, {2106, 2, 6, 0, 0, 0}, {1970, 1, 1, 0, 0, 0}};
  for (const host::DateTime& today : todays) {
    // Each today needs a new cache, since the key holds day and month but not the year inferred
    // from today.
    LogDayCache cache;
    for (int round = 0; round < 20000; ++round) {
      std::string t = "dd Mmm hh:mm:ss";
      // Three rounds in four use digits only, to exercise the one-word path. The fourth adds '/'
      // and ':', the neighbours of '0' and '9' in ASCII, where a digit test is most easily off by
      // one.
      const std::string_view digits = round % 4 ? "0123456789" : "0123456789 :/x\x7f";
      for (int i : {0, 1, 7, 8, 10, 11, 13, 14}) t[i] = pick(digits);
      if (round % 3 == 0) t[7] = pick("0122");  // hours around 24
      if (round % 3 == 1) t[10] = pick("456");  // minutes around 59
      t.replace(3, 3, months[std::uniform_int_distribution<int>(0, 6)(rng)]);
      const size_t separators[] = {2, 3, 6, 9, 12};
      // The five positions take turns. Position 2 is part of the cache key, so a changed byte
      // there makes a new key for the same day.
      if (round % 5 == 0) t[separators[round / 5 % 5]] = pick(" x:\x80");
      ASSERT_EQ(ParseLogDateCached(t.c_str(), cache, today), ParseLogDate(t, today))
          << t << " on " << today.year << "-" << today.month;
    }
  }
}

class ClockTimestamps : public testing_support::HostFixture {};

TEST_F(ClockTimestamps, CurrentStampAndParseLogDateUseTheHostClock) {
  clock.time = host::DateTime{2039, 1, 2, 3, 4, 5};
  EXPECT_EQ(CurrentStamp(), DateTimeToEpoch(2039, 1, 2, 3, 4, 5));
  // December lies after the clock's January, so the year is 2038.
  EXPECT_EQ(ParseLogDate("31 Dec 23:00:00"), DateTimeToEpoch(2038, 12, 31, 23, 0, 0));
}

}  // namespace
