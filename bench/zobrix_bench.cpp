// The inner loops, in MiB/s of the bytes they hand on (decoded bytes for
// the decoder):
//
//   Decode*          the SqueezeDecoder alone, from an in-memory member
//                    (text, and a binary whose tree has all 257 symbols);
//                    *Reference the bit-by-bit walk, for comparison.
//   DecodeFromReader the decoder fed by the MemberReader, as E feeds it.
//   ReaderGetByte    MemberReader::getByte over an 8,000,000-byte member.
//   Program*         the whole program through runProgram on BenchDos, a
//                    system held in memory whose console and files are
//                    cheap sinks: what our code costs, without the kernel.
//                    ProgramView is the console path of V.
//
// Whole processes against other programs are timed by compare.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codec/squeeze_decoder.h"
#include "codec/squeezed_header.h"
#include "codec/walk.h"
#include "driver/program.h"
#include "library/member_reader.h"
#include "member/member_source.h"
#include "platform/command_line.h"
#include "platform/buffered_console.h"
#include "platform/dos_services.h"
#include "platform/terminal.h"
#include "bench_text.h"
#include "support/bytes.h"
#include "support/collecting_sink.h"
#include "support/lbr_writer.h"
#include "support/squeezer.h"

namespace {

using zobrix::testing::Bytes;
using zobrix::testing::LbrWriter;
using zobrix::testing::squeeze;

constexpr std::size_t kSqueezedSize = 4'000'000;  // as E in compare.sh
constexpr std::size_t kPlainSize = 8'000'000;     // as V and Q in compare.sh

struct Inputs {
  Bytes text = zobrix::bench::sampleText(kSqueezedSize, 1);
  Bytes squeezedText = squeeze(text, "TEXT4M.TXT");
  Bytes binary = zobrix::bench::sampleBinary(kSqueezedSize, 4);
  Bytes squeezedBinary = squeeze(binary, "DATA.BIN");
  Bytes big = zobrix::bench::sampleText(kPlainSize, 2);
  Bytes squeezedLibrary = LbrWriter().member("TEXT4M.TQT", squeezedText).build();
  Bytes plainLibrary = LbrWriter().member("BIG.TXT", big).build();
};

// Made once, on first use, so that a filtered run makes only what it needs.
const Inputs& inputs() {
  static const Inputs made;
  return made;
}

// Inputs that pack as real files do: prose of a large vocabulary, and real
// machine code.
struct RealisticInputs {
  Bytes varied = zobrix::bench::variedText(kSqueezedSize, 7);
  Bytes squeezedVaried = squeeze(varied, "VARSQ.TXT");
  Bytes program = zobrix::bench::programBinary(kSqueezedSize);
  Bytes squeezedProgram = squeeze(program, "PRGSQ.COM");
};

const RealisticInputs& realisticInputs() {
  static const RealisticInputs made;
  return made;
}

// --- The decoder alone ------------------------------------------------------

// Reads a squeezed member's header with the header reader, as runMember
// does; the source is left on the code bits.
template <zobrix::codec::Source In>
zobrix::codec::DecodeTree readHeader(In& source) {
  zobrix::codec::SqueezedHeaderReader<In> marks(source);
  if (marks.readMarks() != zobrix::codec::SqueezedRead::ok) throw std::runtime_error("not a squeezed file");
  zobrix::codec::SqueezedHeader header;
  zobrix::codec::DecodeTree tree;
  if (zobrix::codec::readSqueezedHeader(source, header, tree) != zobrix::codec::SqueezedRead::ok)
    throw std::runtime_error("the squeezed header cannot be read");
  return tree;
}

// A squeezed file taken apart: tree and code bits.
struct SqueezedParts {
  zobrix::codec::DecodeTree tree;
  Bytes code;
};

SqueezedParts parseSqueezed(const Bytes& file) {
  zobrix::codec::MemorySource source{file.data(), file.data() + file.size()};
  SqueezedParts parts;
  parts.tree = readHeader(source);
  parts.code.assign(source.next, source.end);
  return parts;
}

// The longest code of the tree, to show how far past the table a walk goes.
int treeDepth(const SqueezedParts& parts, int node = 0, int depth = 0) {
  if (depth > 64) return depth;  // a tree that loops; the squeezer makes none
  int deepest = depth;
  for (std::int16_t child : parts.tree.nodes[node].child) {
    deepest = std::max(deepest, child >= 0 && child < parts.tree.nodeCount ? treeDepth(parts, child, depth + 1) : depth + 1);
  }
  return deepest;
}

// The member's code bits in memory. Like the MemberReader it also offers
// the bytes it holds to the decoder's look-ahead.
zobrix::codec::MemorySource memorySource(const Bytes& bytes) { return {bytes.data(), bytes.data() + bytes.size()}; }

// Gathers decoded bytes in a buffer the size of the OutputBuffer, the way
// the FileSink does (a byte at a time, or a run of them copied at once),
// and counts them.
class CountingSink {
 public:
  void emitByte(std::uint8_t byte) {
    if (fill_ == buffer_.size()) handOn();
    buffer_[fill_++] = byte;
  }
  void emitBytes(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      if (fill_ == buffer_.size()) handOn();
      const std::size_t taking = std::min(count, buffer_.size() - fill_);
      std::memcpy(buffer_.data() + fill_, bytes, taking);
      fill_ += taking;
      bytes += taking;
      count -= taking;
    }
  }
  std::size_t total() const { return total_ + fill_; }

