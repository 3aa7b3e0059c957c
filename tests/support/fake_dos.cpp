/*
 * Plays the system under the program: run hands this object to runProgram, which calls back into
 * the service methods. Those methods count themselves through takeBreak, where the scripted break
 * falls, and then work on drives held as maps from name to bytes. For the library the calls build
 * on each other: searchFirst fills the FCB, open remembers the file it names, and randomBlockRead
 * reads that file. Output files go through create, write and close by handle. Tests set the
 * failure knobs beforehand and look at console, log and drives afterwards.
 */
#include "support/fake_dos.h"

#include <algorithm>
#include <cstring>

#include "platform/command_line.h"
#include "platform/host_names.h"

namespace zobrix::testing {

FakeDos::FakeDos(const std::vector<std::string>& arguments) : psp_(buildProgramSegmentPrefix(arguments)) {
  addDrive('A');
}

// Replaces a file of the same name. The letter must be A to P, since drive() indexes its 16
// entries without a check.
void FakeDos::putFile(char letter, const std::string& name, Bytes bytes) {
  addDrive(letter);
  drive(letter).files[name] = std::move(bytes);
}

// The pointer leads into the drive's map, so it shows later writes to that file too.
const Bytes* FakeDos::file(char letter, const std::string& name) const {
  const auto& files = drive(letter).files;
  auto found = files.find(name);
  return found == files.end() ? nullptr : &found->second;
}

std::vector<std::string> FakeDos::fileNames(char letter) const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : drive(letter).files) names.push_back(name);
  return names;
}

int FakeDos::run(MenuBlock menu) { return zobrix::runProgram(*this, menu, walkOptions); }

int FakeDos::runLibrary(const Bytes& library, std::string_view keys, MenuBlock menu) {
  putFile('A', "TEST.LBR", library);
  this->keys.assign(keys.begin(), keys.end());
  return run(menu);
}

// The equality test makes the break fall once: with breakAtService 3, the third call returns true
// and the fourth false again.
bool FakeDos::takeBreak() {
  ++services;
  if (breakAtService && services == *breakAtService) breakPending_ = true;
  bool pending = breakPending_;
  breakPending_ = false;
  return pending;
}

// The handler runs before the service does its work, so if it leaves by an exception, the
// character or block is not recorded.
void FakeDos::service() {
  if (takeBreak()) breaks().run();
}

void FakeDos::characterOutput(std::uint8_t character) {
  service();
  console.push_back(character);
}

void FakeDos::blockOutput(const std::uint8_t* data, std::size_t count) {
  service();
  console.insert(console.end(), data, data + count);
}

std::uint8_t FakeDos::directInput() {
  if (takeBreak()) return 0x03;  // a break at a key wait is the key itself
  // front() below needs a key to be there, so terminate must not return.
  if (keys.empty()) terminate(0);
  std::uint8_t key = keys.front();
  keys.pop_front();
  return key;
}

// The scripted keys stay queued; clearing them here would lose answers a test typed ahead.
void FakeDos::flushKeyboard() {
  service();
  ++flushes;
  log.push_back("flush");
}

bool FakeDos::searchFirst(Fcb& fcb) {
  service();
  char letter = static_cast<char>('A' + (fcb.drive == 0 ? 0 : fcb.drive - 1));
  if (letter > 'P' || !drive(letter).exists) return false;
  std::array<std::uint8_t, 11> pattern;
  std::copy(fcb.name.begin(), fcb.name.end(), pattern.begin());
  std::copy(fcb.extension.begin(), fcb.extension.end(), pattern.begin() + 8);
  for (const auto& [name, bytes] : drive(letter).files) {  // already in byte order
    auto fields = dosNameFields(name);
    if (!fields || !matchesPattern(pattern, *fields)) continue;
    // open() subtracts 1 from the drive number with no case for 0, so the default drive has to
    // become an explicit number here. It also takes the file from hostName.
    fcb.drive = static_cast<std::uint8_t>(letter - 'A' + 1);
    std::copy(fields->begin(), fields->begin() + 8, fcb.name.begin());
    std::copy(fields->begin() + 8, fields->end(), fcb.extension.begin());
    fcb.hostName = name;
    return true;
  }
  return false;
}

