// The CrLZH decoder alone, in MiB/s of decoded bytes, on 4,000,000 bytes
// made by the tests' encoder from an in-memory source:
//
//   CrlzhDecode2Text       2.x, CP/M-style text
//   CrlzhDecode2Binary     2.x, program-like binary (every byte value)
//   CrlzhDecode1Text       1.x, the same text
//   CrlzhDecode2Varied, CrlzhDecode1Varied, CrlzhDecode2Program,
//   CrlzhDecode1Program    inputs that pack as real files do: prose of a
//                          large vocabulary, real machine code
//   *Reference             the bit-by-bit walk with the scanning tree update,
//                          a byte at a time to the sink
//   CrlzhTreeWalk*, CrlzhTreeSearch*
//                          the tree's work alone for the symbols of the 2.x
//                          varied prose and program: walkAndCount on each
//                          code (what run() asks of the tree), and
//                          updateBySearch (counting alone, with no walk), in
//                          MiB/s of the bytes the symbols stand for
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench_text.h"
#include "buffer_sink.h"
#include "codec/crlzh_decoder.h"
#include "support/bytes.h"
#include "support/collecting_sink.h"
#include "support/crlzh_encoder.h"

namespace {

using zobrix::testing::Bytes;
using zobrix::testing::CrlzhVersion;

// Times the CrLZH decoder and, apart from it, the tree its codes are read from, on inputs built
// once at first use and shared by reference. Each decode benchmark hands a coded buffer and its
// original to crlzhDecode, which proves one full decode before it times any through decodeOnce.
// For the tree benchmarks treeWork turns an original into symbols and codes, which treeWalk and
// treeSearch replay. A code fits only the tree state it was made for, so each replay keeps the
// order and begins with reset().
constexpr std::size_t kCrlzhSize = 4'000'000;

// Members are initialized in the order they stand, so text and binary must come before the encoded
// members that read them. Size and seeds match those of CrunchInputs in crunch_bench.cpp, so both
// decoders are measured on the same output bytes.
struct CrlzhInputs {
  Bytes text = zobrix::bench::sampleText(kCrlzhSize, 1);
  Bytes binary = zobrix::bench::sampleBinary(kCrlzhSize, 4);
  Bytes text2 = zobrix::testing::crlzhEncode(text, CrlzhVersion::two);
  Bytes binary2 = zobrix::testing::crlzhEncode(binary, CrlzhVersion::two);
  Bytes text1 = zobrix::testing::crlzhEncode(text, CrlzhVersion::one);
};

// Built at the first call and kept until exit. The library may call a benchmark function several
// times to settle its iteration count; only the first call pays for the encoding, and it does so
// before the timed loop begins.
const CrlzhInputs& crlzhInputs() {
  static const CrlzhInputs made;
  return made;
}

// All six buffers are made together, so running a single varied benchmark also reads and encodes
// the program file. If programBinary can read nothing it throws, and then the varied buffers are
// not available either.
struct RealisticCrlzhInputs {
  Bytes varied = zobrix::bench::variedText(kCrlzhSize, 7);
  Bytes program = zobrix::bench::programBinary(kCrlzhSize);
  Bytes varied2 = zobrix::testing::crlzhEncode(varied, CrlzhVersion::two);
  Bytes varied1 = zobrix::testing::crlzhEncode(varied, CrlzhVersion::one);
  Bytes program2 = zobrix::testing::crlzhEncode(program, CrlzhVersion::two);
  Bytes program1 = zobrix::testing::crlzhEncode(program, CrlzhVersion::one);
};

const RealisticCrlzhInputs& realisticInputs() {
  static const RealisticCrlzhInputs made;
  return made;
}

using zobrix::bench::BufferSink;
using zobrix::testing::CollectingSink;

// Each call makes its own decoder, so no state passes from one decode to the next and the cost of
// making it is part of the timed figure. The sink is a template parameter so that the check and
// the timed loop share this path with different sinks.
template <class Sink>
zobrix::codec::Ending decodeOnce(const Bytes& coded, zobrix::codec::Method method, bool reference, Sink& sink) {
  zobrix::codec::CrlzhDecoder decoder;
  // Decoding starts at the first coded byte with no header to read, so the caller has to name the
  // method the bytes were encoded for.
  zobrix::codec::MemorySource source{coded.data(), coded.data() + coded.size()};
  return reference ? decoder.runReference(method, true, source, sink) : decoder.run(method, true, source, sink);
}

void crlzhDecode(benchmark::State& state, const Bytes& coded, const Bytes& original, zobrix::codec::Method method,
                 bool reference) {
  CollectingSink check;
  // The whole output is compared once, outside the timing, because a decoder that stopped early or
  // went wrong could otherwise pass for a fast one. BufferSink overwrites its buffer as it goes,
  // so the timed passes leave nothing to compare.
  if (decodeOnce(coded, method, reference, check) != zobrix::codec::Ending::ok || check.out != original)
    throw std::runtime_error("the CrLZH decoder does not give back the original");
  for (auto _ : state) {
    // A new sink starts its count at zero; the total is consumed below so that the compiler cannot
    // drop the decode as unused.
    BufferSink sink;
    benchmark::DoNotOptimize(decodeOnce(coded, method, reference, sink));
    benchmark::DoNotOptimize(sink.total());
  }
  // The rate is over decoded bytes: ten passes over 4,000,000 bytes count as 40,000,000, however
  // small the coded input is.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
  // Smaller means better packed: 1,400,000 coded bytes for 4,000,000 would show as 0.35.
  state.counters["ratio"] = static_cast<double>(coded.size()) / static_cast<double>(original.size());
}

void BM_CrlzhDecode2Text(benchmark::State& state) {
  crlzhDecode(state, crlzhInputs().text2, crlzhInputs().text, zobrix::codec::Method::crlzh2, false);
}
// Takes the same buffers as the benchmark above and differs only in the last argument, so the two
// rows compare run with runReference directly.
void BM_CrlzhDecode2TextReference(benchmark::State& state) {
  crlzhDecode(state, crlzhInputs().text2, crlzhInputs().text, zobrix::codec::Method::crlzh2, true);
}
void BM_CrlzhDecode2Binary(benchmark::State& state) {
  crlzhDecode(state, crlzhInputs().binary2, crlzhInputs().binary, zobrix::codec::Method::crlzh2, false);
}
void BM_CrlzhDecode2BinaryReference(benchmark::State& state) {
  crlzhDecode(state, crlzhInputs().binary2, crlzhInputs().binary, zobrix::codec::Method::crlzh2, true);
}
void BM_CrlzhDecode1Text(benchmark::State& state) {
  crlzhDecode(state, crlzhInputs().text1, crlzhInputs().text, zobrix::codec::Method::crlzh1, false);
}

void BM_CrlzhDecode2Varied(benchmark::State& state) {
  crlzhDecode(state, realisticInputs().varied2, realisticInputs().varied, zobrix::codec::Method::crlzh2, false);
}
void BM_CrlzhDecode1Varied(benchmark::State& state) {
  crlzhDecode(state, realisticInputs().varied1, realisticInputs().varied, zobrix::codec::Method::crlzh1, false);
}
void BM_CrlzhDecode2Program(benchmark::State& state) {
  crlzhDecode(state, realisticInputs().program2, realisticInputs().program, zobrix::codec::Method::crlzh2, false);
}
void BM_CrlzhDecode1Program(benchmark::State& state) {
  crlzhDecode(state, realisticInputs().program1, realisticInputs().program, zobrix::codec::Method::crlzh1, false);
}

// The symbols an input's 2.x code is made of, as the test encoder chose
// them, and each one's code on the tree as it stands when it comes.
struct TreeWork {
  std::vector<int> symbols;
  std::vector<std::uint32_t> codes;  // the code's first bit highest
};

// Works in two passes: tokens become symbols first, then the symbols are played through a fresh
// tree to find the code each one has at its turn.
TreeWork treeWork(const Bytes& original) {
  TreeWork work;
  for (const zobrix::testing::CrlzhToken& token : zobrix::testing::crlzhTokens(original, CrlzhVersion::two)) {
    // Length 0 marks a literal, whose symbol is the byte itself. A match of kCrlzhMinMatch bytes
    // becomes kCrlzhFirstLengthSymbol, and one a byte longer the symbol after that.
    work.symbols.push_back(token.length == 0 ? token.byte
                                             : token.length - zobrix::codec::kCrlzhMinMatch + zobrix::codec::kCrlzhFirstLengthSymbol);
  }
  // The end symbol has a code on the tree like the others, so it belongs to the work although it
  // stands for no output byte.
  work.symbols.push_back(zobrix::codec::kCrlzhEndSymbol);
  zobrix::codec::CrlzhTree tree;
  tree.reset();
  for (int symbol : work.symbols) {
    // The code must be taken before the update, which can change the codes: a decoder reads a
    // symbol on the tree as it stood before that symbol was counted.
    const zobrix::testing::CrlzhCode code = zobrix::testing::crlzhCode(tree, symbol);
    // Moves the code's first bit to bit 31, as walkAndCount is given it: the three-bit code 101 is
    // shifted by 29 and becomes 0xA0000000.
    work.codes.push_back(code.bits << (32 - code.length));
    tree.updateBySearch(symbol);
  }
  return work;
}

const TreeWork& variedWork() {
  static const TreeWork work = treeWork(realisticInputs().varied);
  return work;
}
const TreeWork& programWork() {
  static const TreeWork work = treeWork(realisticInputs().program);
  return work;
}

void treeWalk(benchmark::State& state, const TreeWork& work) {
  auto tree = std::make_unique<zobrix::codec::CrlzhTree>();
  tree->reset();
  // An untimed check that also ties the two updates together: the codes were made with
  // updateBySearch but are followed here with walkAndCount, so the trees must keep giving the same
  // codes after every symbol.
  for (std::size_t n = 0; n < work.codes.size(); ++n) {
    if (tree->walkAndCount(work.codes[n]).symbol != work.symbols[n]) throw std::runtime_error("the walk lost its way");
  }
  for (auto _ : state) {
    // The pass before leaves its counts in the tree, and the first code fits only a tree just
    // reset. The reset is inside the timed loop and so part of the figure.
    tree->reset();
    int sum = 0;
    for (std::uint32_t code : work.codes) sum += tree->walkAndCount(code).symbol;
    benchmark::DoNotOptimize(sum);
  }
  // TreeWork does not keep its original's size; the constant serves because both originals are
  // kCrlzhSize bytes long.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCrlzhSize));
  state.counters["symbols"] = static_cast<double>(work.symbols.size());
}

void treeSearch(benchmark::State& state, const TreeWork& work) {
  auto tree = std::make_unique<zobrix::codec::CrlzhTree>();
  for (auto _ : state) {
    tree->reset();
    for (int symbol : work.symbols) tree->updateBySearch(symbol);
    // The updates leave their result only in the tree, so the root's count is read to keep the
    // loop from being optimized away.
    benchmark::DoNotOptimize(tree->count[zobrix::codec::kCrlzhRoot]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCrlzhSize));
  state.counters["symbols"] = static_cast<double>(work.symbols.size());
}

void BM_CrlzhTreeWalkVaried(benchmark::State& state) { treeWalk(state, variedWork()); }
void BM_CrlzhTreeSearchVaried(benchmark::State& state) { treeSearch(state, variedWork()); }
void BM_CrlzhTreeWalkProgram(benchmark::State& state) { treeWalk(state, programWork()); }
void BM_CrlzhTreeSearchProgram(benchmark::State& state) { treeSearch(state, programWork()); }

// Registration does not call the functions, so inputs are built only when a chosen benchmark runs.
// The unit affects the time columns, not the byte rate.
BENCHMARK(BM_CrlzhDecode2Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhDecode2TextReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhDecode2Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhDecode2BinaryReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhDecode1Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhDecode2Varied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhDecode1Varied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhDecode2Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhDecode1Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhTreeWalkVaried)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhTreeSearchVaried)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhTreeWalkProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlzhTreeSearchProgram)->Unit(benchmark::kMillisecond);

}  // namespace
