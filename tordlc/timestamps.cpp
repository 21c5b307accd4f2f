#include "tordlc/timestamps.h"

#include <array>
#include <cstdio>

namespace {

constexpr int64_t kDay = 86400;
constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Days in front of each month of a year that is not a leap year.
constexpr std::array<int, 12> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                  181, 212, 243, 273, 304, 334};

bool IsLeapYear(int64_t year) {
  return year % 4 == 0;
}

int64_t YearLength(int64_t year) {
  return (IsLeapYear(year) ? 366 : 365) * kDay;
}

int64_t MonthLength(int64_t year, int month) {
  return (month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1]) * kDay;
}

// A number field of a log date: leading blanks, then only digits; anything
// else reads as 0.
int ReadNumberField(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return 0;
  int value = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return 0;
    value = value * 10 + (field[i] - '0');
  }
  return value;
}

}  // namespace

EpochSeconds DateTimeToEpoch(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1970 || month < 1 || month > 12) return 0;
  // Years 1970 .. year-1 hold (year-1)/4 - 1969/4 leap years.
  const int64_t y = year;
  int64_t days = 365 * (y - 1970) + ((y - 1) / 4 - 1969 / 4);
  days += kDaysBeforeMonth[month - 1] + (month > 2 && IsLeapYear(y) ? 1 : 0);
  const int64_t t = (days + day - 1) * kDay + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  if (t < 0 || t > int64_t{UINT32_MAX}) return 0;
  return static_cast<EpochSeconds>(t);
}

CalendarTime EpochToDateTime(EpochSeconds stamp) {
  CalendarTime c;
  if (stamp == 0) return c;
  // Each step keeps its rest above 0 up to the full length, so that a
  // midnight stays with the day before, as 24:00:00.
  int64_t rest = stamp;
  int64_t year = 1970;
  while (rest > YearLength(year)) rest -= YearLength(year++);
  int month = 1;
  while (rest > MonthLength(year, month)) rest -= MonthLength(year, month++);
  const int64_t day = (rest + kDay - 1) / kDay;
  rest -= (day - 1) * kDay;
  const int64_t hour = rest / 3600;
  rest -= hour * 3600;
  c.Year = static_cast<uint16_t>(year);
  c.Month = static_cast<uint16_t>(month);
  c.Day = static_cast<uint16_t>(day);
  c.Hour = static_cast<uint16_t>(hour);
  c.Minute = static_cast<uint16_t>(rest / 60);
  c.Second = static_cast<uint16_t>(rest % 60);
  return c;
}

EpochSeconds ParseLogDate(std::string_view text, const host::DateTime& today) {
  if (text.size() != 15) return 0;
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    if (text.substr(3, 3) == kMonthNames[m]) month = m + 1;
  }
  if (month == 0) return 0;
  const int day = ReadNumberField(text.substr(0, 2));
  const int hour = ReadNumberField(text.substr(7, 2));
  const int minute = ReadNumberField(text.substr(10, 2));
  const int second = ReadNumberField(text.substr(13, 2));
  if (day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) return 0;
  const int year = month > today.month ? today.year - 1 : today.year;
  return DateTimeToEpoch(year, month, day, hour, minute, second);
}

EpochSeconds ParseLogDate(std::string_view text) {
  return ParseLogDate(text, host::clock().now());
}

std::string FormatStamp(EpochSeconds stamp) {
  const CalendarTime c = EpochToDateTime(stamp);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%u/%u-%04u  %u:%02u:%02u", unsigned{c.Day}, unsigned{c.Month},
                unsigned{c.Year}, unsigned{c.Hour}, unsigned{c.Minute}, unsigned{c.Second});
  return buf;
}

EpochSeconds CurrentStamp() {
  const host::DateTime now = host::clock().now();
  return DateTimeToEpoch(now.year, now.month, now.day, now.hour, now.minute, now.second);
}
