#pragma once
// A pseudo-terminal for the console's tests: the test holds the terminal's
// side, types what a terminal sends and reads what reaches it.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

class PtyTerminal {
 public:
  explicit PtyTerminal(int columns = 80, int rows = 25) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &ws) == 0;
    if (ok_) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyTerminal() {
    if (ok_) {
      if (master_ >= 0) close(master_);
      close(slave_);
    }
  }
  bool Ok() const { return ok_; }
  int Slave() const { return slave_; }
  // The terminal's window closes: its side of the pair goes away.
  void CloseMaster() {
    close(master_);
    master_ = -1;
  }
  // Types bytes, however many: while the terminal's input is full (the
  // console reads it in raw mode), the rest waits, within a bound.
  void Type(const std::string& bytes) const {
    std::size_t done = 0;
    for (int waits = 0; done < bytes.size() && waits < 5000;) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      else if (++waits) usleep(1000);
    }
    ASSERT_EQ(done, bytes.size());
  }
  // Waits (bounded) until the terminal is in raw mode: from then on what is
  // typed is held however much of it comes, where a terminal still in line
  // mode keeps at most a line's buffer of it.
  bool WaitForRawMode() const {
    for (int i = 0; i < 2000; ++i) {
      termios now{};
      if (tcgetattr(slave_, &now) == 0 && (now.c_lflag & ICANON) == 0) return true;
      usleep(1000);
    }
    return false;
  }
  void Resize(int columns, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    raise(SIGWINCH);  // the test is not the terminal's foreground process
  }
  // Bytes typed that nobody has read: what a shell would get next.
  int Unread() const {
    int n = 0;
    ioctl(slave_, FIONREAD, &n);
    return n;
  }
  // Everything the console wrote so far.
  std::string Output() {
    char buffer[8192];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    std::string out;
    out.swap(output_);
    return out;
  }

 private:
  bool ok_ = false;
  int master_ = -1, slave_ = -1;
  std::string output_;
};
