// The LZH decoders alone, through the codec's dispatch (decodeLzhData), in
// MiB/s of decoded bytes, on the inputs of lzh_inputs.h: 4,000,000 bytes
// of varied prose and of machine code in -lh1- (the tests' encoder) and in
// -lh5-, -lh6- and -lh7- (jlha). The inputs are read from the folder
// $ZOBRIX_LZH_INPUTS when it is set (bench/lzh_compare.sh sets it, so that
// lhasa and unar are timed on the same archives), else made in a
// temporary folder; without jlha only the -lh1- rows run.
//
//   LzhDecode/Var1 ... Prg7      the fast walk, to a counting sink
//   LzhDecodeReference/Var1 ...  the reference walk, a byte at a time
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "buffer_sink.h"
#include "codec/crc16_arc.h"
#include "codec/lzh_methods.h"
#include "lzh_inputs.h"
#include "support/bytes.h"
#include "support/lzh_members.h"
#include "support/process_runner.h"

namespace {

using zobrix::testing::Bytes;

struct Member {
  zobrix::codec::LzhMethod method;
  Bytes data;
  std::uint64_t originalSize;
  std::uint16_t crc;
};

// The folder's archives, each one member, by file name.
const std::map<std::string, Member>& members() {
  static const std::map<std::string, Member> found = [] {
    std::unique_ptr<zobrix::testing::TempDir> made;
    std::string folder;
    if (const char* given = std::getenv("ZOBRIX_LZH_INPUTS")) {
      folder = given;
    } else {
      made = std::make_unique<zobrix::testing::TempDir>();
      folder = made->path();
      zobrix::bench::writeLzhInputs(folder);
    }
    std::map<std::string, Member> read;
    for (const char* stem : {"VAR", "PRG"}) {
      for (const char* level : {"1", "5", "6", "7"}) {
        const std::string name = std::string(stem) + level + ".LZH";
        Bytes archive;
        try {
          archive = zobrix::testing::readFile(folder + "/" + name);
        } catch (const std::exception&) {
          continue;
        }
        const auto inside = zobrix::testing::lzhMembers(archive);
        if (inside.size() != 1) throw std::runtime_error(name + " does not hold one member");
        read[name] = {zobrix::codec::classifyLzhMethod(inside[0].method), inside[0].data, inside[0].originalSize,
                      inside[0].crc};
      }
    }
    return read;
  }();
  return found;
}

void lzhDecode(benchmark::State& state, const std::string& archive, bool reference) {
  const auto found = members().find(archive);
  if (found == members().end()) {
    state.SkipWithError((archive + " is missing (jlha not installed?)").c_str());
    return;
  }
  const Member& member = found->second;
  auto decoders = std::make_unique<zobrix::codec::LzhDecoders>();
  const auto once = [&](auto& sink) {
    zobrix::codec::MemorySource source{member.data.data(), member.data.data() + member.data.size()};
    return reference ? zobrix::codec::decodeLzhDataReference(member.method, source, sink, member.originalSize, *decoders)
                     : zobrix::codec::decodeLzhData(member.method, source, sink, member.originalSize, *decoders);
  };
  zobrix::bench::BufferSink counted;
  zobrix::codec::Crc16ArcSink<zobrix::bench::BufferSink> check{counted};
  if (once(check) != zobrix::codec::LzhDecodeResult::ok || check.crc != member.crc ||
      counted.total() != member.originalSize) {
    state.SkipWithError((archive + " does not decode to its CRC").c_str());
    return;
  }
  for (auto _ : state) {
    zobrix::bench::BufferSink sink;
    benchmark::DoNotOptimize(once(sink));
    benchmark::DoNotOptimize(sink.total());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * member.originalSize));
  state.counters["ratio"] = static_cast<double>(member.data.size()) / static_cast<double>(member.originalSize);
}

#define ZOBRIX_LZH_BENCH(label, archive)                                                        \
  BENCHMARK_CAPTURE(lzhDecode, label, std::string(archive), false)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(lzhDecode, label##Reference, std::string(archive), true)->Unit(benchmark::kMillisecond)

ZOBRIX_LZH_BENCH(Var1, "VAR1.LZH");
ZOBRIX_LZH_BENCH(Var5, "VAR5.LZH");
ZOBRIX_LZH_BENCH(Var6, "VAR6.LZH");
ZOBRIX_LZH_BENCH(Var7, "VAR7.LZH");
ZOBRIX_LZH_BENCH(Prg1, "PRG1.LZH");
ZOBRIX_LZH_BENCH(Prg5, "PRG5.LZH");
ZOBRIX_LZH_BENCH(Prg6, "PRG6.LZH");
ZOBRIX_LZH_BENCH(Prg7, "PRG7.LZH");

}  // namespace
