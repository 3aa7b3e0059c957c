// The product encoders alone, in MiB/s of original bytes taken
// (SetBytesProcessed), on 4,000,000 bytes of text and of binary from
// bench_text.h; the counter "ratio" is the file's size over the original's.
// Each benchmark checks once, before timing, that its file decodes back
// through the codec's decoders.
//
//   Squeeze*, Crunch*, Crlzh*   squeezeFile, crunchFile, crlzhFile
//   CrlzhExhaustive*            crlzhFile trying every candidate of the hash chains
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "bench_text.h"
#include "codec/crlzh_encoder.h"
#include "codec/crunch_encoder.h"
#include "codec/squeeze_encoder.h"
#include "support/bytes.h"
#include "support/compressed_file.h"

namespace {

using zobrix::testing::Bytes;

constexpr std::size_t kEncodedSize = 4'000'000;

struct EncoderInputs {
  Bytes text = zobrix::bench::sampleText(kEncodedSize, 1);
  Bytes binary = zobrix::bench::sampleBinary(kEncodedSize, 4);
};

const EncoderInputs& encoderInputs() {
  static const EncoderInputs made;
  return made;
}

using Encode = std::vector<std::uint8_t> (*)(std::span<const std::uint8_t>, std::string_view);

std::vector<std::uint8_t> crlzhExhaustive(std::span<const std::uint8_t> data, std::string_view name) {
  return zobrix::codec::crlzhFile(data, name, zobrix::codec::MatchSearch::exhaustive);
}
std::vector<std::uint8_t> crlzhBounded(std::span<const std::uint8_t> data, std::string_view name) {
  return zobrix::codec::crlzhFile(data, name);
}

void encode(benchmark::State& state, Encode encoder, bool text) {
  const Bytes& data = text ? encoderInputs().text : encoderInputs().binary;
  const Bytes file = encoder(data, "BENCH.DAT");
  const zobrix::testing::DecodedFile decoded = zobrix::testing::decodeCompressedFile(file);
  if (decoded.ending != zobrix::codec::Ending::ok || decoded.bytes != data) throw std::runtime_error("bad round trip");
  for (auto _ : state) {
    std::vector<std::uint8_t> out = encoder(data, "BENCH.DAT");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(file.size()) / static_cast<double>(data.size());
}

BENCHMARK_CAPTURE(encode, SqueezeText, zobrix::codec::squeezeFile, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, SqueezeBinary, zobrix::codec::squeezeFile, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, CrunchText, zobrix::codec::crunchFile, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, CrunchBinary, zobrix::codec::crunchFile, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, CrlzhText, crlzhBounded, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, CrlzhBinary, crlzhBounded, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, CrlzhExhaustiveText, crlzhExhaustive, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, CrlzhExhaustiveBinary, crlzhExhaustive, false)->Unit(benchmark::kMillisecond);

}  // namespace
