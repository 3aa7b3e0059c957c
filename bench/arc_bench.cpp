// The ARC data decoders alone, from in-memory member data to a sink that
// keeps the CRC (as an extraction does) and counts, in bytes of output a
// second (SetBytesProcessed): 4,000,000 bytes of text and of binary,
// written by the tests' encoders as methods 5 to 9.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "bench_text.h"
#include "codec/arc_decoders.h"
#include "codec/crc16_arc.h"
#include "support/arc_crunch_encoder.h"
#include "support/bytes.h"

namespace {

using zobrix::testing::Bytes;

// Measures decoding speed for ARC methods 5 to 9 on two kinds of input. Each registered function
// passes a method number and an input kind to decodeArc, which fetches the coded bytes from
// encoded, itself fed by original. Both keep what they make in function-local statics, and they
// are called before the timed loop, so encoding never counts as decoding time.
constexpr std::size_t kArcSize = 4'000'000;

// The first call makes both inputs, whichever is asked for.
const Bytes& original(bool text) {
  static const Bytes made[2] = {zobrix::bench::sampleBinary(kArcSize, 4), zobrix::bench::sampleText(kArcSize, 1)};
  return made[text ? 1 : 0];
}

// Each method's data, made once on first use.
const Bytes& encoded(int method, bool text) {
  // A map's nodes stay put when others are added, so references returned earlier remain valid.
  // Nothing locks it, so calls must come from one thread at a time.
  static std::map<std::pair<int, bool>, Bytes> made;
  auto found = made.find({method, text});
  if (found != made.end()) return found->second;
  const Bytes& data = original(text);
  // Methods 5, 6 and 7 share one encoder; 8 and 9 go to the other.
  Bytes coded = method <= 7 ? zobrix::testing::arcCrunch(data, method) : zobrix::testing::arcDynamicCrunch(data, method);
  return made.emplace(std::pair{method, text}, std::move(coded)).first->second;
}

struct CountingSink {
  std::uint64_t count = 0;
  void emitByte(std::uint8_t) { ++count; }
  void emitBytes(const std::uint8_t*, std::size_t n) { count += n; }
};

void decodeArc(benchmark::State& state, int method, bool text) {
  const Bytes& data = encoded(method, text);
  const std::size_t expected = original(text).size();
  // One set of decoders serves every iteration, so its construction is not timed, and each decode
  // must cope with decoders already used.
  auto decoders = std::make_unique<zobrix::codec::ArcDecoders>();
  const auto arcMethod = zobrix::codec::classifyArcMethod(static_cast<std::uint8_t>(method));
  for (auto _ : state) {
    zobrix::codec::MemorySource source{data.data(), data.data() + data.size()};
    CountingSink counted;
    zobrix::codec::Crc16ArcSink<CountingSink> sink{counted};
    auto result = zobrix::codec::decodeArcData(arcMethod, source, sink, expected, *decoders);
    // An early end or a wrong length throws, so no speed is reported for a decode that did less
    // work.
    if (result != zobrix::codec::ArcDecodeResult::ok || counted.count != expected) throw std::runtime_error("bad decode");
    // Without a use of the CRC, the compiler could drop its computation.
    benchmark::DoNotOptimize(sink.crc);
  }
  // Counts output, not coded bytes: 10 iterations make 40,000,000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
  state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(expected);
}

void BM_Arc5Text(benchmark::State& state) { decodeArc(state, 5, true); }
void BM_Arc6Text(benchmark::State& state) { decodeArc(state, 6, true); }
void BM_Arc7Text(benchmark::State& state) { decodeArc(state, 7, true); }
void BM_Arc8Text(benchmark::State& state) { decodeArc(state, 8, true); }
void BM_Arc9Text(benchmark::State& state) { decodeArc(state, 9, true); }
void BM_Arc5Binary(benchmark::State& state) { decodeArc(state, 5, false); }
void BM_Arc6Binary(benchmark::State& state) { decodeArc(state, 6, false); }
void BM_Arc7Binary(benchmark::State& state) { decodeArc(state, 7, false); }
void BM_Arc8Binary(benchmark::State& state) { decodeArc(state, 8, false); }
void BM_Arc9Binary(benchmark::State& state) { decodeArc(state, 9, false); }

BENCHMARK(BM_Arc5Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc6Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc7Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc8Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc9Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc5Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc6Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc7Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc8Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc9Binary)->Unit(benchmark::kMillisecond);

}  // namespace