 private:
  void handOn() {
    total_ += fill_;
    fill_ = 0;
    benchmark::DoNotOptimize(buffer_.data());
  }

  std::array<std::uint8_t, zobrix::kBufferSize> buffer_{};
  std::size_t fill_ = 0;
  std::size_t total_ = 0;
};

// Keeps every byte, to check a walk's output once before it is timed.
using zobrix::testing::CollectingSink;

using zobrix::codec::Walk;

template <class Source, class Sink>
bool decode(zobrix::codec::SqueezeDecoder& decoder, const zobrix::codec::DecodeTree& tree, Walk walk, Source& source,
            Sink& sink) {
  decoder.tree = tree;
  decoder.start();  // builds the table: part of each member's cost
  zobrix::codec::Ending ending =
      walk == Walk::fast ? decoder.run(source, sink) : decoder.runReference(source, sink);
  return ending == zobrix::codec::Ending::ok;
}

void decodeBenchmark(benchmark::State& state, const Bytes& original, const Bytes& squeezed, Walk walk) {
  SqueezedParts parts = parseSqueezed(squeezed);
  auto decoder = std::make_unique<zobrix::codec::SqueezeDecoder>();
  {
    auto source = memorySource(parts.code);
    CollectingSink check;
    check.out.reserve(original.size());
    if (!decode(*decoder, parts.tree, walk, source, check) || check.out != original) {
      state.SkipWithError("decoded bytes differ from the original");
      return;
    }
  }
  for (auto _ : state) {
    auto source = memorySource(parts.code);
    CountingSink sink;
    decode(*decoder, parts.tree, walk, source, sink);
    benchmark::DoNotOptimize(sink.total());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
  state.counters["squeezed%"] = 100.0 * static_cast<double>(squeezed.size()) / static_cast<double>(original.size());
  state.counters["nodes"] = parts.tree.nodeCount;
  state.counters["depth"] = treeDepth(parts);
}

void BM_DecodeText(benchmark::State& state) {
  decodeBenchmark(state, inputs().text, inputs().squeezedText, Walk::fast);
}
void BM_DecodeTextReference(benchmark::State& state) {
  decodeBenchmark(state, inputs().text, inputs().squeezedText, Walk::reference);
}
void BM_DecodeBinary(benchmark::State& state) {
  decodeBenchmark(state, inputs().binary, inputs().squeezedBinary, Walk::fast);
}
void BM_DecodeBinaryReference(benchmark::State& state) {
  decodeBenchmark(state, inputs().binary, inputs().squeezedBinary, Walk::reference);
}
void BM_DecodeVariedText(benchmark::State& state) {
  decodeBenchmark(state, realisticInputs().varied, realisticInputs().squeezedVaried, Walk::fast);
}
void BM_DecodeProgram(benchmark::State& state) {
  decodeBenchmark(state, realisticInputs().program, realisticInputs().squeezedProgram, Walk::fast);
}
BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTextReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVariedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBinaryReference)->Unit(benchmark::kMillisecond);

// --- A system in memory -----------------------------------------------------

// The console bytes, counted where the real console writes them out; the
// first ones kept to check a run before it is timed.
class CountingDevice final : public zobrix::ConsoleDevice {
 public:
  void writeOut(const std::uint8_t* data, std::size_t count) override {
    if (start.size() < kKeptStart) {
      start.append(reinterpret_cast<const char*>(data), std::min(count, kKeptStart - start.size()));
    }
    benchmark::DoNotOptimize(data);
    total += count;
  }

  std::size_t total = 0;
  std::string start;

 private:
  static constexpr std::size_t kKeptStart = 4096;
};

// The console half: the program's own buffered console feeding the
// counting device, with the break test of PosixConsole.
class BenchConsole final : public zobrix::BufferedConsole {
 public:
  BenchConsole(zobrix::BreakNotice& breaks, std::string_view keys) : BufferedConsole(breaks, device), keys_(keys) {}

  std::uint8_t directInput() override {
    flushOutput();
    if (keys_.empty()) throw zobrix::ProgramExit{0};
    auto key = static_cast<std::uint8_t>(keys_.front());
    keys_.remove_prefix(1);
    return key;
  }
  void flushKeyboard() override { noticeBreak(); }

