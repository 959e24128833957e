/*
 * Runs a program as a child process, on a pseudo-terminal or with its output discarded, and turns
 * the kernel's accounting into ProcessFigures. Start forks and notes the time, ReadSome takes in
 * and counts output, and Finish reads to the end before reaping through Reap, which RunPlain
 * shares. pid_ stays above 0 from a successful Start until Finish sets it to -1; the destructor
 * kills and reaps a child still held then.
 */
#include "support/PtyProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

ProcessFigures Reap(pid_t pid, double started, std::size_t output) {
  ProcessFigures f;
  rusage usage{};
  int status = 0;
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
  f.WallSeconds = MonotonicSeconds() - started;
  f.UserSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  f.SysSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  f.PeakKilobytes = usage.ru_maxrss;
  f.Status = status;
  f.OutputBytes = output;
  return f;
}

// In a child: becomes argv, or ends with status 127.
[[noreturn]] void ExecOrExit(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // execv returns only on failure. _exit leaves out the exit handlers and the stdio buffers copied
  // from the parent, which exit would run and flush a second time.
  _exit(127);
}

}  // namespace

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count takes the mean of the middle two: 10, 1, 3, 2 sorts to 1, 2, 3, 10 and gives
  // 2.5.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0) {
    // Killed first, since Finish reads until the program ends by itself.
    kill(pid_, SIGKILL);
    Finish();
  }
  if (master_ >= 0) close(master_);
}

bool PtyProcess::Start(const std::string& binary, const std::string& directory, const std::string& typed) {
  return Start(std::vector<std::string>{binary}, directory, typed);
}

bool PtyProcess::Start(const std::vector<std::string>& argv, const std::string& directory, const std::string& typed) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  started_ = MonotonicSeconds();
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    ExecOrExit(argv);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  Type(typed);
  return true;
}

void PtyProcess::Type(const std::string& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR && errno != EAGAIN) return;
  }
}

// False once the program's side of the terminal is closed.
bool PtyProcess::ReadSome(int waitMs) {
  pollfd p{master_, POLLIN, 0};
  // A timeout counts as still open, so callers must look at output_ to learn whether anything
  // came.
  if (poll(&p, 1, waitMs) <= 0) return true;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) output_ += static_cast<std::size_t>(n);
  if (n > 0 && keep_) kept_.append(buffer, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

double PtyProcess::DrainUntilQuiet(int quietMs, int boundMs) {
  const double end = MonotonicSeconds() + boundMs / 1000.0;
  double lastOutput = MonotonicSeconds();
  std::size_t seen = output_;
  while (MonotonicSeconds() < end && MonotonicSeconds() - lastOutput < quietMs / 1000.0) {
    if (!ReadSome(10)) break;
    if (output_ != seen) {
      seen = output_;
      lastOutput = MonotonicSeconds();
    }
  }
  // The time of the last output, not of the return: the quiet wait itself is left out.
  return lastOutput;
}

bool PtyProcess::Ended() const {
  siginfo_t info{};
  // WNOWAIT leaves the child to be reaped, so that wait4 in Reap still gets its status and usage.
  // With WNOHANG a running child also gives 0, but leaves si_pid at 0.
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

ProcessFigures PtyProcess::Finish() {
  // Until the terminal is closed (EIO) or the program is gone; what it wrote
  // last is read before it is reaped.
  while (ReadSome(20) && !Ended()) {}
  // Starting one above output_ makes the first pass certain; the loop then goes on as long as a
  // pass brought new bytes.
  for (std::size_t before = output_ + 1; before != output_;) {
    before = output_;
    if (!ReadSome(0)) break;
  }
  const ProcessFigures f = Reap(pid_, started_, output_);
  pid_ = -1;
  return f;
}

ProcessFigures RunPlain(const std::vector<std::string>& argv) {
  const double started = MonotonicSeconds();
  const pid_t pid = fork();
  // The default Status of -1 does not pass WIFEXITED, so a failed fork counts as a failed run.
  if (pid < 0) return {};
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    ExecOrExit(argv);
  }
  return Reap(pid, started, 0);
}
