// The time an LZH member was last changed. A header may carry several;
// the best one present wins:
//   1. 0x41's Windows FILETIME of the last change (100 ns since
//      1601-01-01 UTC; 0 or less is "not set");
//   2. a Unix time from 0x54, or from a level-0 'U' or 'K' area;
//   3. bytes 15-18: at levels 2 and 3 a Unix time (0 is "none"); at
//      levels 0 and 1 a DOS time and date, the writer's local clock with no
//      zone (0 in both is "none").
// A Unix time is UTC: a listing shows it in the reader's zone, an
// extracted file is given it as it is. A DOS clock is shown as its fields
// are, and an extracted file is given that clock read in the reader's
// zone. A DOS field out of range (month 0, 30 February, hour 24) gives no
// date at all.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "codec/lzh_header.h"

namespace zobrix::codec {

// Clock fields, each in range.
struct LzhClock {
  int year = 1970;
  int month = 1;   // 1 to 12
  int day = 1;     // 1 to the month's last
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 59
};

enum class LzhTimeKind : std::uint8_t {
  none,        // no time recorded, or one out of range
  localClock,  // a DOS clock: `clock`, in the writer's zone
  utc,         // `unixSeconds`, seconds since 1970-01-01 00:00 UTC
};

struct LzhTime {
  LzhTimeKind kind = LzhTimeKind::none;
  LzhClock clock;                // localClock
  std::int64_t unixSeconds = 0;  // utc
};

// The time that wins among those the header carries.
LzhTime lzhTime(const LzhHeader& header);

// The clock a listing shows: a DOS clock as it is, a UTC time in the zone
// TZ names. Nothing for no time, or one the system cannot convert.
std::optional<LzhClock> shownLzhTime(const LzhTime& time);

// What an extracted file is given: a UTC time as it is, a DOS clock read
// as the zone's local time. Nothing for no time, or one the system cannot
// represent.
std::optional<std::time_t> lzhFileTime(const LzhTime& time);

// A DOS time (low word) and date (high word), when every field is in range.
std::optional<LzhClock> dosClock(std::uint32_t timeAndDate);

}  // namespace zobrix::codec