  CountingDevice device;

 private:
  std::string_view keys_;
};

// The file half over one library image held in memory; a file write only
// counts its bytes. The console is written out before a read, create or
// write, as PosixFiles does.
class BenchFiles final : public zobrix::FileServices {
 public:
  BenchFiles(const Bytes& library, zobrix::BreakNotice& breaks, zobrix::ConsoleServices& console)
      : library_(library), breaks_(breaks), console_(console) {}

  std::size_t fileBytes() const { return fileBytes_; }

  bool searchFirst(zobrix::Fcb& fcb) override {
    noticeBreak();
    if (fcb.drive == 0) fcb.drive = 1;
    fcb.hostName = "BENCH.LBR";
    fcb.randomRecord = 0;
    return true;
  }
  zobrix::OpenResult open(zobrix::Fcb& fcb) override {
    noticeBreak();
    fcb.handle = kLibraryHandle;
    return {};
  }
  zobrix::BlockRead randomBlockRead(zobrix::Fcb& fcb, std::uint8_t* transfer, std::uint16_t records) override {
    startSlowService();
    std::size_t offset = std::size_t{fcb.randomRecord} * zobrix::kRecordSize;
    std::size_t wanted = std::size_t{records} * zobrix::kRecordSize;
    std::size_t got = offset >= library_.size() ? 0 : std::min(wanted, library_.size() - offset);
    if (got > 0) std::memcpy(transfer, library_.data() + offset, got);
    zobrix::BlockRead read;
    read.bytes = got;
    read.records = static_cast<std::uint16_t>((got + zobrix::kRecordSize - 1) / zobrix::kRecordSize);
    std::size_t partial = got % zobrix::kRecordSize;
    if (partial != 0) std::memset(transfer + got, 0, zobrix::kRecordSize - partial);
    read.status = got == wanted    ? zobrix::kReadComplete
                  : partial != 0   ? zobrix::kReadPartialRecord
                                   : zobrix::kReadEndOfFile;
    fcb.randomRecord += read.records;
    return read;
  }
  std::optional<zobrix::Handle> create(std::uint8_t, std::string_view) override {
    startSlowService();
    return kOutputHandle;
  }
  zobrix::WriteOutcome write(zobrix::Handle, const std::uint8_t* data, std::size_t count) override {
    startSlowService();
    fileBytes_ += count;
    benchmark::DoNotOptimize(data);
    return zobrix::WriteOutcome::kComplete;
  }
  void close(zobrix::Handle) override { noticeBreak(); }

 private:
  static constexpr zobrix::Handle kLibraryHandle = 3;
  static constexpr zobrix::Handle kOutputHandle = 4;

  void noticeBreak() { breaks_.notice(zobrix::terminal::breakSignal); }
  void startSlowService() {
    console_.flushOutput();
    noticeBreak();
  }

  const Bytes& library_;
  zobrix::BreakNotice& breaks_;
  zobrix::ConsoleServices& console_;
  std::size_t fileBytes_ = 0;
};

// The whole system: the two halves sharing one break handler.
class BenchDos final : public zobrix::DosServices {
 public:
  BenchDos(const Bytes& library, std::string_view keys)
      : psp_(zobrix::buildProgramSegmentPrefix({"BENCH"})), console_(breaks(), keys), files_(library, breaks(), console_) {}

  std::size_t consoleBytes() const { return console_.device.total; }
  std::size_t fileBytes() const { return files_.fileBytes(); }
  const std::string& consoleStart() const { return console_.device.start; }

  const zobrix::ProgramSegmentPrefix& programSegmentPrefix() override { return psp_; }
  std::uint16_t interruptVectorE0Offset() override { return 0; }
  zobrix::ConsoleServices& consoleServices() override { return console_; }
  zobrix::FileServices& fileServices() override { return files_; }

 protected:
  void terminateProgram(int status) override {
    console_.flushOutput();
    throw zobrix::ProgramExit{status};
  }

 private:
  zobrix::ProgramSegmentPrefix psp_;
  BenchConsole console_;
  BenchFiles files_;
};

// --- MemberReader -----------------------------------------------------------

struct ReaderEnded {};

struct ThrowingEnding final : zobrix::MemberEnding {
 protected:
  void unwindMember() override { throw ReaderEnded{}; }
};

zobrix::DirectoryEntry onlyMember(const Bytes& library) {
  // Entry 1 of the directory, in the library's own layout.
  return zobrix::decodeEntry(library.data() + zobrix::kEntrySize);
}

// Reads the whole member a byte at a time; the bytes' sum, so that none is skipped.
std::uint64_t readMember(zobrix::MemberReader& reader, const zobrix::DirectoryEntry& entry) {
  std::uint64_t sum = 0;
  reader.startMember(entry);
  try {
    for (;;) sum += reader.getByte();
  } catch (const ReaderEnded&) {
  }
  return sum;
}

