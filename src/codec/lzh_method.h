// The methods of LZH, LZS and PMA members, told from the 5 bytes at header
// offset 2: the one classification that the header parser (which needs to
// know a directory, a stored member and a PMarc writer) and the decoders'
// dispatch (lzh_methods.h) share. The header's layout never depends on the
// method, so a member of any method can be listed and skipped by its size.
#pragma once

#include <cstdint>
#include <string_view>

namespace zobrix::codec {

enum class LzhMethod : std::uint8_t {
  lh0,        // stored (LHarc, LHA)
  lh1,        // LZ77 with adaptive Huffman, 4 KiB (LHarc 1.x)
  lh2,        // LHarc 2 experimental: not decoded
  lh3,        // LHarc 2 experimental: not decoded
  lh4,        // static Huffman blocks, 4 KiB window
  lh5,        // the same, 8 KiB
  lh6,        // the same, 32 KiB
  lh7,        // the same, 64 KiB
  lhark,      // LHARK's -lh7- (stored as -lh7-; lharkRule tells it)
  lhx,        // the same as -lh5-, 1 MiB (UNLHA32.DLL)
  lhd,        // a directory: no data
  lz4,        // stored (LArc)
  lz5,        // LZSS, byte-aligned flags (LArc)
  lzs,        // LZSS, bit stream (early LArc)
  pm0,        // stored (PMarc)
  pm1,        // PMarc 1
  pm2,        // PMarc 2
  unknown,    // any other name: listed by its stored bytes, never decoded
};

// The name as a header stores it; LHARK's variant by the name lhasa gives
// it, "-lk7-"; none for an unknown method, whose stored bytes are its name.
constexpr std::string_view lzhMethodName(LzhMethod method) {
  switch (method) {
    case LzhMethod::lh0: return "-lh0-";
    case LzhMethod::lh1: return "-lh1-";
    case LzhMethod::lh2: return "-lh2-";
    case LzhMethod::lh3: return "-lh3-";
    case LzhMethod::lh4: return "-lh4-";
    case LzhMethod::lh5: return "-lh5-";
    case LzhMethod::lh6: return "-lh6-";
    case LzhMethod::lh7: return "-lh7-";
    case LzhMethod::lhark: return "-lk7-";
    case LzhMethod::lhx: return "-lhx-";
    case LzhMethod::lhd: return "-lhd-";
    case LzhMethod::lz4: return "-lz4-";
    case LzhMethod::lz5: return "-lz5-";
    case LzhMethod::lzs: return "-lzs-";
    case LzhMethod::pm0: return "-pm0-";
    case LzhMethod::pm1: return "-pm1-";
    case LzhMethod::pm2: return "-pm2-";
    case LzhMethod::unknown: return "";
  }
  return "";
}

// The method the 5 bytes at header offset 2 name. LHARK's variant is never
// the answer: its bytes are -lh7-'s (see lharkRule).
constexpr LzhMethod classifyLzhMethod(std::string_view bytes) {
  constexpr LzhMethod kNamed[] = {LzhMethod::lh0, LzhMethod::lh1, LzhMethod::lh2, LzhMethod::lh3, LzhMethod::lh4,
                                  LzhMethod::lh5, LzhMethod::lh6, LzhMethod::lh7, LzhMethod::lhx, LzhMethod::lhd,
                                  LzhMethod::lz4, LzhMethod::lz5, LzhMethod::lzs, LzhMethod::pm0, LzhMethod::pm1,
                                  LzhMethod::pm2};
  for (LzhMethod method : kNamed) {
    if (lzhMethodName(method) == bytes) return method;
  }
  return LzhMethod::unknown;
}

// LHARK 0.4d writes its -lh7- at header level 1 with OS id ' ' (0x20), as
// no LHA-family writer does; that is how lhasa tells the two apart.
constexpr std::uint8_t kLharkOsId = 0x20;
constexpr LzhMethod lharkRule(LzhMethod method, int headerLevel, std::uint8_t osId) {
  return method == LzhMethod::lh7 && headerLevel == 1 && osId == kLharkOsId ? LzhMethod::lhark : method;
}

// Whether PMarc wrote the member: any "-pm?-" name, the ones it has no
// decoder for too, since the writer (and so the level-0 area's meaning, a
// comment) is told by the name's first letters.
constexpr bool namesPmarcMethod(std::string_view bytes) {
  return bytes.size() == 5 && bytes[1] == 'p' && bytes[2] == 'm';
}

// Whether the data is the file itself.
constexpr bool isStoredLzhMethod(LzhMethod method) {
  return method == LzhMethod::lh0 || method == LzhMethod::lz4 || method == LzhMethod::pm0;
}

}  // namespace zobrix::codec
