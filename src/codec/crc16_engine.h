// The one CRC-16 engine behind both checks the formats keep: XMODEM's, high
// bit first (crc16.h), and ARC's, low bit first with the polynomial
// reflected (crc16_arc.h). Eight bytes a step: table k gives the CRC of a
// byte followed by k zero bytes, so eight look-ups fold eight bytes at
// once; the reference takes a bit at a time, straight from the definition,
// and is what the tables are tested against.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zobrix::codec {

template <std::uint16_t Polynomial, bool LowBitFirst>
class Crc16Engine {
 public:
  static std::uint16_t step(std::uint16_t crc, std::uint8_t byte) {
    if constexpr (LowBitFirst) return static_cast<std::uint16_t>((crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF]);
    return static_cast<std::uint16_t>((crc << 8) ^ kTables[0][(crc >> 8) ^ byte]);
  }

  static std::uint16_t update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    while (left >= kSlices) {
      // The two bytes of the CRC meet the first two bytes, the one that
      // leaves first meeting the first.
      const unsigned first = LowBitFirst ? crc & 0xFF : crc >> 8;
      const unsigned second = LowBitFirst ? crc >> 8 : crc & 0xFF;
      crc = static_cast<std::uint16_t>(kTables[7][first ^ next[0]] ^ kTables[6][second ^ next[1]] ^
                                       kTables[5][next[2]] ^ kTables[4][next[3]] ^ kTables[3][next[4]] ^
                                       kTables[2][next[5]] ^ kTables[1][next[6]] ^ kTables[0][next[7]]);
      next += kSlices;
      left -= kSlices;
    }
    for (; left > 0; --left) crc = step(crc, *next++);
    return crc;
  }

  static std::uint16_t reference(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
      crc = static_cast<std::uint16_t>(crc ^ (LowBitFirst ? byte : byte << 8));
      crc = shiftByte(crc);
    }
    return crc;
  }

 private:
  static constexpr std::size_t kSlices = 8;
  using SliceTables = std::array<std::array<std::uint16_t, 256>, kSlices>;

  static constexpr std::uint16_t shiftByte(std::uint16_t crc) {
    for (int bit = 0; bit < 8; ++bit) {
      if constexpr (LowBitFirst) {
        crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ Polynomial : crc >> 1);
      } else {
        crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ Polynomial : crc << 1);
      }
    }
    return crc;
  }

  static constexpr SliceTables makeTables() {
    SliceTables tables{};
    for (unsigned byte = 0; byte < 256; ++byte)
      tables[0][byte] = shiftByte(static_cast<std::uint16_t>(LowBitFirst ? byte : byte << 8));
    for (std::size_t k = 1; k < kSlices; ++k)
      for (unsigned byte = 0; byte < 256; ++byte) {
        const std::uint16_t previous = tables[k - 1][byte];
        tables[k][byte] = LowBitFirst ? static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF])
                                      : static_cast<std::uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
      }
    return tables;
  }

  static constexpr SliceTables kTables = makeTables();
};

}  // namespace zobrix::codec
