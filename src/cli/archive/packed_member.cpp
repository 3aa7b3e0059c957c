#include "cli/archive/packed_member.h"

namespace zobrix::cli {

MemberCheck judgePacked(const Unpacking& found, const std::optional<PackingFault>& fault,
                        const std::optional<PackedFacts>& facts) {
  MemberCheck check;
  check.crcOf = CrcOf::decodedBytes;
  check.cutShort = found.cutShort;
  check.decodedBytes = found.decodedBytes;
  if (facts) check.crc = found.crc == facts->crc ? CrcVerdict::ok : CrcVerdict::bad;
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
  if (check.crc == CrcVerdict::bad)
    return verdict(MemberResult::crcBad, codec::Ending::ok, "its CRC does not agree with its decoded bytes");
  // The bytes agree with the CRC, but not with the header: a stored member
  // of another length, a squeezed one whose end code comes early, or data
  // behind a header that gives no bytes (and so the CRC of none).
  if (facts && found.outerBytes != facts->originalSize)
    return verdict(MemberResult::sizeBad, codec::Ending::ok,
                   "its header gives " + std::to_string(facts->originalSize) + " bytes, its data holds " +
                       std::to_string(found.outerBytes));
  if (facts && facts->originalSize == 0 && facts->compressedSize > 0)
    return verdict(MemberResult::sizeBad, codec::Ending::ok,
                   "its header gives 0 bytes, yet it holds " + std::to_string(facts->compressedSize) +
                       " bytes of data");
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
