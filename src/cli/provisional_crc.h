// Stands in for the codec's CRC-16 until it lands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zobrix::cli {

inline std::uint16_t crc16Update(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

}  // namespace zobrix::cli
