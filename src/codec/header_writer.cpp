#include "codec/header_writer.h"

#include "codec/magic.h"

namespace zobrix::codec {

std::uint16_t plainSum(std::span<const std::uint8_t> bytes) {
  // Wider than the sum so that the loop need not wrap at every byte; the
  // low 16 bits come out the same whatever the length.
  std::uint32_t total = 0;
  for (std::uint8_t byte : bytes) total += byte;
  return static_cast<std::uint16_t>(total);
}

void appendWord(std::vector<std::uint8_t>& out, std::uint16_t word) {
  out.push_back(static_cast<std::uint8_t>(word & 0xFF));
  out.push_back(static_cast<std::uint8_t>(word >> 8));
}

void appendStoredName(std::vector<std::uint8_t>& out, std::string_view name) {
  const std::string_view kept = name.substr(0, name.find('\0'));
  out.insert(out.end(), kept.begin(), kept.end());
  out.push_back(0);
}

void appendLzHeader(std::vector<std::uint8_t>& out, std::uint8_t familyMark, std::string_view nameField,
                    const LzInfo& info) {
  out.push_back(kMarkFirst);
  out.push_back(familyMark);
  appendStoredName(out, nameField);
  out.push_back(info.referenceRevision);
  out.push_back(info.significantRevision);
  out.push_back(info.errorDetection);
  out.push_back(info.spare);
}

}  // namespace zobrix::codec
