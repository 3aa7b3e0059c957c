// The member name a host file's name gives, or the rule it breaks: 8.3,
// upper case, blank-padded, and only the characters CP/M takes in a name.
#include "lbr/member_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zobrix::testing {
namespace {

struct NameCase {
  std::string host;
  std::string fields;  // the 11 bytes when it fits, else empty
  NameRule rule;
  std::string text;    // nameRuleText
};

TEST(MemberName, FitsOrSaysWhichRuleItBreaks) {
  const NameCase cases[] = {
      {"README.TXT", "README  TXT", NameRule::fits, ""},
      {"readme.txt", "README  TXT", NameRule::fits, ""},
      {"CRLZH20.COM", "CRLZH20 COM", NameRule::fits, ""},
      {"12345678.123", "12345678123", NameRule::fits, ""},
      {"MAKEFILE", "MAKEFILE   ", NameRule::fits, ""},
      {"A.", "A          ", NameRule::fits, ""},  // a dot at the end: no extension
      {"-READ.1ST", "-READ   1ST", NameRule::fits, ""},
      {"$$$.SUB", "$$$     SUB", NameRule::fits, ""},
      {"a{b}~`.\"'", "A{B}~`  \"' ", NameRule::fits, ""},  // only a to z are folded
      {"", "", NameRule::empty, "is empty"},
      {".profile", "", NameRule::nothingBeforeDot, "has nothing before the dot"},
      {".", "", NameRule::nothingBeforeDot, "has nothing before the dot"},
      {"LONGNAMES.TXT", "", NameRule::nameTooLong, "longer than 8 characters before the dot"},
      {"NAME.TEXT", "", NameRule::extensionTooLong, "extension longer than 3 characters"},
      {"archive.tar.gz", "", NameRule::secondDot, "holds a second '.'"},
      {"..", "", NameRule::secondDot, "holds a second '.'"},
      {"MY FILE.TXT", "", NameRule::forbidden, "holds ' '"},
      {"MY_FILE.TXT", "", NameRule::forbidden, "holds '_'"},
      {"A<B", "", NameRule::forbidden, "holds '<'"},
      {"A>B", "", NameRule::forbidden, "holds '>'"},
      {"A,B", "", NameRule::forbidden, "holds ','"},
      {"A;B", "", NameRule::forbidden, "holds ';'"},
      {"A:B", "", NameRule::forbidden, "holds ':'"},
      {"A=B", "", NameRule::forbidden, "holds '='"},
      {"A?B", "", NameRule::forbidden, "holds '?'"},
      {"A*B", "", NameRule::forbidden, "holds '*'"},
      {"A[B]", "", NameRule::forbidden, "holds '['"},
      {"A|B", "", NameRule::forbidden, "holds '|'"},
      {"A\\B", "", NameRule::forbidden, "holds '\\'"},
      {"A/B", "", NameRule::forbidden, "holds '/'"},
      {"BEL\x07.TXT", "", NameRule::controlByte, "holds the control byte 0x07"},
      {"DEL\x7F", "", NameRule::controlByte, "holds the control byte 0x7F"},
      {"CAF\xC3\xA9.TXT", "", NameRule::highByte, "holds the byte 0xC3"},
      // The first rule met, from the left, before the lengths.
      {"MY LONG NAME.TEXT", "", NameRule::forbidden, "holds ' '"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.host);
    const MemberName name = memberName(c.host);
    EXPECT_EQ(name.rule, c.rule);
    EXPECT_EQ(nameRuleText(name), c.text);
    if (!c.fields.empty()) {
      EXPECT_EQ(std::string(name.name.begin(), name.name.end()) + std::string(name.extension.begin(), name.extension.end()),
                c.fields);
    }
  }
}

// An entry names a member as a host name does when their 11 bytes agree
// once bit 7 (CP/M's attributes) is cleared and case folded; blanks count
// where they stand, though a listing trims them.
TEST(MemberName, AnEntryIsOfANameWhenItsElevenBytesAgree) {
  struct SameCase {
    std::string fields;  // the entry's 11 bytes
    std::string host;
    bool same;
  };
  const SameCase cases[] = {
      {"README  TXT", "readme.txt", true},
      {"readme  txt", "README.TXT", true},
      {"READM\xC5  T\xD8T", "README.TXT", true},
      {"READ    ME ", "READ.ME", true},
      {"MAKEFILE   ", "MAKEFILE", true},
      {"README  TXT", "README.TX", false},
      {" README TXT", "README.TXT", false},
  };
  for (const SameCase& c : cases) {
    SCOPED_TRACE(c.fields + " " + c.host);
    DirectoryEntry entry;
    std::copy(c.fields.begin(), c.fields.begin() + 8, entry.name.begin());
    std::copy(c.fields.begin() + 8, c.fields.end(), entry.extension.begin());
    const MemberName name = memberName(c.host);
    EXPECT_EQ(sameName(entry, name), c.same);
  }
  EXPECT_TRUE(sameName(memberName("notes.txt"), memberName("NOTES.TXT")));
  EXPECT_FALSE(sameName(memberName("NOTES.TXT"), memberName("NOTES.TQT")));
  EXPECT_EQ(directoryName(memberName("notes")), "NOTES");
  EXPECT_EQ(directoryName(memberName("a.c")), "A.C");
}

}  // namespace
}  // namespace zobrix::testing
