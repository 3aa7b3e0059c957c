/*
 * Picks one time out of an LZH header and converts it for display or for setting on a file.
 * lzhTime tries the sources in order and yields a tagged LzhTime, either seconds in UTC or a
 * checked DOS clock. shownLzhTime and lzhFileTime then switch on that tag, and only the tag says
 * which of the other fields holds the time. A DOS clock stays unconverted until lzhFileTime, so
 * the zone set at that moment decides its instant.
 */
#include "codec/lzh_time.h"

#include <chrono>
#include <limits>

#include "codec/arc_header.h"

namespace zobrix::codec {
namespace {

// FILETIME counts 100 ns from 1601-01-01; Unix time seconds from 1970-01-01.
constexpr std::int64_t kFileTimeAtUnixEpoch = 116'444'736'000'000'000;
constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;
constexpr int kTmYearBase = 1900;

// Rounds towards minus infinity for a positive `b`, where plain division rounds towards zero.
// Ticks before 1970 need this: -15,000,000 over 10,000,000 gives -2, not -1.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

LzhTime utcTime(std::int64_t seconds) {
  LzhTime time;
  time.kind = LzhTimeKind::utc;
  time.unixSeconds = seconds;
  return time;
}

}  // namespace

std::optional<LzhClock> dosClock(std::uint32_t timeAndDate) {
  const DosDateTime dos = dosDateTime(static_cast<std::uint16_t>(timeAndDate >> 16),
                                      static_cast<std::uint16_t>(timeAndDate & 0xFFFF));
  // A day the calendar has: 29 February only in a leap year.
  const std::chrono::year_month_day date{std::chrono::year(dos.year), std::chrono::month(static_cast<unsigned>(dos.month)),
                                         std::chrono::day(static_cast<unsigned>(dos.day))};
  // The packed bit fields can hold values no clock has, such as hour 31 or minute 63, so each is
  // checked here; ok() also turns down month 0 and day 0.
  if (!date.ok() || dos.hour > 23 || dos.minute > 59 || dos.second > 59) return std::nullopt;
  return LzhClock{dos.year, dos.month, dos.day, dos.hour, dos.minute, dos.second};
}

LzhTime lzhTime(const LzhHeader& header) {
  // Requiring a positive value also keeps the subtraction from overflowing. Times from 1601 to
  // 1969 come out as negative seconds.
  if (header.times.fileTime && *header.times.fileTime > 0)
    return utcTime(floorDivide(*header.times.fileTime - kFileTimeAtUnixEpoch, kFileTimeTicksPerSecond));
  if (header.times.unixTime) return utcTime(*header.times.unixTime);
  const std::uint32_t stored = header.times.headerTime;
  if (stored == 0) return {};
  // The 32-bit value is widened unsigned, so times after January 2038 stay positive.
  if (header.level >= 2) return utcTime(stored);
  const std::optional<LzhClock> clock = dosClock(stored);
  if (!clock) return {};
  LzhTime time;
  time.kind = LzhTimeKind::localClock;
  time.clock = *clock;
  return time;
}

std::optional<LzhClock> shownLzhTime(const LzhTime& time) {
  switch (time.kind) {
    case LzhTimeKind::none: return std::nullopt;
    case LzhTimeKind::localClock: return time.clock;
    case LzhTimeKind::utc: {
      // Matters where time_t is narrower than 64 bits: the cast would otherwise wrap to another
      // date.
      if (time.unixSeconds < std::numeric_limits<std::time_t>::min() ||
          time.unixSeconds > std::numeric_limits<std::time_t>::max())
        return std::nullopt;
      const auto seconds = static_cast<std::time_t>(time.unixSeconds);
      std::tm local{};
      if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
      return LzhClock{local.tm_year + kTmYearBase, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,                local.tm_min,     local.tm_sec};
    }
  }
  return std::nullopt;
}

std::optional<std::time_t> lzhFileTime(const LzhTime& time) {
  switch (time.kind) {
    case LzhTimeKind::none: return std::nullopt;
    case LzhTimeKind::utc:
      if (time.unixSeconds < std::numeric_limits<std::time_t>::min() ||
          time.unixSeconds > std::numeric_limits<std::time_t>::max())
        return std::nullopt;
      return static_cast<std::time_t>(time.unixSeconds);
    case LzhTimeKind::localClock: {
      std::tm local{};
      local.tm_year = time.clock.year - kTmYearBase;
      local.tm_mon = time.clock.month - 1;
      local.tm_mday = time.clock.day;
      local.tm_hour = time.clock.hour;
      local.tm_min = time.clock.minute;
      local.tm_sec = time.clock.second;
      local.tm_isdst = -1;  // the zone's rules say whether summer time applied
      const std::time_t when = std::mktime(&local);
      // mktime's failure value is also one second before 1970 UTC, but DOS dates start at 1980, so
      // a clock from dosClock cannot mean that second.
      if (when == static_cast<std::time_t>(-1)) return std::nullopt;
      return when;
    }
  }
  return std::nullopt;
}

}  // namespace zobrix::codec
