// The SHA-256 wrapper: the standard's example digests, the same digest
// however the bytes are cut into pieces, and a fresh start after final().
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/sha256.h"

namespace zobrix::testing {
namespace {

std::string digestOf(std::string_view text) {
  Sha256 digest;
  digest.update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return Sha256::hex(digest.final());
}

TEST(Sha256, GivesTheStandardsExampleDigests) {
  EXPECT_EQ(digestOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  const Bytes data = randomBytes(100'000, 71);
  const std::string whole = sha256Hex(data);
  for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{4096}}) {
    SCOPED_TRACE(piece);
    Sha256 digest;
    for (std::size_t at = 0; at < data.size(); at += piece)
      digest.update({data.data() + at, std::min(piece, data.size() - at)});
    EXPECT_EQ(Sha256::hex(digest.final()), whole);
    // final() starts afresh: the next digest is of what follows it alone.
    EXPECT_EQ(Sha256::hex(digest.final()), sha256Hex({}));
  }
}

}  // namespace
}  // namespace zobrix::testing
