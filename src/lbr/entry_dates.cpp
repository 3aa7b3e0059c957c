/*
 * Turns a directory entry's day number and time word into calendar fields, and an instant back
 * into such words. Decoding goes through entryDate, which memberDate calls for the last change and
 * then for the creation; the EntryDate it yields can be handed to isoText or localTime. entryWords
 * takes the reverse path. No state is kept here, but localTime and entryWords depend on the time
 * zone the C library is set to.
 */
#include "lbr/entry_dates.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace zobrix {

namespace {

// 1977-12-31, CP/M's day 0, counted from 1970-01-01.
constexpr int kDayZeroSinceEpoch = 2921;

// 12:30:10 packs as 12 << 11 | 30 << 5 | 5, which is 0x63C5.
constexpr int kHourShift = 11, kMinuteShift = 5;
constexpr std::uint16_t kMinuteMask = 0x3F, kHalfSecondMask = 0x1F;

}  // namespace

std::optional<EntryDate> entryDate(std::uint16_t dayNumber, std::uint16_t timeWord) {
  if (dayNumber == 0) return std::nullopt;
  EntryDate date;
  date.hour = timeWord >> kHourShift;
  date.minute = (timeWord >> kMinuteShift) & kMinuteMask;
  date.second = 2 * (timeWord & kHalfSecondMask);
  // The bit fields can hold more than a clock shows: hours up to 31, minutes up to 63, seconds up
  // to 62.
  if (date.hour > 23 || date.minute > 59 || date.second > 59) return std::nullopt;
  using namespace std::chrono;
  // Day 1 becomes 2922 days after the epoch, which is 1978-01-01.
  year_month_day civil{sys_days{days{kDayZeroSinceEpoch + dayNumber}}};
  date.year = static_cast<int>(civil.year());
  date.month = static_cast<int>(static_cast<unsigned>(civil.month()));
  date.day = static_cast<int>(static_cast<unsigned>(civil.day()));
  return date;
}

std::optional<EntryDate> memberDate(const DirectoryEntry& entry, bool creation) {
  std::optional<EntryDate> changed = creation ? std::nullopt : entryDate(entry.changedDate, entry.changedTime);
  return changed ? changed : entryDate(entry.createdDate, entry.createdTime);
}

std::string isoText(const EntryDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                date.minute, date.second);
  return text;
}

std::optional<std::time_t> localTime(const EntryDate& date) {
  std::tm fields{};
  fields.tm_year = date.year - 1900;
  fields.tm_mon = date.month - 1;
  fields.tm_mday = date.day;
  fields.tm_hour = date.hour;
  fields.tm_min = date.minute;
  fields.tm_sec = date.second;
  fields.tm_isdst = -1;  // whatever daylight saving the place had on that day
  std::time_t when = std::mktime(&fields);
  // mktime also gives -1 for the second before 1970, but dates from entryDate start in 1978, so
  // for them it means failure.
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return when;
}

std::optional<EntryWords> entryWords(std::time_t when) {
  std::tm fields{};
  if (localtime_r(&when, &fields) == nullptr) return std::nullopt;
  using namespace std::chrono;
  const year_month_day civil{year{fields.tm_year + 1900}, month{static_cast<unsigned>(fields.tm_mon + 1)},
                             day{static_cast<unsigned>(fields.tm_mday)}};
  const auto dayNumber = sys_days{civil}.time_since_epoch().count() - kDayZeroSinceEpoch;
  // Day 0 is refused as well, since it would read back as no date.
  if (dayNumber < 1 || dayNumber > 0xFFFF) return std::nullopt;
  const int seconds = std::min(fields.tm_sec, 59);  // a leap second is the one before it
  EntryWords words;
  words.day = static_cast<std::uint16_t>(dayNumber);
  words.time = static_cast<std::uint16_t>(fields.tm_hour << kHourShift | fields.tm_min << kMinuteShift | seconds / 2);
  return words;
}

}  // namespace zobrix
