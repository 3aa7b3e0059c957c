// A member's bytes held under -r, with small limits so that every case is
// cheap to reach: a library held whole, in memory and past it, is opened
// and replayed byte for byte; bytes that begin no archive are given up
// once they outgrow the memory (nothing more is kept); bytes that could
// begin one but run past the most a member may have are given up too.
#include <gtest/gtest.h>

#include <string>

#include "cli/archive/held_member.h"
#include "support/bytes.h"
#include "support/lbr_writer.h"

namespace zobrix::testing {
namespace {

using cli::HeldMember;

// Writes the bytes in pieces of `piece`, as a decoder hands them on.
void writeInPieces(HeldMember& held, const Bytes& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    held.write(bytes.data() + at, std::min(piece, bytes.size() - at));
}

struct Collected final : cli::PieceWriter {
  void write(const std::uint8_t* bytes, std::size_t count) override { all.insert(all.end(), bytes, bytes + count); }
  Bytes all;
};

TEST(HeldMember, ALibraryIsHeldWholeAndOpensWhereverItsBytesLie) {
  const Bytes library = LbrWriter().member("A.TXT", recordsOf(300, 1)).member("B.TXT", recordsOf(2, 2)).build();
  for (std::size_t memory : {std::size_t{1} << 20, cli::kBidBytes}) {
    HeldMember held(memory, {});
    writeInPieces(held, library, 1000);
    held.end("IN.LBR");
    ASSERT_EQ(held.held(), HeldMember::Held::all);
    EXPECT_EQ(held.size(), library.size());
    EXPECT_TRUE(held.isArchive());
    Collected replayed;
    EXPECT_TRUE(held.replay(replayed));
    EXPECT_EQ(replayed.all, library);
    cli::OpenedArchive opened = held.open();
    ASSERT_EQ(opened.status, cli::OpenStatus::ok);
    EXPECT_EQ(opened.archive->memberCount(), 2u);
    EXPECT_EQ(opened.archive->file().path, "IN.LBR");
  }
}

TEST(HeldMember, BytesThatBeginNoArchiveAreGivenUpPastTheMemory) {
  const Bytes text = numberedLines(20000);  // about 200 KiB of text
  HeldMember held(cli::kBidBytes, {});
  writeInPieces(held, text, 4096);
  held.end("TEXT.TXT");
  EXPECT_EQ(held.held(), HeldMember::Held::noArchive);
  EXPECT_EQ(held.size(), text.size());
  EXPECT_FALSE(held.isArchive());

  // Within the memory they are held, and the whole is judged at the end.
  HeldMember small(cli::kBidBytes, {});
  writeInPieces(small, numberedLines(10), 7);
  small.end("SMALL.TXT");
  EXPECT_EQ(small.held(), HeldMember::Held::all);
  EXPECT_FALSE(small.isArchive());
}

TEST(HeldMember, BytesThatCouldBeginAnArchiveAreGivenUpPastTheMost) {
  LbrWriter writer;
  writer.member("BIG.DAT", recordsOf(2048, 3));  // 256 KiB
  const Bytes library = writer.build();
  HeldMember held(cli::kBidBytes, {}, 128 * 1024);
  writeInPieces(held, library, 65536);
  held.end("BIG.LBR");
  EXPECT_EQ(held.held(), HeldMember::Held::tooLarge);
  EXPECT_EQ(held.size(), library.size());
  EXPECT_FALSE(held.isArchive());
}

}  // namespace
}  // namespace zobrix::testing