// A MemberReader on a library held in memory, opened as the program opens it.
struct ReaderOn {
  explicit ReaderOn(const Bytes& library) : dos(library, "") { dos.fileServices().open(fcb); }

  BenchDos dos;
  zobrix::Fcb fcb;
  std::unique_ptr<zobrix::InputBuffer> buffer = std::make_unique<zobrix::InputBuffer>();
  ThrowingEnding ending;
  zobrix::MemberReader reader{dos.fileServices(), fcb, *buffer, ending};
};

void BM_ReaderGetByte(benchmark::State& state) {
  const Bytes& library = inputs().plainLibrary;
  ReaderOn on(library);
  zobrix::MemberReader& reader = on.reader;
  zobrix::DirectoryEntry entry = onlyMember(library);
  std::uint64_t expected = 0;
  for (std::uint8_t byte : inputs().big) expected += byte;
  if (readMember(reader, entry) != expected) {
    state.SkipWithError("the member read differs from its bytes");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(readMember(reader, entry));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputs().big.size()));
}
BENCHMARK(BM_ReaderGetByte)->Unit(benchmark::kMillisecond);

// The decoder with the MemberReader as its source, the squeezed member's
// header read as runMember reads it.
void BM_DecodeFromReader(benchmark::State& state) {
  const Bytes& library = inputs().squeezedLibrary;
  const Bytes& original = inputs().text;
  ReaderOn on(library);
  zobrix::MemberReader& reader = on.reader;
  zobrix::DirectoryEntry entry = onlyMember(library);
  auto decoder = std::make_unique<zobrix::codec::SqueezeDecoder>();
  auto run = [&](auto& sink) {
    reader.startMember(entry);
    zobrix::MemberSource source{reader};
    try {
      return decode(*decoder, readHeader(source), Walk::fast, source, sink);
    } catch (const ReaderEnded&) {
      return false;
    }
  };
  {
    CollectingSink check;
    check.out.reserve(original.size());
    if (!run(check) || check.out != original) {
      state.SkipWithError("decoded bytes differ from the original");
      return;
    }
  }
  for (auto _ : state) {
    CountingSink sink;
    run(sink);
    benchmark::DoNotOptimize(sink.total());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
}
BENCHMARK(BM_DecodeFromReader)->Unit(benchmark::kMillisecond);

// --- The whole program ------------------------------------------------------

constexpr unsigned char kMenu[] = "\r\n\tE, Q, V, P, ? and X\r\n";

// One run of the program; the bytes that went to the console or to files.
void programBenchmark(benchmark::State& state, const Bytes& library, std::string_view keys, bool toFile,
                      std::size_t memberBytes, std::string_view expectedStart) {
  auto once = [&](BenchDos& dos) {
    int status = zobrix::runProgram(dos, {kMenu, sizeof kMenu - 1});
    return status == zobrix::kExitNormal ? (toFile ? dos.fileBytes() : dos.consoleBytes()) : 0;
  };
  {
    BenchDos dos(library, keys);
    std::size_t bytes = once(dos);
    bool seen = dos.consoleStart().find(expectedStart) != std::string::npos;
    if (toFile ? bytes != memberBytes : bytes < memberBytes || !seen) {
      state.SkipWithError(("the run did not hand on the member: " + dos.consoleStart().substr(0, 300)).c_str());
      return;
    }
  }
  for (auto _ : state) {
    BenchDos dos(library, keys);
    benchmark::DoNotOptimize(once(dos));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * memberBytes));
}

std::string_view firstLine(const Bytes& text) {
  std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  return all.substr(0, all.find('\r'));
}

// V of the 8,000,000-byte plain member: the console path.
void BM_ProgramView(benchmark::State& state) {
  programBenchmark(state, inputs().plainLibrary, "V", false, inputs().big.size(), firstLine(inputs().big));
}
// V of the squeezed member: every decoded byte through the console sink.
void BM_ProgramViewSqueezed(benchmark::State& state) {
  programBenchmark(state, inputs().squeezedLibrary, "V", false, inputs().text.size(), firstLine(inputs().text));
}
// E of the squeezed member, the file writes counted only.
void BM_ProgramExtractSqueezed(benchmark::State& state) {
  programBenchmark(state, inputs().squeezedLibrary, "E\r", true, inputs().text.size(), "");
}
// Q of the plain member.
void BM_ProgramQuick(benchmark::State& state) {
  programBenchmark(state, inputs().plainLibrary, "Q\r", true, inputs().big.size(), "");
}
BENCHMARK(BM_ProgramView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramViewSqueezed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramExtractSqueezed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramQuick)->Unit(benchmark::kMillisecond);

}  // namespace
