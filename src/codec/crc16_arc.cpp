#include "codec/crc16_arc.h"

#include <array>
#include <cstddef>

namespace zobrix::codec {
namespace {

// Eight bytes a step: table k gives the CRC of a byte followed by k zero
// bytes, so eight look-ups fold eight bytes at once.
constexpr std::size_t kSlices = 8;
using SliceTables = std::array<std::array<std::uint16_t, 256>, kSlices>;

constexpr std::uint16_t shiftByte(std::uint16_t crc) {
  for (int bit = 0; bit < 8; ++bit)
    crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ kCrc16ArcPolynomial : crc >> 1);
  return crc;
}

constexpr SliceTables makeTables() {
  SliceTables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) tables[0][byte] = shiftByte(static_cast<std::uint16_t>(byte));
  for (std::size_t k = 1; k < kSlices; ++k)
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::uint16_t previous = tables[k - 1][byte];
      tables[k][byte] = static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
    }
  return tables;
}

constexpr SliceTables kTables = makeTables();

}  // namespace

std::uint16_t crc16ArcByte(std::uint16_t crc, std::uint8_t byte) {
  return static_cast<std::uint16_t>((crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF]);
}

std::uint16_t crc16ArcUpdate(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* next = bytes.data();
  std::size_t left = bytes.size();
  while (left >= kSlices) {
    crc = static_cast<std::uint16_t>(kTables[7][(crc & 0xFF) ^ next[0]] ^ kTables[6][(crc >> 8) ^ next[1]] ^
                                     kTables[5][next[2]] ^ kTables[4][next[3]] ^ kTables[3][next[4]] ^
                                     kTables[2][next[5]] ^ kTables[1][next[6]] ^ kTables[0][next[7]]);
    next += kSlices;
    left -= kSlices;
  }
  for (; left > 0; --left) crc = crc16ArcByte(crc, *next++);
  return crc;
}

std::uint16_t crc16ArcReference(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ byte);
    crc = shiftByte(crc);
  }
  return crc;
}

}  // namespace zobrix::codec
