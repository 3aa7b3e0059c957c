// The parts of -r and -j that surround the readers: the job pool, with
// jobs of real work (CRC-16/ARC over 2 MiB of sample text, and 40 lines of
// output each) at 1, 2, 4 and 8 workers, in jobs a second of wall time, so
// that the rows show how close to linear the pool lets the work scale; the
// pool's own cost, with jobs that only print a line; and the folder walk
// over a tree of 1,000 files in 20 folders, each file opened as a reader
// would open it, in entries a second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <sys/stat.h>

#include "bench_text.h"
#include "cli/collection/folder_walk.h"
#include "cli/collection/ordered_jobs.h"
#include "codec/crc16_arc.h"
#include "support/bytes.h"
#include "support/process_runner.h"

namespace {

using zobrix::cli::JobOutcome;
using zobrix::cli::JobStreams;
using zobrix::cli::OrderedJobs;

// Takes every byte and keeps none, as a pipe to a fast reader would.
class CountingBuffer final : public std::streambuf {
 public:
  std::size_t count = 0;

 protected:
  int_type overflow(int_type c) override {
    ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize size) override {
    count += static_cast<std::size_t>(size);
    return size;
  }
};

const zobrix::testing::Bytes& sample() {
  static const zobrix::testing::Bytes text = zobrix::bench::sampleText(2u << 20, 3);
  return text;
}

void BM_OrderedJobsScaling(benchmark::State& state) {
  constexpr int kJobs = 64;
  const std::size_t workers = static_cast<std::size_t>(state.range(0));
  const zobrix::testing::Bytes& text = sample();
  CountingBuffer buffer;
  std::ostream out(&buffer);
  for (auto _ : state) {
    OrderedJobs jobs(workers, out, out);
    for (int n = 0; n < kJobs; ++n) {
      jobs.submit([&text, n](JobStreams& streams) {
        std::uint16_t crc = zobrix::codec::crc16Arc(text);
        for (int line = 0; line < 40; ++line) streams.out << "job " << n << " line " << line << " crc " << crc << "\n";
        return JobOutcome{};
      });
    }
    benchmark::DoNotOptimize(jobs.finish());
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_OrderedJobsScaling)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OrderedJobsOwnCost(benchmark::State& state) {
  constexpr int kJobs = 10000;
  const std::size_t workers = static_cast<std::size_t>(state.range(0));
  CountingBuffer buffer;
  std::ostream out(&buffer);
  for (auto _ : state) {
    OrderedJobs jobs(workers, out, out);
    for (int n = 0; n < kJobs; ++n) {
      jobs.submit([n](JobStreams& streams) {
        streams.out << "archive " << n << ": 0 members\n";
        return JobOutcome{};
      });
    }
    benchmark::DoNotOptimize(jobs.finish());
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_OrderedJobsOwnCost)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// 20 folders of 50 files, each file a few bytes; made once.
const zobrix::testing::TempDir& tree() {
  static const zobrix::testing::TempDir made = [] {
    zobrix::testing::TempDir dir;
    for (int folder = 0; folder < 20; ++folder) {
      // Appended, not "d" + std::to_string(...): GCC 12 sees a false overlap
      // in that operator+ inlined here (-Wrestrict, an error under -Werror).
      std::string name = "d";
      name += std::to_string(folder);
      mkdir(dir.file(name).c_str(), 0755);
      for (int file = 0; file < 50; ++file)
        dir.write(name + "/F" + std::to_string(file) + ".LBR", zobrix::testing::toBytes(name));
    }
    return dir;
  }();
  return made;
}

void BM_FolderWalk(benchmark::State& state) {
  const std::string root = tree().path();
  std::size_t entries = 0;
  for (auto _ : state) {
    zobrix::cli::FolderWalk walk(root);
    while (std::optional<zobrix::cli::WalkEntry> entry = walk.next()) {
      zobrix::cli::WalkedFile file = zobrix::cli::openWalkedFile(*entry);
      benchmark::DoNotOptimize(file.status.st_size);
      ++entries;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(entries));
}
BENCHMARK(BM_FolderWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
