/*
 * Runs a program on a pseudo-terminal through two forks: forkpty makes a small shell process that
 * leads the session, and that shell forks the program as the foreground job. One pipe brings the
 * program's pid to the test, another its raw wait status. The test types into and reads from the
 * master side, and what is read gathers in output_, which the waiting methods search or extend.
 * The end is noticed by reaping the shell, in wait() or readToEnd(), and recorded by noteEnd().
 * Methods that wait for a state keep reading meanwhile, so that a full terminal does not block the
 * program.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/process_runner.h"

namespace zobrix::testing {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void runShell(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& workDir, const std::vector<std::pair<std::string, std::string>>& env,
                           int pidPipe, int statusPipe) {
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    // tcsetpgrp from a background group raises SIGTTOU, which would stop the job before it reaches
    // the foreground. Ignoring the signal lets the call through.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    close(pidPipe);
    close(statusPipe);
    resetSignals();
    // The pid is reported whether or not this works, so a bad folder shows up as exit status 126,
    // and a failed exec as 127, not as an exception from the constructor.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : env) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // execv passes on the current environment, which the loop above has just changed.
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  setpgid(job, job);  // either side may get there first
  if (write(pidPipe, &job, sizeof job) != sizeof job) _exit(125);
  close(pidPipe);
  // Like a shell, wait for the job to end (not merely stop), and hand its
  // status on as the shell's own; the whole of it goes to the test too.
  int status = 0;
  while (waitpid(job, &status, 0) < 0) {
  }
  if (write(statusPipe, &status, sizeof status) != sizeof status) _exit(125);
  // SIGTERM, 15, gives 143, the same as a program that exits with 143. The raw status sent above
  // is what tells the two apart.
  if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
  _exit(WEXITSTATUS(status));
}

}  // namespace

PtySession::PtySession(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
                       const std::vector<std::pair<std::string, std::string>>& env) {
  int pids[2];
  int statuses[2];
  if (pipe(pids) != 0) throw std::runtime_error("pipe");
  if (pipe2(statuses, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  shell_ = forkpty(&master_, nullptr, nullptr, &size);
  if (shell_ < 0) throw std::runtime_error("forkpty");
  if (shell_ == 0) {
    close(pids[0]);
    close(statuses[0]);
    runShell(exe, args, workDir, env, pids[1], statuses[1]);
  }
  // With the write ends closed here, the read below gets end of file instead of hanging if the
  // shell dies before it reports.
  close(pids[1]);
  close(statuses[1]);
  statusPipe_ = statuses[0];
  // The pid may arrive before the job's execv, so it does not show that the program is running
  // yet.
  if (read(pids[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
  close(pids[0]);
  if (program_ < 0) throw std::runtime_error("the program did not start");
}

PtySession::~PtySession() {
  if (!ended_) {
    // The program goes first, as killing the shell does not by itself kill its job. Only the shell
    // is this process's child and can be reaped here.
    kill(program_, SIGKILL);
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (statusPipe_ >= 0) close(statusPipe_);
}

void PtySession::type(const Bytes& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    // The rest of the keys is dropped without notice when the terminal takes no more.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// False covers a timeout, a failed poll, a closed terminal and the end of output alike; callers
// tell them apart by their own deadline or by reaping the shell.
bool PtySession::readOnce(std::chrono::milliseconds limit) {
  if (master_ < 0) return false;
  pollfd poller{master_, POLLIN, 0};
  if (poll(&poller, 1, static_cast<int>(limit.count())) <= 0) return false;
  std::uint8_t chunk[4096];
  ssize_t n = read(master_, chunk, sizeof chunk);
  if (n <= 0) return false;  // EIO once the program's side is closed
  output_.insert(output_.end(), chunk, chunk + n);
  return true;
}

bool PtySession::waitFor(std::string_view text, std::chrono::milliseconds limit, std::size_t from) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    // The whole output is searched in each round, because a match may be split over two reads,
    // such as "rea" and then "dy".
    std::string seen = bytesToString(output_);
    // Passing the size of output() from before a key as from keeps older text from matching.
    if (seen.size() >= from && seen.find(text, from) != std::string::npos) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Checked after the search, so a limit of zero still finds text that has already been read.
    if (left.count() <= 0) return false;
    if (!readOnce(left) && Clock::now() >= deadline) return false;
  }
}

void PtySession::readSome(std::size_t bytes, std::chrono::milliseconds limit) {
  std::size_t target = output_.size() + bytes;
  auto deadline = Clock::now() + limit;
  while (output_.size() < target && Clock::now() < deadline) {
    pollfd poller{master_, POLLIN, 0};
    if (poll(&poller, 1, 100) <= 0) continue;
    // Asks for no more than is still missing: for 5000 bytes that is at most 4096, then at least
    // the 904 left. What lies beyond stays in the terminal.
    std::vector<std::uint8_t> chunk(std::min<std::size_t>(target - output_.size(), 4096));
    ssize_t n = read(master_, chunk.data(), chunk.size());
    if (n <= 0) return;
    output_.insert(output_.end(), chunk.begin(), chunk.begin() + n);
  }
}

void PtySession::readToEnd(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd poller{master_, POLLIN, 0};
    int ready = poll(&poller, 1, static_cast<int>(std::min<long>(left.count(), 200)));
    if (ready < 0) return;
    // After up to 200 ms of silence, checks whether the shell has ended, since another process may
    // hold the terminal open and keep the read from failing.
    if (ready == 0) {
      int status = 0;
      if (!ended_ && waitpid(shell_, &status, WNOHANG) == shell_) noteEnd(status);
      if (ended_) return;
      continue;
    }
    std::uint8_t chunk[4096];
    ssize_t n = read(master_, chunk, sizeof chunk);
    // The terminal has closed, but the shell is not reaped on this path; wait() is still needed
    // for the status.
    if (n <= 0) return;
    output_.insert(output_.end(), chunk, chunk + n);
  }
}

void PtySession::noteEnd(int shellStatus) {
  ended_ = true;
  status_ = WIFEXITED(shellStatus) ? WEXITSTATUS(shellStatus) : 128 + WTERMSIG(shellStatus);
  int jobStatus = 0;
  // Does not block: the shell writes before it exits, and this runs once it has been reaped, so
  // the pipe holds the status or is at end of file.
  if (read(statusPipe_, &jobStatus, sizeof jobStatus) == sizeof jobStatus && WIFSIGNALED(jobStatus))
    termSignal_ = WTERMSIG(jobStatus);
}

termios PtySession::settings() const {
  // On Linux, asking the master returns the settings of the program's side.
  termios settings{};
  tcgetattr(master_, &settings);
  return settings;
}

// Reaches the program alone, unlike a typed Ctrl-C, which the terminal sends to the whole
// foreground group.
void PtySession::signal(int number) { kill(program_, number); }

int PtySession::wait(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!ended_ && Clock::now() < deadline) {
    int status = 0;
    if (waitpid(shell_, &status, WNOHANG) == shell_) {
      noteEnd(status);
      break;
    }
    // A program blocked on writing its last output would not end.
    readOnce(std::chrono::milliseconds(20));  // keep the terminal drained
  }
  if (ended_) readOnce(std::chrono::milliseconds(50));
  // -1 means the time ran out with the program still running.
  return ended_ ? status_ : -1;
}

bool PtySession::waitStopped(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    // The shell does not reap stops, so look at the job's state in /proc.
    std::string path = "/proc/" + std::to_string(program_) + "/stat";
    if (FILE* stat = fopen(path.c_str(), "r")) {
      char state = '?';
      // For "1234 (name) T" this skips the pid and the name and takes T. %*s stops at a space, so
      // the program's name must not contain one.
      int scanned = fscanf(stat, "%*d %*s %c", &state);
      fclose(stat);
      if (scanned == 1 && (state == 'T' || state == 't')) return true;
    }
    readOnce(std::chrono::milliseconds(20));
  }
  return false;
}

bool PtySession::waitInKeyWait(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  const std::string path = "/proc/" + std::to_string(program_) + "/syscall";
  while (Clock::now() < deadline) {
    // The first field is the number of the system call it is blocked in,
    // then its arguments; ppoll's third is the time limit, none for the
    // wait for a key (the short wait for the rest of a key's sequence has one).
    if (FILE* syscall = fopen(path.c_str(), "r")) {
      long number = -1;
      unsigned long fds = 0;
      unsigned long count = 0;
      // Preset to 1 so that a failed scan cannot pass for a null time limit. It hides the
      // parameter of the same name, which has already gone into deadline.
      unsigned long limit = 1;
      // A process that is not blocked shows "running", which scans as 0 fields and is tried again.
      int scanned = fscanf(syscall, "%ld %lx %lx %lx", &number, &fds, &count, &limit);
      fclose(syscall);
      if (scanned == 4 && number == SYS_ppoll && limit == 0) return true;
    }
    readOnce(std::chrono::milliseconds(5));
  }
  return false;
}

void PtySession::closeTerminal() {
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the descriptor again and makes readOnce() return at once.
  master_ = -1;
}

bool sameSettings(const termios& a, const termios& b) {
  // Compared field by field, with the line speeds left out.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios freshTerminalSettings() {
  int master = -1;
  int slave = -1;
  termios settings{};
  // If no terminal can be opened, the settings returned are all zero.
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &settings);
    close(master);
    close(slave);
  }
  return settings;
}

bool inKeyMode(const termios& settings) {
  // ICANON and ECHO must both be off; one of them left on already fails the test.
  return (settings.c_lflag & (ICANON | ECHO)) == 0 && (settings.c_lflag & ISIG) != 0 &&
         (settings.c_iflag & ICRNL) == 0;
}

}  // namespace zobrix::testing
