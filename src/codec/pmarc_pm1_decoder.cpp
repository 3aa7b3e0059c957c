#include "codec/pmarc_pm1_decoder.h"

namespace zobrix::codec {

// Each start table from its listed codes: the codes as they stand for the
// reference walk, and for the fast walk every 5-bit pattern marked with the
// code it begins with.
Pm1Decoder::Pm1Decoder() {
  for (int t = 0; t < kPm1StartTables; ++t) {
    ClassTable& table = classTables_[static_cast<std::size_t>(t)];
    const std::string_view listed = kPm1ClassCodes[static_cast<std::size_t>(t)];
    std::size_t at = 0;
    while (at < listed.size()) {
      ClassCode code;
      code.klass = static_cast<std::uint8_t>(listed[at] - '0');
      at += 2;  // the class digit and the colon
      for (; at < listed.size() && listed[at] != ' '; ++at) {
        code.bits = static_cast<std::uint8_t>(code.bits << 1 | (listed[at] - '0'));
        ++code.length;
      }
      ++at;
      table.codes[table.count++] = code;
      const int spare = kClassLookUpBits - code.length;
      for (unsigned low = 0; low < 1u << spare; ++low)
        table.lookUp[(unsigned{code.bits} << spare) | low] = {code.klass, code.length};
    }
  }
}

}  // namespace zobrix::codec
