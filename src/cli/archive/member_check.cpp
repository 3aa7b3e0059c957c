/*
 * Turns what reading a member found into fixed words and one verdict. A decode's ending takes two
 * parallel ways: resultOf gives the result, endingDetail the sentence for a message. They agree on
 * what is good, so an empty detail goes with the two good endings, and judgePacked relies on that.
 * No state is kept between calls.
 */
#include "cli/archive/member_check.h"

#include <cstring>

namespace zobrix::cli {

std::string_view resultName(MemberResult result) {
  switch (result) {
    case MemberResult::ok: return "ok";
    case MemberResult::okChecksumVariant: return "ok-checksum-variant";
    case MemberResult::crcBad: return "crc-bad";
    case MemberResult::checksumBad: return "checksum-bad";
    case MemberResult::endsEarly: return "ends-early";
    case MemberResult::corrupt: return "corrupt";
    case MemberResult::unsupported: return "unsupported";
    case MemberResult::sizeBad: return "size-bad";
  }
  // Reached only by a value outside the enumerators, which must not pass as good.
  return "corrupt";
}

std::string_view dataName(codec::Ending data) { return codec::endingName(data); }

std::string_view crcName(CrcVerdict verdict) {
  switch (verdict) {
    case CrcVerdict::none: return "none";
    case CrcVerdict::ok: return "ok";
    case CrcVerdict::bad: return "bad";
  }
  return "none";
}

MemberResult resultOf(codec::Ending ending) {
  switch (ending) {
    case codec::Ending::ok: return MemberResult::ok;
    case codec::Ending::okChecksumVariant: return MemberResult::okChecksumVariant;
    case codec::Ending::checksumBad: return MemberResult::checksumBad;
    case codec::Ending::endsEarly: return MemberResult::endsEarly;
    case codec::Ending::corrupt:
    // Shares the result of corrupt data; only endingDetail still tells the two apart.
    case codec::Ending::treeTooLarge: return MemberResult::corrupt;
  }
  return MemberResult::corrupt;
}

std::string endingDetail(codec::Ending ending) {
  switch (ending) {
    case codec::Ending::checksumBad: return "its checksum does not agree with the decoded bytes";
    case codec::Ending::endsEarly: return "its data ends before its end code";
    case codec::Ending::corrupt: return "its data cannot be decoded";
    case codec::Ending::treeTooLarge: return "its code tree has more nodes than any tree can";
    case codec::Ending::ok:
    case codec::Ending::okChecksumVariant: return "";
  }
  return "";
}

std::string cutShortDetail(int readError, std::uint64_t missing, std::string_view container) {
  // The system's reason is given only when no bytes are known to be missing; otherwise the count
  // wins, as in "the archive ends 1 byte inside this member".
  if (readError != 0 && missing == 0) return std::string("it cannot be read: ") + std::strerror(readError);
  return "the " + std::string(container) + " ends " + std::to_string(missing) + (missing == 1 ? " byte" : " bytes") +
         " inside this member";
}

}  // namespace zobrix::cli
