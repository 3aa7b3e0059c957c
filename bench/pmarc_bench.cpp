// The PMarc decoders alone, from in-memory member data to a sink that keeps
// the CRC (as an extraction does) and counts, in bytes of output a second:
//
//   PmarcFixturePm1Archive   every member of generated/pm1/pm1.pma (32 of
//                            32,768 bytes, -pm1-, one per start table)
//   PmarcFixturePm2Long      pmarc2/long.pma's LONG.TXT (1,241,659 bytes of
//                            text, -pm2-)
//   PmarcFixturePm2Gpl       pmarc2/pm2.pma's GPL-2. (18,176 bytes)
//   Pm1Varied, Pm1Program, Pm2Varied, Pm2Program
//                            4,000,000 bytes of prose of a large vocabulary
//                            and of real machine code, coded by the tests'
//                            encoders
//   *Reference               the same through the reference walk
//
// The fixture rows are skipped where the shared fixtures are absent.
// bench/pmarc_compare.sh sets every row beside lhasa on the same archives.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_text.h"
#include "codec/crc16_arc.h"
#include "codec/pmarc_pm1_decoder.h"
#include "codec/pmarc_pm2_decoder.h"
#include "support/bytes.h"
#include "support/lzh_members.h"
#include "support/pmarc_encoder.h"
#include "support/process_runner.h"

namespace {

using zobrix::codec::Walk;
using zobrix::testing::Bytes;
using zobrix::testing::LzhMember;

constexpr std::size_t kPmarcSize = 4'000'000;

struct CountingSink {
  std::uint64_t count = 0;
  void emitByte(std::uint8_t) { ++count; }
  void emitBytes(const std::uint8_t*, std::size_t n) { count += n; }
};

struct PmarcDecoders {
  zobrix::codec::Pm1Decoder pm1;
  zobrix::codec::Pm2Decoder pm2;
};

PmarcDecoders& decoders() {
  static const auto made = std::make_unique<PmarcDecoders>();
  return *made;
}

// One member decoded, its CRC checked; the bytes it gave.
template <Walk How>
std::uint64_t decodeMember(const LzhMember& member) {
  zobrix::codec::MemorySource source{member.data.data(), member.data.data() + member.data.size()};
  CountingSink counted;
  zobrix::codec::Crc16ArcSink<CountingSink> sink{counted};
  const zobrix::codec::Ending ending = member.method == "-pm1-"
                                           ? decoders().pm1.run<How>(source, sink, member.originalSize)
                                           : decoders().pm2.run<How>(source, sink, member.originalSize);
  if (ending != zobrix::codec::Ending::ok || sink.crc != member.crc || counted.count != member.originalSize)
    throw std::runtime_error("a member does not decode to its size and CRC");
  return counted.count;
}

template <Walk How>
void decodeMembers(benchmark::State& state, const std::vector<LzhMember>& members) {
  if (members.empty()) {
    state.SkipWithError("the shared fixtures are not here");
    return;
  }
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const LzhMember& member : members) bytes += decodeMember<How>(member);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The -pm1- and -pm2- members of a fixture archive; `name` picks one.
std::vector<LzhMember> fixtureMembers(const std::string& archive, const std::string& name = "") {
  const std::string path = zobrix::testing::sharedFixture("lzh/" + archive);
  if (path.empty()) return {};
  std::vector<LzhMember> members;
  for (LzhMember& member : zobrix::testing::lzhMembers(zobrix::testing::readFile(path)))
    if ((member.method == "-pm1-" || member.method == "-pm2-") && (name.empty() || member.name == name))
      members.push_back(std::move(member));
  return members;
}

const std::vector<LzhMember>& pm1Archive() {
  static const std::vector<LzhMember> members = fixtureMembers("generated/pm1/pm1.pma");
  return members;
}
const std::vector<LzhMember>& pm2Long() {
  static const std::vector<LzhMember> members = fixtureMembers("pmarc2/long.pma");
  return members;
}
const std::vector<LzhMember>& pm2Gpl() {
  static const std::vector<LzhMember> members = fixtureMembers("pmarc2/pm2.pma");
  return members;
}

// The encoders' members of 4,000,000 bytes, made once on first use.
LzhMember encodedMember(const Bytes& original, bool pm1) {
  LzhMember member;
  member.method = pm1 ? "-pm1-" : "-pm2-";
  member.originalSize = static_cast<std::uint32_t>(original.size());
  member.crc = zobrix::codec::crc16Arc(original);
  member.data = pm1 ? *zobrix::testing::pm1Encode(original) : zobrix::testing::pm2Encode(original);
  return member;
}

// With ZOBRIX_PMARC_ARCHIVES naming a folder, each member is also written
// there as a one-member archive (VARIED-PM1.PMA and so on) beside its
// original (VARIED.BIN, PROGRAM.BIN), for pmarc_compare.sh to hand to
// lhasa.
struct EncodedInputs {
  Bytes varied = zobrix::bench::variedText(kPmarcSize, 7);
  Bytes program = zobrix::bench::programBinary(kPmarcSize);
  std::vector<LzhMember> pm1Varied{encodedMember(varied, true)};
  std::vector<LzhMember> pm1Program{encodedMember(program, true)};
  std::vector<LzhMember> pm2Varied{encodedMember(varied, false)};
  std::vector<LzhMember> pm2Program{encodedMember(program, false)};

