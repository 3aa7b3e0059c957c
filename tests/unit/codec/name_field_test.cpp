// The name field of crunched and CrLZH headers: where the name ends, what
// the comment is. The real headers are checked in lz_header_test.cpp.
#include "codec/name_field.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"

namespace zobrix::testing {
namespace {

struct NameCase {
  std::string field;  // as stored, without the zero byte
  std::string name;
  std::string comment;
};

class NameFieldCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameFieldCases, NameAndComment) {
  const NameCase& c = GetParam();
  const codec::NameField parsed = codec::parseNameField(toBytes(c.field));
  EXPECT_EQ(parsed.name, c.name) << escaped(c.field);
  EXPECT_EQ(parsed.comment, c.comment) << escaped(c.field);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NameFieldCases,
    ::testing::Values(
        NameCase{"COMMON.LIB", "COMMON.LIB", ""},
        NameCase{"COMMON.LIB[ V2.4 INCLUDE FILE]", "COMMON.LIB", "V2.4 INCLUDE FILE"},
        NameCase{"CRLZH20.CO\xCD[Elephant's Graveyard ]", "CRLZH20.COM", "Elephant's Graveyard"},
        NameCase{"\xC1\xC2.\xC3", "AB.C", ""},                         // bit 7 cleared everywhere
        NameCase{"FOO.TXT JUNK", "FOO.TXT", ""},                       // a blank after the extension
        NameCase{"FOO.TXTJUNK", "FOO.TXT", ""},                        // three extension characters
        NameCase{"FOO.C[x]", "FOO.C", "x"},
        NameCase{"A B.TXT", "A B.TXT", ""},                            // a blank before the dot stays
        NameCase{"README  [ note ]", "README", "note"},                // no dot: blanks at the end dropped
        NameCase{"RCPCLED.DOC\x01\x86\x05\x12\x10\x30[GUIDE TO CLED]", "RCPCLED.DOC", "GUIDE TO CLED"},
        NameCase{"X.Y\x01\xDB", "X.Y", ""},                            // no comment
        NameCase{"DPROG12.MAC[SOURCE: no close", "DPROG12.MAC", "SOURCE: no close"},
        NameCase{"A.B[first] [second]", "A.B", "first"},
        NameCase{"ZEX/SAGE.DOC", "ZEX/SAGE.DOC", ""},                  // kept as stored
        NameCase{"[only a comment]", "", "only a comment"},
        NameCase{"", "", ""},
        NameCase{"A.B[\xC8\xC9]", "A.B", "HI"},
        NameCase{std::string("A.B\0[C]", 7), "A.B", ""}));            // a zero ends the field

}  // namespace
}  // namespace zobrix::testing