OpenResult FakeDos::open(Fcb& fcb) {
  service();
  if (openError != 0) return OpenResult{openError};
  libraryFile_ = OpenFile{static_cast<char>('A' + fcb.drive - 1), fcb.hostName};
  library_ = nextHandle_++;
  fcb.handle = library_;
  return OpenResult{};
}

// Reads the file open() remembered, whatever the FCB's handle. From two and a half records, asking
// for 4 at record 1 gets one and a half: records is 2, the last half is zeroed, the status is
// kReadPartialRecord and randomRecord becomes 3. An end on a record boundary gives kReadEndOfFile
// instead. An injected failure is counted and logged but leaves the FCB and the buffer alone.
BlockRead FakeDos::randomBlockRead(Fcb& fcb, std::uint8_t* transfer, std::uint16_t records) {
  service();
  ++reads_;
  log.push_back("read " + std::to_string(records) + "@" + std::to_string(fcb.randomRecord));
  if (failReadNumber && reads_ == *failReadNumber) return BlockRead{kReadNoRoom, 0, 0};
  const Bytes& bytes = *file(libraryFile_.letter, libraryFile_.name);
  std::size_t offset = std::size_t{fcb.randomRecord} * kRecordSize;
  std::size_t wanted = std::size_t{records} * kRecordSize;
  std::size_t got = offset >= bytes.size() ? 0 : std::min(wanted, bytes.size() - offset);
  if (got > 0) std::memcpy(transfer, bytes.data() + offset, got);
  BlockRead read;
  read.bytes = got;
  read.records = static_cast<std::uint16_t>((got + kRecordSize - 1) / kRecordSize);
  if (got % kRecordSize != 0) std::memset(transfer + got, 0, kRecordSize - got % kRecordSize);
  read.status = got == wanted ? kReadComplete : got % kRecordSize != 0 ? kReadPartialRecord : kReadEndOfFile;
  fcb.randomRecord += read.records;
  return read;
}

std::optional<Handle> FakeDos::create(std::uint8_t driveNumber, std::string_view dosName) {
  service();
  char letter = static_cast<char>('A' + (driveNumber == 0 ? 0 : driveNumber - 1));
  // Logged before the checks, so refused creates show up too; the drive prefix appears only when
  // the caller named a drive.
  log.push_back("create " + (driveNumber == 0 ? std::string() : std::string(1, letter) + ":") + std::string(dosName));
  auto name = hostFileName(dosName);
  // The range tests must come before drive(letter), which would index outside the array.
  if (letter < 'A' || letter > 'P' || !drive(letter).exists || !name) return std::nullopt;
  // Creating over the library would clear the very bytes being read.
  if (letter == libraryFile_.letter && *name == libraryFile_.name) return std::nullopt;
  drive(letter).files[*name].clear();
  open_[nextHandle_] = OpenFile{letter, *name};
  return nextHandle_++;
}

WriteOutcome FakeDos::write(Handle handle, const std::uint8_t* data, std::size_t count) {
  service();
  ++writes_;
  log.push_back("write " + std::to_string(count));
  // A failed write stores nothing and uses no disk space.
  if (failWriteNumber && writes_ == *failWriteNumber) return WriteOutcome::kFailed;
  std::size_t written = shortWriteNumber && writes_ == *shortWriteNumber ? std::min(shortWrite, count) : count;
  // The tighter of the two limits wins. With 300 bytes of space left, a write of 1000 stores 300
  // and is short, and the next one stores none.
  if (diskSpace) {
    written = std::min(written, *diskSpace);
    *diskSpace -= written;
  }
  const OpenFile& target = open_.at(handle);
  Bytes& bytes = drive(target.letter).files[target.name];
  bytes.insert(bytes.end(), data, data + written);
  return written < count ? WriteOutcome::kShort : WriteOutcome::kComplete;
}

void FakeDos::close(Handle handle) {
  service();
  log.push_back("close");
  open_.erase(handle);
}

void FakeDos::terminateProgram(int status) { throw ProgramExit{status}; }

}  // namespace zobrix::testing
