// The CrunchDecoder alone, from an in-memory member to the command line's
// OutputSink over a writer that only counts, in bytes of output a second
// (SetBytesProcessed): 4,000,000 bytes of text and of binary, crunched by
// the tests' cruncher as 2.x and 1.x; and inputs that pack as real files
// do (prose of a large vocabulary, real machine code), crunched 2.x with
// resets before the table fills, 2.x with a table that fills and is
// reused, and 1.x. *Reference: the same through runReference.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "bench_text.h"
#include "cli/archive/byte_output.h"
#include "codec/crunch_decoder.h"
#include "codec/lz_header.h"
#include "codec/walk.h"
#include "support/bytes.h"
#include "support/cruncher.h"

namespace {

using zobrix::testing::Bytes;
using zobrix::testing::CrunchOptions;

// Times whole decodes of crunched files, header reading included, and counts the bytes that come
// out. The files are crunched once, at first use, and each benchmark hands decodeCrunched one of
// them with the size of its original. That function reads the header, runs the fast or the
// reference walk into an OutputSink, and finishes the sink before it looks at the count. Each
// timed pass is checked by its ending and its count, and a mismatch throws.
constexpr std::size_t kCrunchedSize = 4'000'000;

// Sets one field and leaves the others at their defaults: true asks for 1.x, false for 2.x without
// the regular resets that withResets() adds.
CrunchOptions generation(bool first) {
  CrunchOptions options;
  options.firstGeneration = first;
  return options;
}

// The crunched members read text and binary while they are being initialized, so they have to stay
// below them in the struct.
struct CrunchInputs {
  Bytes text = zobrix::bench::sampleText(kCrunchedSize, 1);
  Bytes binary = zobrix::bench::sampleBinary(kCrunchedSize, 4);
  Bytes newText = zobrix::testing::crunch(text, generation(false));
  Bytes newBinary = zobrix::testing::crunch(binary, generation(false));
  Bytes oldText = zobrix::testing::crunch(text, generation(true));
  Bytes oldBinary = zobrix::testing::crunch(binary, generation(true));
};

// The static local puts the crunching in the first benchmark that asks, ahead of its timed loop;
// later calls get the same buffers.
const CrunchInputs& crunchInputs() {
  static const CrunchInputs made;
  return made;
}

constexpr std::size_t kCodesBetweenResets = 3'000;  // the table never fills

CrunchOptions withResets() { return zobrix::testing::resetEveryOptions(kCodesBetweenResets); }

// Each of the two originals is crunched three ways, so rows for the same original differ in the
// coding and not in the bytes produced.
struct RealisticCrunchInputs {
  Bytes varied = zobrix::bench::variedText(kCrunchedSize, 7);
  Bytes program = zobrix::bench::programBinary(kCrunchedSize);
  Bytes variedResets = zobrix::testing::crunch(varied, withResets());
  Bytes variedFilling = zobrix::testing::crunch(varied, generation(false));
  Bytes variedFirst = zobrix::testing::crunch(varied, generation(true));
  Bytes programResets = zobrix::testing::crunch(program, withResets());
  Bytes programFilling = zobrix::testing::crunch(program, generation(false));
  Bytes programFirst = zobrix::testing::crunch(program, generation(true));
};

// The unnamed namespace gives this internal linkage, so it does not clash with the function of the
// same name in crlzh_bench.cpp when both are linked into one program.
const RealisticCrunchInputs& realisticInputs() {
  static const RealisticCrunchInputs made;
  return made;
}

// Where -x and -p hand their pieces, here only counted.
class CountingWriter final : public zobrix::cli::PieceWriter {
 public:
  // Ignores the data and adds up the sizes, so the figure holds the cost of the decoder and the
  // sink but none for storing the output.
  void write(const std::uint8_t*, std::size_t count) override { written += count; }
  std::uint64_t written = 0;
};

using zobrix::codec::Walk;

// One decoder serves all passes, which keeps its allocation out of the timing and relies on each
// run starting afresh. Only the expected size is passed, since the writer keeps no bytes to
// compare.
void decodeCrunched(benchmark::State& state, const Bytes& file, std::size_t expected, Walk walk = Walk::fast) {
  auto decoder = std::make_unique<zobrix::codec::CrunchDecoder>();
  for (auto _ : state) {
    // The first two bytes are stepped over because the family is named outright in the
    // readLzHeader call; the file must therefore hold at least those two.
    zobrix::codec::MemorySource source{file.data() + 2, file.data() + file.size()};
    zobrix::codec::LzHeader header;
    // Must come before the decode: the same source goes on to the decoder, and the header supplies
    // the method and whether a checksum is present.
    zobrix::codec::readLzHeader(zobrix::codec::Family::crunched, source, header);
    // Made anew because written only grows: a writer kept from the first pass would stand at
    // 8,000,000 after the second and fail the check against 4,000,000.
    CountingWriter writer;
    zobrix::cli::OutputSink sink(writer);
    auto ending = walk == Walk::fast ? decoder->run(header.method(), header.checksumPresent(), source, sink)
                                     : decoder->runReference(header.method(), header.checksumPresent(), source, sink);
    // Comes before the count is read, so that output the sink may still be holding is counted too.
    sink.finish();
    if (ending != zobrix::codec::Ending::ok || writer.written != expected) throw std::runtime_error("bad decode");
    benchmark::DoNotOptimize(writer.written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
  // The file's size includes the header and the two bytes stepped over, so this is the ratio of
  // the whole file to its original.
  state.counters["ratio"] = static_cast<double>(file.size()) / static_cast<double>(expected);
}

void BM_Crunch2Text(benchmark::State& state) {
  decodeCrunched(state, crunchInputs().newText, crunchInputs().text.size());
}
void BM_Crunch2Binary(benchmark::State& state) {
  decodeCrunched(state, crunchInputs().newBinary, crunchInputs().binary.size());
}
void BM_Crunch1Text(benchmark::State& state) {
  decodeCrunched(state, crunchInputs().oldText, crunchInputs().text.size());
}
void BM_Crunch1Binary(benchmark::State& state) {
  decodeCrunched(state, crunchInputs().oldBinary, crunchInputs().binary.size());
}

void BM_Crunch2VariedResets(benchmark::State& state) {
  decodeCrunched(state, realisticInputs().variedResets, realisticInputs().varied.size());
}
void BM_Crunch2VariedFilling(benchmark::State& state) {
  decodeCrunched(state, realisticInputs().variedFilling, realisticInputs().varied.size());
}
void BM_Crunch1Varied(benchmark::State& state) {
  decodeCrunched(state, realisticInputs().variedFirst, realisticInputs().varied.size());
}
// Decodes the same file as BM_Crunch2VariedResets and differs only in the walk, which the
// benchmarks without Reference in their names leave at Walk::fast.
void BM_Crunch2VariedResetsReference(benchmark::State& state) {
  decodeCrunched(state, realisticInputs().variedResets, realisticInputs().varied.size(), Walk::reference);
}
void BM_Crunch2VariedFillingReference(benchmark::State& state) {
  decodeCrunched(state, realisticInputs().variedFilling, realisticInputs().varied.size(), Walk::reference);
}
void BM_Crunch1VariedReference(benchmark::State& state) {
  decodeCrunched(state, realisticInputs().variedFirst, realisticInputs().varied.size(), Walk::reference);
}
void BM_Crunch2ProgramResets(benchmark::State& state) {
  decodeCrunched(state, realisticInputs().programResets, realisticInputs().program.size());
}
void BM_Crunch2ProgramFilling(benchmark::State& state) {
  decodeCrunched(state, realisticInputs().programFilling, realisticInputs().program.size());
}
void BM_Crunch1Program(benchmark::State& state) {
  decodeCrunched(state, realisticInputs().programFirst, realisticInputs().program.size());
}

// Each row reports milliseconds for one whole decode of 4,000,000 output bytes; the byte rate
// comes from SetBytesProcessed whatever the unit.
BENCHMARK(BM_Crunch2Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch2Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch1Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch1Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch2VariedResets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch2VariedFilling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch1Varied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch2VariedResetsReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch2VariedFillingReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch1VariedReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch2ProgramResets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch2ProgramFilling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crunch1Program)->Unit(benchmark::kMillisecond);

}  // namespace
