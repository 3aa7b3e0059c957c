// SHA-256 (FIPS 180-4) through Nettle: a digest of bytes given in pieces,
// for a check that must not keep the bytes themselves.
#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zobrix {

class Sha256 {
 public:
  static constexpr std::size_t kDigestBytes = SHA256_DIGEST_SIZE;
  using Digest = std::array<std::uint8_t, kDigestBytes>;

  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  // The digest of every byte given since the start; the object then starts afresh.
  Digest final();

  // 64 lower-case hex digits, as sha256sum prints a digest.
  static std::string hex(const Digest& digest);

 private:
  sha256_ctx context_;  // Nettle's running state
};

}  // namespace zobrix
