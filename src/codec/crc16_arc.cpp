/*
 * Fixes the shared engine to the bit-reversed polynomial, low bit first, so the register shifts
 * right.
 */
#include "codec/crc16_arc.h"

#include "codec/crc16_engine.h"

namespace zobrix::codec {
namespace {

using Arc = Crc16Engine<kCrc16ArcPolynomial, true>;

}  // namespace

// Equals crc16ArcUpdate over a one-byte span, so both can be mixed along one stream.
std::uint16_t crc16ArcByte(std::uint16_t crc, std::uint8_t byte) { return Arc::step(crc, byte); }

std::uint16_t crc16ArcUpdate(std::uint16_t crc, std::span<const std::uint8_t> bytes) { return Arc::update(crc, bytes); }

std::uint16_t crc16ArcReference(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  return Arc::reference(crc, bytes);
}

}  // namespace zobrix::codec
