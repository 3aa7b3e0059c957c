// Runs the real program for end-to-end tests: keys in on standard input,
// standard output and standard error captured as bytes, in a scratch folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

// Paths of the two builds and of the shared test data, as the build gives them.
std::string zobrixExe();
std::string zobrixPlainExe();
// The path of a file under the shared fixtures folder, or "" when it is not
// there, so that a test can GTEST_SKIP() cleanly.
std::string sharedFixture(const std::string& relative);

struct RunResult {
  Bytes out;
  std::string err;
  int exitStatus = -1;  // the exit code; -1 when ended by a signal
  int termSignal = 0;   // the ending signal, 0 after a normal exit
  bool timedOut = false;  // killed with SIGKILL by runProgram at the time limit

  bool exitedNormally() const { return termSignal == 0 && !timedOut; }
};

// One line on how the run ended, then stderr and the start of stdout, escaped;
// meant for failure messages: EXPECT_TRUE(r.exitedNormally()) << describe(r).
std::string describe(const RunResult& result);
std::ostream& operator<<(std::ostream& os, const RunResult& result);

// Runs exe with args (argv[0] is exe) in workDir. keys are written to its
// standard input, which is then closed. stdout and stderr are read
// concurrently with the writing, so large output cannot deadlock.
//
// Environment: the parent's, with each env entry set; an entry with an empty
// value removes that variable instead. Every signal starts at its default
// action (resetSignals).
//
// The child runs in a session of its own (setsid): it has no controlling
// terminal, so it cannot reach the terminal CTest runs in, and a timeout
// kills its whole process group. After timeoutSeconds it is killed with
// SIGKILL and timedOut is set.
//
// Throws std::runtime_error when the program cannot be started at all
// (missing file, bad workDir).
RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const Bytes& keys,
                     const std::string& workDir,
                     const std::vector<std::pair<std::string, std::string>>& env = {},
                     int timeoutSeconds = 20);

// runProgram as a user the file modes bind: as it is for anyone but root;
// for root, through setpriv without the capabilities that pass over file
// modes. Nothing when root has no setpriv to run it so.
std::optional<RunResult> runBoundByModes(const std::string& exe, const std::vector<std::string>& args,
                                         const std::string& workDir,
                                         const std::vector<std::pair<std::string, std::string>>& env = {});

class TempDir;

// The program (zobrixExe()) run with these arguments in the folder, with
// nothing on its standard input.
RunResult runZobrix(const std::vector<std::string>& args, const TempDir& dir,
                    const std::vector<std::pair<std::string, std::string>>& env = {}, int timeoutSeconds = 20);
// A bash command line run in the folder, with the program's path as $Z.
RunResult runZobrixShell(const std::string& command, const TempDir& dir);

// runProgram in two halves, for a test that acts on the program while it
// runs (sends it a signal once its work has begun): the constructor starts
// it as runProgram does, finish() types the keys, collects its output and
// waits for its end. A run not finished is killed when the object goes.
class RunningProgram {
 public:
  RunningProgram(const std::string& exe, const std::vector<std::string>& args, const Bytes& keys,
                 const std::string& workDir, const std::vector<std::pair<std::string, std::string>>& env = {},
                 int timeoutSeconds = 20);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  RunResult finish();

 private:
  struct Channels;
  std::unique_ptr<Channels> channels_;
  Bytes keys_;
  std::string exe_;
  std::chrono::steady_clock::time_point deadline_;
  pid_t pid_ = -1;
  bool finished_ = false;  // reaped: nothing left to kill
};

// In a child between fork and exec: every signal back at its default
// action and none blocked, whatever the tests were started with. Only
// async-signal-safe calls.
void resetSignals();

// A fresh folder under $TMPDIR (or /tmp), removed with its contents when the
// object goes. Movable, not copyable.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Writes bytes to file(name) and returns its path.
  std::string write(const std::string& name, const Bytes& bytes) const;
  Bytes read(const std::string& name) const;
  // Gives file(name) this modification (and access) time, in seconds since 1970.
  void touch(const std::string& name, std::int64_t secondsSince1970) const;
  bool exists(const std::string& name) const;
  // Names of the entries in the folder, or in its subfolder sub, sorted:
  // what a run left behind.
  std::vector<std::string> entries(const std::string& sub = "") const;

 private:
  void remove();
  std::string path_;
};

}  // namespace zobrix::testing
