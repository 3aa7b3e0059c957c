// CRC-16/ARC, the check an ARC archive keeps for each member's decoded
// bytes: polynomial 0x8005 taken low bit first (0xA001 reflected),
// starting from 0, no final XOR ("123456789" gives 0xBB3D). It is not the
// library directory's CRC (crc16.h): another polynomial, the other bit
// order. It can be fed in pieces, in the order the bytes come.
//
// Every value is a possible CRC: 0 is that of the empty file, not "none
// recorded".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/codec.h"

namespace zobrix::codec {

constexpr std::uint16_t kCrc16ArcPolynomial = 0xA001;  // 0x8005, bit-reversed

// The CRC of the bytes fed so far, then `bytes`: start from 0.
std::uint16_t crc16ArcUpdate(std::uint16_t crc, std::span<const std::uint8_t> bytes);

inline std::uint16_t crc16Arc(std::span<const std::uint8_t> bytes) { return crc16ArcUpdate(0, bytes); }

// One byte, through the first table: for a sink that is handed bytes one
// at a time.
std::uint16_t crc16ArcByte(std::uint16_t crc, std::uint8_t byte);

// One bit at a time, straight from the definition: what the tables are
// checked against.
std::uint16_t crc16ArcReference(std::uint16_t crc, std::span<const std::uint8_t> bytes);

// Passes every byte on to `inner` and keeps the CRC and the count of what
// passed, which the caller judges a member by.
template <Sink Inner>
struct Crc16ArcSink {
  Inner& inner;
  std::uint16_t crc = 0;    // of every byte passed so far
  std::uint64_t count = 0;  // how many have passed

  void emitByte(std::uint8_t byte) {
    crc = crc16ArcByte(crc, byte);
    ++count;
    inner.emitByte(byte);
  }
  void emitBytes(const std::uint8_t* bytes, std::size_t n) {
    crc = crc16ArcUpdate(crc, {bytes, n});
    count += n;
    emitAll(inner, bytes, n);
  }
};

}  // namespace zobrix::codec
