// CRC-16/XMODEM, the check an LBR directory keeps for itself and for each
// member: polynomial 0x1021, starting from 0, high bit first, no
// reflection, no final XOR ("123456789" gives 0x31C3). It can be fed in
// pieces, in the order the bytes come, so a caller can run it over records
// as it reads them.
//
// What it covers is the caller's business: a member's CRC runs over all its
// records, padding included; the directory's runs over all its records
// with bytes 16 and 17 of slot 0 (its own CRC field) taken as zero, so the
// caller feeds two zero bytes in their place. A stored 0 means no CRC was
// recorded.
#pragma once

#include <cstdint>
#include <span>

namespace zobrix::codec {

constexpr std::uint16_t kCrc16Polynomial = 0x1021;

// The CRC of the bytes fed so far, then `bytes`: start from 0.
std::uint16_t crc16Update(std::uint16_t crc, std::span<const std::uint8_t> bytes);

inline std::uint16_t crc16(std::span<const std::uint8_t> bytes) { return crc16Update(0, bytes); }

// One bit at a time, straight from the definition: what the tables are
// checked against.
std::uint16_t crc16Reference(std::uint16_t crc, std::span<const std::uint8_t> bytes);

}  // namespace zobrix::codec