  EncodedInputs() {
    const char* folder = std::getenv("ZOBRIX_PMARC_ARCHIVES");
    if (folder == nullptr) return;
    const std::string at = std::string(folder) + "/";
    auto archive = [&](const char* name, const LzhMember& member) {
      zobrix::testing::writeFile(at + name, zobrix::testing::concat({zobrix::testing::lzhLevel0Member(
                                                                         "data.bin", member.method, member.data,
                                                                         member.originalSize, member.crc),
                                                                     {0x00}}));
    };
    zobrix::testing::writeFile(at + "VARIED.BIN", varied);
    zobrix::testing::writeFile(at + "PROGRAM.BIN", program);
    archive("VARIED-PM1.PMA", pm1Varied[0]);
    archive("PROGRAM-PM1.PMA", pm1Program[0]);
    archive("VARIED-PM2.PMA", pm2Varied[0]);
    archive("PROGRAM-PM2.PMA", pm2Program[0]);
  }
};

const EncodedInputs& encoded() {
  static const EncodedInputs made;
  return made;
}

void ratio(benchmark::State& state, const std::vector<LzhMember>& members) {
  double coded = 0;
  double original = 0;
  for (const LzhMember& member : members) {
    coded += static_cast<double>(member.data.size());
    original += member.originalSize;
  }
  if (original > 0) state.counters["ratio"] = coded / original;
}

void BM_PmarcFixturePm1Archive(benchmark::State& state) {
  decodeMembers<Walk::fast>(state, pm1Archive());
  ratio(state, pm1Archive());
}
void BM_PmarcFixturePm1ArchiveReference(benchmark::State& state) { decodeMembers<Walk::reference>(state, pm1Archive()); }
void BM_PmarcFixturePm2Long(benchmark::State& state) {
  decodeMembers<Walk::fast>(state, pm2Long());
  ratio(state, pm2Long());
}
void BM_PmarcFixturePm2LongReference(benchmark::State& state) { decodeMembers<Walk::reference>(state, pm2Long()); }
void BM_PmarcFixturePm2Gpl(benchmark::State& state) { decodeMembers<Walk::fast>(state, pm2Gpl()); }

void BM_Pm1Varied(benchmark::State& state) {
  decodeMembers<Walk::fast>(state, encoded().pm1Varied);
  ratio(state, encoded().pm1Varied);
}
void BM_Pm1VariedReference(benchmark::State& state) { decodeMembers<Walk::reference>(state, encoded().pm1Varied); }
void BM_Pm1Program(benchmark::State& state) {
  decodeMembers<Walk::fast>(state, encoded().pm1Program);
  ratio(state, encoded().pm1Program);
}
void BM_Pm2Varied(benchmark::State& state) {
  decodeMembers<Walk::fast>(state, encoded().pm2Varied);
  ratio(state, encoded().pm2Varied);
}
void BM_Pm2VariedReference(benchmark::State& state) { decodeMembers<Walk::reference>(state, encoded().pm2Varied); }
void BM_Pm2Program(benchmark::State& state) {
  decodeMembers<Walk::fast>(state, encoded().pm2Program);
  ratio(state, encoded().pm2Program);
}

BENCHMARK(BM_PmarcFixturePm1Archive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PmarcFixturePm1ArchiveReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PmarcFixturePm2Long)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PmarcFixturePm2LongReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PmarcFixturePm2Gpl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pm1Varied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pm1VariedReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pm1Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pm2Varied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pm2VariedReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pm2Program)->Unit(benchmark::kMillisecond);

}  // namespace
