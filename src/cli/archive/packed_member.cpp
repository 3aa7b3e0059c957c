#include "cli/archive/packed_member.h"

#include <cstring>

namespace zobrix::cli {

MemberCheck judgePacked(const Unpacking& found, const std::optional<PackingFault>& fault, const PackedFacts& facts) {
  MemberCheck check;
  check.crcOf = CrcOf::decodedBytes;
  check.decodedBytes = found.decodedBytes;
  if (facts.crc) check.crc = found.crc == *facts.crc ? CrcVerdict::ok : CrcVerdict::bad;
  if (facts.storedLength && !found.cutShort && !fault && found.outerBytes != *facts.storedLength)
    check.warning = "its header gives " + std::to_string(*facts.storedLength) + " bytes, its data holds " +
                    std::to_string(found.outerBytes);
  auto verdict = [&](MemberResult result, codec::Ending data, std::string detail) {
    check.result = result;
    check.data = data;
    check.detail = std::move(detail);
    return check;
  };
  if (found.cutShort) {
    check.crc = CrcVerdict::bad;
    return verdict(MemberResult::endsEarly, codec::Ending::endsEarly,
                   cutShortDetail(found.readError, found.missingBytes, "archive"));
  }
  if (fault) return verdict(fault->result, fault->data, fault->detail);
  if (found.spillError != 0)
    return verdict(MemberResult::endsEarly, codec::Ending::endsEarly,
                   std::string("its decoded bytes cannot be kept for the file inside: ") +
                       std::strerror(found.spillError));
  if (check.crc == CrcVerdict::bad)
    return verdict(MemberResult::crcBad, codec::Ending::ok, "its CRC does not agree with its decoded bytes");
  const codec::Ending inner = found.inner.value_or(codec::Ending::ok);
  std::string detail = endingDetail(inner);
  if (!detail.empty()) detail = "the file inside: " + detail;
  return verdict(resultOf(inner), inner, detail);
}

std::string innerMethodName(const MemberView& view) {
  if (view.header.method == codec::Method::stored) return "";
  return std::string(codec::methodName(view.header.method));
}

}  // namespace zobrix::cli
