/*
 * Fixes the shared table-driven engine to the unreflected polynomial, high bit first; the only
 * state is the crc passed in.
 */
#include "codec/crc16.h"

#include "codec/crc16_engine.h"

namespace zobrix::codec {
namespace {

using Xmodem = Crc16Engine<kCrc16Polynomial, false>;

}  // namespace

std::uint16_t crc16Update(std::uint16_t crc, std::span<const std::uint8_t> bytes) { return Xmodem::update(crc, bytes); }

std::uint16_t crc16Reference(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  return Xmodem::reference(crc, bytes);
}

}  // namespace zobrix::codec
