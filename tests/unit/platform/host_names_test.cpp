// How DOS names meet Linux names (the platform layer): which host
// files a search sees and how they match a pattern, and which host name a
// DOS name is created under.
#include <gtest/gtest.h>

#include <iconv.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_names.h"
#include "support/bytes.h"

namespace zobrix::testing {
namespace {

using Fields = std::array<std::uint8_t, 11>;

// Reads exactly eleven bytes without checking the length, so each literal passed in must be padded
// with blanks to the full eight plus three and carry no period.
Fields fields(const char* eleven) {
  Fields f{};
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(eleven[i]);
  return f;
}

// Keeps the blank padding, so a comparison with a table's eleven-byte string checks the padding as
// well as the letters.
std::string text(const Fields& f) { return std::string(f.begin(), f.end()); }

// dosNameFields ---------------------------------------------------------

struct FieldsCase {
  const char* hostName;
  const char* fields;  // eleven bytes, or nullptr when the name does not fit
};

// A name that fits is split at its period, upper-cased and padded: "test.lbr" gives "TEST", four
// blanks, then "LBR". A name that does not fit gives no value at all, rather than a shortened one.
TEST(HostNamesDosNameFields, TellsWhichHostNamesFitEightDotThree) {
  const std::vector<FieldsCase> cases = {
      {"A.LBR", "A       LBR"},
      {"ABCDEFGH.LBR", "ABCDEFGHLBR"},
      {"TEST.LBR", "TEST    LBR"},
      {"test.lbr", "TEST    LBR"},   // upper-cased
      {"MiXeD.LbR", "MIXED   LBR"},
      {"FOO", "FOO        "},          // no extension
      {"A.B", "A       B  "},
      {"1-2_3$.{}~", "1-2_3$  {}~"},
      {"ABCDEFGHI.LBR", nullptr},      // name of nine
      {"ABCDEFGHIJKL", nullptr},
      {"A.LBRX", nullptr},             // extension of four
      {"a.b.c", nullptr},              // two periods
      {".lbr", nullptr},               // no name part
      {"", nullptr},
      {"A B.LBR", nullptr},            // a blank
      {"AB.L R", nullptr},
      {" A.LBR", nullptr},
      {"\xc3\x89T\xc3\x89.LBR", nullptr},  // UTF-8 bytes
      {"CAF\xc3\xa9.LBR", nullptr},
      {"A?.LBR", nullptr},             // a wildcard is no name character
      {"A*.LBR", nullptr},
      {"A+B.LBR", nullptr},
      {"A,B.LBR", nullptr},
      {"A;B.LBR", nullptr},
      {"A:B.LBR", nullptr},
      {"A\tB.LBR", nullptr},
  };
  for (const FieldsCase& c : cases) {
    std::optional<Fields> got = dosNameFields(c.hostName);
    if (c.fields == nullptr) {
      EXPECT_FALSE(got.has_value()) << "\"" << escaped(std::string_view(c.hostName)) << "\" gave \""
                                    << (got ? text(*got) : "") << "\"";
    } else {
      // An assertion, not an expectation, because the next line dereferences the optional. A
      // rejected name therefore ends the test and the rows after it are not tried.
      ASSERT_TRUE(got.has_value()) << "\"" << c.hostName << "\" was rejected";
      EXPECT_EQ(text(*got), c.fields) << "\"" << c.hostName << "\"";
    }
  }
}

// matchesPattern --------------------------------------------------------

struct MatchCase {
  // Pattern and name are both in the padded eleven-byte form, so they are compared position by
  // position.
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(HostNamesMatchesPattern, QuestionMarkMatchesAnyCharacterAndCaseIsIgnored) {
  const std::vector<MatchCase> cases = {
      {"TEST    LBR", "TEST    LBR", true},
      {"????????LBR", "TEST    LBR", true},   // "?" matches the blank padding too
      {"????????LBR", "ABCDEFGHLBR", true},
      {"A???????LBR", "A       LBR", true},
      {"A???????LBR", "AARDVARKLBR", true},
      {"A???????LBR", "BARDVARKLBR", false},
      {"T?ST    LBR", "TEST    LBR", true},
      {"T?ST    LBR", "TOST    LBR", true},
      {"T?ST    LBR", "TESTS   LBR", false},
      {"???????????", "X          ", true},
      {"test    lbr", "TEST    LBR", true},   // case-insensitive both ways
      {"TEST    LBR", "test    lbr", true},
      {"TEST    lBr", "TEST    LBR", true},
      {"TEST    LBR", "TEST    ARC", false},  // another extension
      {"TEST    LBR", "TESTX   LBR", false},  // blank against a character
      {"TESTX   LBR", "TEST    LBR", false},
      {"TEST    LB?", "TEST    LB ", true},
      {"TEST    LB ", "TEST    LBR", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(matchesPattern(fields(c.pattern), fields(c.name)), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
  }
}

// Feeds the result of dosNameFields straight into the match, as "MY-LIB", two blanks, "LBR", so
// the two functions must agree on the layout of the fields.
TEST(HostNamesMatchesPattern, WorksOnTheFieldsOfAHostName) {
  std::optional<Fields> name = dosNameFields("my-lib.lbr");
  ASSERT_TRUE(name.has_value());
  EXPECT_TRUE(matchesPattern(fields("MY-LIB  LBR"), *name));
  EXPECT_TRUE(matchesPattern(fields("M???????LBR"), *name));
  EXPECT_FALSE(matchesPattern(fields("MY-LIB  ARC"), *name));
}

// hostFileName ----------------------------------------------------------

struct HostCase {
  // Holds the period, unlike the field form above; the parts on either side of it may be padded
  // with blanks or not.
  const char* dosName;
  const char* hostName;  // nullptr when refused
};

// Blanks are dropped from the end of the name part and of the extension separately, and the period
// goes too when no extension is left: "FOO     .   " becomes "FOO".
TEST(HostNamesHostFileName, DropsTrailingBlanksAndABarePeriod) {
  const std::vector<HostCase> cases = {
      {"FOO.TXT", "FOO.TXT"},
      {"FOO     .TXT", "FOO.TXT"},
      {"FOO.T  ", "FOO.T"},
      {"FOO     .T  ", "FOO.T"},
      {"FOO.   ", "FOO"},
      {"FOO     .   ", "FOO"},
      {"FOO.", "FOO"},
      {"FOO", "FOO"},
      {"ABCDEFGH.LBR", "ABCDEFGH.LBR"},
      {"A B.TXT", "A B.TXT"},  // inner blanks stay
      {"REDIR.ASM", "REDIR.ASM"},
      {"-READ.1ST", "-READ.1ST"},
      {"lower.txt", "lower.txt"},  // case as given
  };
  for (const HostCase& c : cases) {
    std::optional<std::string> got = hostFileName(c.dosName);
    ASSERT_TRUE(got.has_value()) << "\"" << c.dosName << "\" was refused";
    EXPECT_EQ(*got, c.hostName) << "\"" << c.dosName << "\"";
  }
}

// The list holds std::string rather than C strings because one of the names contains a NUL byte.
TEST(HostNamesHostFileName, RefusesUnusableNames) {
  std::vector<std::string> refused = {
      "", ".", "..", "   .   ", "        .   ", " ",
      ".TXT", "        .TXT", " .T",  // nothing before the extension: a hidden file
      "/", "A/B.TXT", "../FOO", "FOO.T/X",
      "\\", "A\\B.TXT",
      ":", "A:B.TXT", "FOO.T:X",
      "*", "A*.TXT", "FOO.*",
      "?", "A?.TXT", "FOO.T?T",
  };
  // Each control character is tried inside the name part and again as the last byte of the
  // extension, so a check of one part alone would not pass.
  for (int c = 0x01; c < 0x20; ++c) {
    refused.push_back(std::string("A") + static_cast<char>(c) + "B.TXT");
    refused.push_back(std::string("FOO.T") + static_cast<char>(c));
  }
  // The explicit length of 7 carries the NUL and what follows it into the string; without it the
  // string would end after "A".
  refused.push_back(std::string("A\0B.TXT", 7));
  // The literal is split because "B" is a hexadecimal digit and would otherwise be taken into the
  // escape.
  refused.push_back("A\x7F" "B.TXT");  // DEL is no character to print either
  refused.push_back(".A.TXT");         // a hidden file
  for (const std::string& name : refused) {
    std::optional<std::string> got = hostFileName(name);
    EXPECT_FALSE(got.has_value()) << "\"" << escaped(name) << "\" gave \"" << (got ? escaped(*got) : "") << "\"";
  }
}

// Bytes 0x80 and above are code page 437 characters. glibc's iconv is the
// independent oracle for their UTF-8 spelling.
class Cp437Oracle {
 public:
  // iconv_open takes the target encoding first and the source second.
  Cp437Oracle() : cd_(iconv_open("UTF-8", "CP437")) {}
  ~Cp437Oracle() {
    if (usable()) iconv_close(cd_);
  }
  // A copy would hold the same descriptor, and both destructors would close it.
  Cp437Oracle(const Cp437Oracle&) = delete;
  Cp437Oracle& operator=(const Cp437Oracle&) = delete;

  // iconv_open reports failure as the value -1 cast to iconv_t, not as a null pointer.
  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Call only when usable() is true. Gives no value when iconv cannot convert the byte.
  std::optional<std::string> utf8(std::uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[16] = {};
    // iconv advances the pointers it is given and lowers the counts, so it works on these copies
    // while the arrays stay put.
    char* inPointer = in;
    char* outPointer = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    // Null buffers put the descriptor back in its initial state, so no call depends on the one
    // before.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    // The length is the room used up: byte 0x82, an e with an acute accent, takes two bytes in
    // UTF-8, leaving 14 of 16, so two are returned.
    return std::string(out, sizeof out - outLeft);
  }

 private:
  iconv_t cd_;
};

TEST(HostNamesHostFileName, SpellsEveryCodePage437ByteInUtf8AsIconvDoes) {
  Cp437Oracle oracle;
  if (!oracle.usable()) GTEST_SKIP() << "iconv has no CP437 here";
  // The counter is an int because a std::uint8_t could never exceed 0xFF and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::uint8_t b = static_cast<std::uint8_t>(byte);
    std::optional<std::string> expected = oracle.utf8(b);
    ASSERT_TRUE(expected.has_value()) << "iconv could not convert 0x" << std::hex << byte;
    // Both sides are escaped so that a mismatch prints as readable byte values.
    EXPECT_EQ(escaped(std::string(cp437ToUtf8(b))), escaped(*expected)) << "cp437ToUtf8 of 0x" << std::hex << byte;

    const std::string inName = std::string("A") + static_cast<char>(b) + "B.TXT";
    std::optional<std::string> name = hostFileName(inName);
    ASSERT_TRUE(name.has_value()) << "refused a name holding 0x" << std::hex << byte;
    EXPECT_EQ(escaped(*name), escaped("A" + *expected + "B.TXT")) << "in the name, 0x" << std::hex << byte;

    // The blank at the end is padding that must go, while the byte before it must stay. That
    // matters for 0xFF, the no-break space, which must not be trimmed as if it were a blank.
    const std::string inExtension = std::string("FOO     .T") + static_cast<char>(b) + " ";
    std::optional<std::string> extension = hostFileName(inExtension);
    ASSERT_TRUE(extension.has_value()) << "refused an extension holding 0x" << std::hex << byte;
    EXPECT_EQ(escaped(*extension), escaped("FOO.T" + *expected)) << "in the extension, 0x" << std::hex << byte;
  }
}

TEST(HostNamesHostFileName, LeavesBytesBelow0x80AsTheyAre) {
  for (int byte = 0x20; byte < 0x7F; ++byte) {  // DEL, 0x7F, is refused
    // These characters would not come back unchanged at the end of a name: the separators and
    // wildcards are refused, and a final period or blank is dropped.
    if (std::string_view("/\\:*?. ").find(static_cast<char>(byte)) != std::string_view::npos) continue;
    const std::string name = std::string("A") + static_cast<char>(byte);
    std::optional<std::string> got = hostFileName(name);
    ASSERT_TRUE(got.has_value()) << "refused 0x" << std::hex << byte;
    EXPECT_EQ(*got, name);
  }
}

}  // namespace
}  // namespace zobrix::testing
