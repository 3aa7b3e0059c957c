// The dates of a directory entry: a CP/M day number (day 1 is 1978-01-01,
// 0 = none) and a DOS time word (hours in bits 15-11, minutes in 10-5,
// seconds / 2 in 4-0), read as the local time they were written in.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "lbr/directory_entry.h"

namespace zobrix {

struct EntryDate {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

// Nothing for day 0 or a time word out of range.
std::optional<EntryDate> entryDate(std::uint16_t dayNumber, std::uint16_t timeWord);

// The date a member shows and is given: its last change, or its creation
// with `creation` or when no valid last change is recorded.
std::optional<EntryDate> memberDate(const DirectoryEntry& entry, bool creation);

// ISO 8601 without a zone: "1989-06-01T12:30:00".
std::string isoText(const EntryDate& date);
// As local time; nothing when the system cannot represent it.
std::optional<std::time_t> localTime(const EntryDate& date);

// The other way, as -u records a file's time: the day number and time word
// of an instant read as local time, to the time word's two seconds; nothing
// before 1978 or past the last day a 16-bit day number holds.
struct EntryWords {
  std::uint16_t day = 0;
  std::uint16_t time = 0;
};
std::optional<EntryWords> entryWords(std::time_t when);

}  // namespace zobrix
