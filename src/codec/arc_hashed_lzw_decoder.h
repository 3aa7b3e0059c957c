// The HashedLzwDecoder: ARC 4.x crunched data (methods 5, 6 and 7), 12-bit
// codes high bit first, through the hashed table of hashed_lzw.h with
// nothing reserved: the 256 single bytes are placed first (byte 0x01 lands
// in slot 0), then each code places (previous code, its first byte) while
// slots remain, 3,840 of them. There is no end code and no reset: the
// codes end when fewer than 12 bits remain. A code whose slot is still
// free is the string this step places (previous string plus its first
// byte), and that placement must land on exactly that slot; any other
// free slot, or one when no slot remains, is corrupt.
//
// Methods 6 and 7 put the repeat layer after the codes; 7 hashes by
// multiplying, 5 and 6 by the mid-square rule. Memory is this struct,
// sized by the format; the caller keeps it, and run starts it afresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/arc_lzw_walk.h"
#include "codec/arc_output.h"
#include "codec/bit_reader.h"
#include "codec/hashed_lzw.h"
#include "codec/lzw_strings.h"
#include "codec/walk.h"

namespace zobrix::codec {

struct HashedLzwDecoder {
  static constexpr int kWidth = 12;
  static_assert(kWidth <= kMaxBitsNeeded);

  HashedLzwSlots slots;                          // which slots hold strings, and their collision chains
  LzwStrings<kHashedSlots> strings;              // the string in each taken slot
  LzwPending<LzwStrings<kHashedSlots>> pending;  // output not yet handed on

  // Decodes codes from `bits` into `stage` (which caps and may repeat).
  template <Walk How, class Bits, class Stage>
  ArcDecodeResult run(LzwHash hash, Bits& bits, Stage& stage) {
    slots.start<How>(hash, false, strings);
    pending.count = 0;
    std::uint32_t code = 0;
    CodeRead read = readCode<How>(bits, kWidth, code, stage, pending);
    if (read != CodeRead::code) return finishWalk(endOfCodes(read), stage, pending);
    auto last = static_cast<std::uint16_t>(code);
    if (!slots.taken(last)) return finishWalk(ArcDecodeResult::corrupt, stage, pending);
    emitString<How>(strings, last, stage, pending);
    for (;;) {
      read = readCode<How>(bits, kWidth, code, stage, pending);
      if (read != CodeRead::code) return finishWalk(endOfCodes(read), stage, pending);
      const auto entry = static_cast<std::uint16_t>(code);
      if (!slots.follow<How>(hash, last, entry, strings)) return finishWalk(ArcDecodeResult::corrupt, stage, pending);
      emitString<How>(strings, entry, stage, pending);
      last = entry;
    }
  }
};

}  // namespace zobrix::codec
