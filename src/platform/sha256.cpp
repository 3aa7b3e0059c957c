/*
 * Feeds bytes to one Nettle context piece by piece, so a digest depends on their order and not on
 * how they were split between updates.
 */
#include "platform/sha256.h"

namespace zobrix {

Sha256::Sha256() { sha256_init(&context_); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) sha256_update(&context_, bytes.size(), bytes.data());
}

Sha256::Digest Sha256::final() {
  Digest digest;
  sha256_digest(&context_, digest.size(), digest.data());  // also starts the context afresh
  return digest;
}

std::string Sha256::hex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (std::uint8_t byte : digest) {
    // High nibble first: 0xA5 gives "a5".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace zobrix
