#pragma once
// zirk run on a pseudo-terminal of its own, the test holding the terminal's
// side: what it types reaches zirk as a terminal's bytes, what zirk draws is
// read back.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

// The answer to the device attributes query, so the start does not wait.
inline constexpr const char* AttributesAnswer = "\x1b[?62;22c";

// zirk on a pseudo-terminal of its own (80x25), started as a closed window's
// shell would leave it: the session leader, with the terminal as its
// controlling terminal. Standard error goes to a file. The terminal answers
// the start's queries with `answers` at once (nullptr: not at all).
class PtyZirk {
  using Clock = std::chrono::steady_clock;

 public:
  PtyZirk(const std::string& binary, const std::string& directory, const std::string& errorFile, bool hangUpBlocked,
          const char* answers = AttributesAnswer) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (error < 0 || dup2(error, 2) < 0 || chdir(directory.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("ZIRK_ESC_TIMEOUT_MS", "40", 1);
      for (const char* name : {"COLORTERM", "BBSDIR", "COMSPEC"}) unsetenv(name);
      if (hangUpBlocked) {
        // The kernel's SIGHUP never arrives: the dead terminal alone must
        // end the run.
        sigset_t hup;
        sigemptyset(&hup);
        sigaddset(&hup, SIGHUP);
        sigprocmask(SIG_BLOCK, &hup, nullptr);
      }
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (answers != nullptr) Type(answers);
  }
  ~PtyZirk() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseTerminal();
  }
  PtyZirk(const PtyZirk&) = delete;
  PtyZirk& operator=(const PtyZirk&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Types bytes, then reads what zirk draws until it has been quiet a while.
  bool Type(const std::string& bytes) {
    const bool sent = Send(bytes);
    ReadUntilQuiet(150);
    return sent;
  }
  // Types bytes and goes on at once; false when not all of them went in
  // (the terminal failed, or zirk read nothing for 10 s). While zirk's
  // input is full, what it draws is read, so that it is never held up
  // writing.
  bool Send(const std::string& bytes) {
    auto until = Clock::now() + std::chrono::seconds(10);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        until = Clock::now() + std::chrono::seconds(10);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        return false;
      } else if (Clock::now() >= until) {
        return false;
      } else {
        ReadSome(1);
      }
    }
    return true;
  }
  // Waits (bounded) until zirk has its terminal in raw mode. Until then the
  // terminal is in line mode, whose buffer keeps no more than 4095 bytes
  // typed without a line end: the kernel drops the rest.
  bool WaitForRawMode() {
    const auto until = Clock::now() + std::chrono::seconds(10);
    termios now{};
    while (tcgetattr(master_, &now) == 0 && (now.c_lflag & ICANON) != 0 && Clock::now() < until) ReadSome(1);
    return (now.c_lflag & ICANON) == 0;
  }
  // What zirk drew since the last Forget.
  const std::string& Output() const { return output_; }

  // True once text was drawn since the last Forget (bounded).
  bool WaitForOutput(const std::string& text, int milliseconds = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (output_.find(text) == std::string::npos && Clock::now() < until) ReadSome(50);
    return output_.find(text) != std::string::npos;
  }
  void Forget() { output_.clear(); }

  // The window closes: the master side goes away.
  void CloseTerminal() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // Waits up to seconds for zirk to end (a hang guard, then it is killed):
  // true when it ended by itself; status and the CPU time it used are kept.
  bool Ended(int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    rusage usage{};
    for (;;) {
      if (master_ >= 0) ReadSome(0);
      const pid_t done = wait4(pid_, &status_, WNOHANG, &usage);
      if (done == pid_) break;
      if (Clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    cpuSeconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return true;
  }
  int Status() const { return status_; }
  double CpuSeconds() const { return cpuSeconds_; }

 private:
  void ReadSome(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
  }
  void ReadUntilQuiet(int quietMs) {
    const auto until = Clock::now() + std::chrono::seconds(5);
    std::size_t seen = output_.size() + 1;
    while (seen != output_.size() && Clock::now() < until) {
      seen = output_.size();
      ReadSome(quietMs);
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  int status_ = 0;
  double cpuSeconds_ = 0;
};
