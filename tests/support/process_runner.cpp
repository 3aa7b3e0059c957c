/*
 * Starts a program as a child process with its standard streams on pipes, feeds it input, collects
 * both outputs and reports how it ended. The RunningProgram constructor forks and execs, and
 * returns once the exec is known to have worked. finish() then drives one poll loop over the three
 * pipes, reaps the child and fills a RunResult. One deadline, taken before the fork, bounds both
 * the output loop and the wait for the end. The run helpers wrap these two steps, and TempDir
 * supplies the folder a run works in.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#if !defined(ZOBRIX_EXE) || !defined(ZOBRIX_PLAIN_EXE) || !defined(ZOBRIX_SHARED_FIXTURES)
#error "the build defines ZOBRIX_EXE, ZOBRIX_PLAIN_EXE and ZOBRIX_SHARED_FIXTURES for the test support"
#endif

extern char** environ;

namespace zobrix::testing {

namespace {

// CI may start the tests with standard input (or output) closed. The pipes
// and terminals made for a child would then take descriptors 0 to 2 and be
// lost in the shuffle onto the child's standard ones, so the tests hold
// those three open on /dev/null from the start.
const bool kStandardDescriptorsOpen = [] {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    // open() takes the lowest free descriptor, and those below fd are open by now, so it normally
    // returns fd itself; the dup2 covers the other case.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return true;
}();

}  // namespace

std::string zobrixExe() { return ZOBRIX_EXE; }
std::string zobrixPlainExe() { return ZOBRIX_PLAIN_EXE; }

std::string sharedFixture(const std::string& relative) {
  const std::string path = std::string(ZOBRIX_SHARED_FIXTURES) + "/" + relative;
  std::error_code ec;
  // The error_code overload turns a failed lookup, such as a folder that may not be searched, into
  // "" instead of an exception.
  return std::filesystem::exists(path, ec) ? path : std::string();
}

std::string describe(const RunResult& result) {
  // The limit counts bytes before escaping: for 5000 bytes of stdout the text says "(5000 bytes)",
  // shows the first 2000 and ends in "...".
  constexpr std::size_t kShownOutput = 2000;
  std::ostringstream os;
  // Tested before termSignal, because a run killed at the time limit normally carries signal 9 as
  // well and would read as an ordinary death by signal.
  if (result.timedOut) {
    os << "timed out: killed with SIGKILL";
  } else if (result.termSignal != 0) {
    os << "ended by signal " << result.termSignal << " (" << strsignal(result.termSignal) << ")";
  } else {
    os << "exit status " << result.exitStatus;
  }
  os << "\nstderr: \"" << escaped(result.err) << "\"\nstdout (" << result.out.size() << " bytes): \"";
  const std::size_t shown = std::min(result.out.size(), kShownOutput);
  os << escaped(Bytes(result.out.begin(), result.out.begin() + static_cast<std::ptrdiff_t>(shown)));
  os << (shown < result.out.size() ? "\"..." : "\"");
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const RunResult& result) { return os << describe(result); }

namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor, with -1 for none. close() may be called again without harm, since it
// resets fd; a number closed twice could by then belong to another file.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  bool open() const { return fd >= 0; }
};

// Both arguments must be empty on entry, as their descriptors are overwritten without being
// closed.
void makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  // Close-on-exec keeps the child from inheriting stray pipe ends. If it kept its own copy of the
  // write end of its standard input, it would not see end of file there after the parent closes
  // its end. The copies dup2 puts on 0 to 2 do not carry the flag and survive the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  readEnd.fd = fds[0];
  writeEnd.fd = fds[1];
}

// A child whose reader has gone must give EPIPE on write, not kill the tests.
class IgnoreSigpipe {
 public:
  // The action is process-wide and the previous one is kept in saved_, so objects whose lives
  // overlap must go in reverse order of creation to restore the right one.
  IgnoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &saved_, nullptr); }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  struct sigaction saved_ {};
};

std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> all;
  for (char** e = environ; *e != nullptr; ++e) all.emplace_back(*e);
  for (const auto& [name, value] : env) {
    const std::string prefix = name + "=";
    // The prefix includes the "=", so setting LANG drops "LANG=C" but keeps "LANGUAGE=en". When
    // env names a variable twice, the later entry wins.
    std::erase_if(all, [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
    if (!value.empty()) all.push_back(prefix + value);
  }
  return all;
}

// Builds the null-terminated array execve expects. It points into the strings, which must outlive
// it and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// What the child tells the parent when it cannot get as far as exec.
struct StartFailure {
  int stage;  // 0: chdir, 1: exec
  int error;
};

// Call it directly after the failing call, while errno still holds the reason.
[[noreturn]] void childFail(int reportFd, int stage) {
  const StartFailure f{stage, errno};
  [[maybe_unused]] ssize_t n = ::write(reportFd, &f, sizeof f);
  // _exit, not exit: the child has a copy of the tests' exit handlers and unflushed stdio buffers,
  // which must not run or be written a second time.
  _exit(127);
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void startChild(int in, int out, int err, int report, const char* workDir, const char* exe,
                             char* const* argv, char* const* envp) {
  setsid();
  // A failure here is sent as stage 1, so the test sees it as "cannot run".
  if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
    childFail(report, 1);
  }
  // Comes before execve, so a relative exe path is looked up from workDir, not from the folder the
  // tests run in.
  if (chdir(workDir) != 0) childFail(report, 0);
  resetSignals();
  execve(exe, argv, envp);
  childFail(report, 1);
}

}  // namespace

void resetSignals() {
  // An ignored signal would stay ignored across exec (SIGPIPE is, here, and
  // a harness may have started the tests under nohup); a blocked one, blocked.
  for (int signal = 1; signal < NSIG; ++signal) {
    // The actions of SIGKILL and SIGSTOP cannot be changed.
    if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
  }
  // Unblocking comes after the reset, so a signal held back until now meets its default action and
  // not a handler copied from the tests.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The pipes between the test and its child.
struct RunningProgram::Channels {
  IgnoreSigpipe sigpipe;  // a child that stops reading its keys gives EPIPE
  // Declared after sigpipe and so destroyed before it: SIGPIPE stays ignored until the pipes are
  // closed.
  Fd inWrite, outRead, errRead;
};

RunningProgram::RunningProgram(const std::string& exe, const std::vector<std::string>& args, const Bytes& keys,
                               const std::string& workDir,
                               const std::vector<std::pair<std::string, std::string>>& env, int timeoutSeconds)
    : channels_(std::make_unique<Channels>()),
      keys_(keys),
      exe_(exe),
      deadline_(Clock::now() + std::chrono::seconds(timeoutSeconds)) {
  // The argument and environment arrays are built before the fork, because allocating memory is
  // not async-signal-safe and the child may not do it.
  std::vector<std::string> argStrings{exe};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(argStrings);
  std::vector<std::string> envStrings = childEnvironment(env);
  std::vector<char*> envp = pointers(envStrings);

  Channels& c = *channels_;
  // The child's ends are locals, so they close on leaving the constructor, also when a later pipe
  // or the fork throws.
  Fd inRead, outWrite, errWrite, reportRead, reportWrite;
  makePipe(inRead, c.inWrite);
  makePipe(c.outRead, outWrite);
  makePipe(c.errRead, errWrite);
  makePipe(reportRead, reportWrite);

  pid_ = fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ == 0) {
    startChild(inRead.fd, outWrite.fd, errWrite.fd, reportWrite.fd, workDir.c_str(), exe.c_str(),
               argv.data(), envp.data());
  }
  // The parent must drop its copies of the child's ends. With reportWrite still open the read
  // below would not return after a good exec, and with outWrite or errWrite open finish() would
  // not see end of file.
  inRead.close();
  outWrite.close();
  errWrite.close();
  reportWrite.close();

  // The report pipe closes on a successful exec (close-on-exec), or carries why not.
  StartFailure failure{};
  ssize_t got;
  do {
    // Blocks until the child has execed, which gives 0 bytes, or has sent a whole StartFailure. By
    // then setsid has run too, so the process group that later kills aim at exists.
    got = ::read(reportRead.fd, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    // Reaped here because a constructor that throws gets no destructor call.
    waitpid(pid_, nullptr, 0);
    finished_ = true;
    throw std::runtime_error((failure.stage == 0 ? "cannot enter " + workDir : "cannot run " + exe) + ": " +
                             std::strerror(failure.error));
  }
}

RunningProgram::~RunningProgram() {
  // After the reaping the pid may be given to another process, so it must not be signalled any
  // more.
  if (finished_) return;
  kill(-pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Call it once: it reaps the child, and a second call would find nothing to wait for and throw
// from waitpid.
RunResult RunningProgram::finish() {
  Channels& c = *channels_;
  RunResult result;
  Fd& inWrite = c.inWrite;
  Fd& outRead = c.outRead;
  Fd& errRead = c.errRead;
  const Bytes& keys = keys_;
  const Clock::time_point deadline = deadline_;
  // POLLOUT promises some room, not room for all the keys. A blocking write could stall while the
  // child itself is stuck on a full output pipe, and neither side would move again.
  fcntl(inWrite.fd, F_SETFL, fcntl(inWrite.fd, F_GETFL) | O_NONBLOCK);
  std::size_t written = 0;
  if (keys.empty()) inWrite.close();

  char buffer[65536];
  // Ends when both outputs are closed, even if keys are still unwritten; those are dropped by the
  // close after the loop.
  while (outRead.open() || errRead.open()) {
    // The cast cuts off fractions, so 0.9 ms left counts as 0 and ends the run as timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timedOut = true;
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    Fd* owners[3];
    // Closed pipes are left out, so fds is packed and owners[i] tells which pipe fds[i] belongs
    // to.
    const auto watch = [&](Fd& f, short events) {
      if (!f.open()) return;
      fds[n] = pollfd{f.fd, events, 0};
      owners[n++] = &f;
    };
    watch(outRead, POLLIN);
    watch(errRead, POLLIN);
    watch(inWrite, POLLOUT);
    // Capping the wait at 1000 ms keeps the value within int for long timeouts; the loop then
    // works out the time left anew.
    const int ready = poll(fds, n, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
    if (ready <= 0) continue;

    for (nfds_t i = 0; i < n; ++i) {
      // Looks at the whole of revents and not just POLLIN, because a closed pipe may report
      // POLLHUP alone; the read then returns 0 and closes our end.
      if (fds[i].revents == 0) continue;
      Fd& f = *owners[i];
      if (&f == &inWrite) {
        const ssize_t w = ::write(f.fd, keys.data() + written, keys.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // EPIPE: the program stopped reading; the keys it did not take are dropped.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == keys.size()) f.close();
        continue;
      }
      const ssize_t r = ::read(f.fd, buffer, sizeof buffer);
      if (r > 0) {
        if (&f == &outRead) {
          result.out.insert(result.out.end(), buffer, buffer + r);
        } else {
          result.err.append(buffer, static_cast<std::size_t>(r));
        }
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        f.close();
      }
    }
  }
  inWrite.close();

  // Output closed; the program may still be finishing. Wait for it until the deadline.
  int status = 0;
  while (!result.timedOut) {
    const pid_t w = waitpid(pid_, &status, WNOHANG);
    if (w == pid_) break;
    if (w < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    if (Clock::now() >= deadline) {
      result.timedOut = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (result.timedOut) {
    // The kill may come just after the program ended by itself. The status is then its real one,
    // so timedOut can stand beside a normal exitStatus.
    kill(-pid_, SIGKILL);  // the whole group, in case it started children of its own
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  finished_ = true;

  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.termSignal = WTERMSIG(status);
  }
  // In a sanitized build a report fails whichever test ran the program.
  if (result.err.find("Sanitizer") != std::string::npos || result.err.find("runtime error:") != std::string::npos) {
    // ADD_FAILURE marks the current test as failed but does not stop it, so the result is still
    // returned.
    ADD_FAILURE() << "sanitizer report from " << exe_ << ":\n" << result.err;
  }
  return result;
}

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const Bytes& keys,
                     const std::string& workDir,
                     const std::vector<std::pair<std::string, std::string>>& env, int timeoutSeconds) {
  return RunningProgram(exe, args, keys, workDir, env, timeoutSeconds).finish();
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zobrix-test-XXXXXX";
  // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() { remove(); }

// The source's path is cleared explicitly, since a moved-from string has no promised content and
// its destructor would remove whatever folder it still named.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

std::string TempDir::write(const std::string& name, const Bytes& bytes) const {
  const std::string p = file(name);
  writeFile(p, bytes);
  return p;
}

Bytes TempDir::read(const std::string& name) const { return readFile(file(name)); }

std::optional<RunResult> runBoundByModes(const std::string& exe, const std::vector<std::string>& args,
                                         const std::string& workDir,
                                         const std::vector<std::pair<std::string, std::string>>& env) {
  // Root passes over file modes, so a test of an unreadable file would prove nothing; other users
  // are run directly.
  if (geteuid() != 0) return runProgram(exe, args, {}, workDir, env);
  const std::string setpriv = "/usr/bin/setpriv";
  if (access(setpriv.c_str(), X_OK) != 0) return std::nullopt;
  std::vector<std::string> command = {"--bounding-set=-dac_override,-dac_read_search,-fowner", "--", exe};
  command.insert(command.end(), args.begin(), args.end());
  return runProgram(setpriv, command, {}, workDir, env);
}

RunResult runZobrix(const std::vector<std::string>& args, const TempDir& dir,
                    const std::vector<std::pair<std::string, std::string>>& env, int timeoutSeconds) {
  return runProgram(zobrixExe(), args, {}, dir.path(), env, timeoutSeconds);
}

RunResult runZobrixShell(const std::string& command, const TempDir& dir) {
  return runProgram("/bin/bash", {"-c", command}, {}, dir.path(), {{"Z", zobrixExe()}});
}

void TempDir::touch(const std::string& name, std::int64_t secondsSince1970) const {
  // The first element is the access time, the second the modification time.
  const timespec times[2] = {{static_cast<time_t>(secondsSince1970), 0}, {static_cast<time_t>(secondsSince1970), 0}};
  if (utimensat(AT_FDCWD, file(name).c_str(), times, 0) != 0)
    throw std::runtime_error("cannot set the time of " + file(name) + ": " + std::strerror(errno));
}

bool TempDir::exists(const std::string& name) const {
  std::error_code ec;
  return std::filesystem::exists(file(name), ec);
}

std::vector<std::string> TempDir::entries(const std::string& sub) const {
  std::vector<std::string> names;
  // Throws when the folder does not exist. The iteration order is unspecified, hence the sort.
  for (const auto& e : std::filesystem::directory_iterator(sub.empty() ? path_ : file(sub))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void TempDir::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  // Errors are swallowed because this runs from the destructor and from the noexcept move
  // assignment.
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace zobrix::testing
