#include "platform/console/TerminalModes.h"

// ---- host terminal: termios, write, poll ----------------------------------
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char* EnterScreen = "\x1b[?1049h\x1b[?7l\x1b[?25l";
// The meta and Alt keys send ESC before the key (xterm's metaSendsEscape and
// altSendsEscape, 1036 and 1039): a default xterm sends Alt-C as the 8-bit
// character E3h otherwise, and Alt-C, Alt-J and Alt-X would do nothing. The
// terminal's own settings are saved first (XTSAVE) and restored afterwards
// (XTRESTORE).
constexpr const char* EnterMeta = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr const char* LeaveMeta = "\x1b[?1036;1039r";
// The scroll region is reset too: a signal may end us between setting it
// and resetting it.
constexpr const char* LeaveScreen = "\x1b[r\x1b[0m\x1b[?25h\x1b[?7h";
constexpr const char* LeaveAlternate = "\x1b[?1049l";
// Disambiguate, report event types, alternate keys, report all keys
// (modifier presses included), associated text.
constexpr const char* KittyPush = "\x1b[>31u";
constexpr const char* KittyPop = "\x1b[<u";

}  // namespace

void WriteToTerminal(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void WriteToTerminal(int fd, const char* text) { WriteToTerminal(fd, text, std::strlen(text)); }

RawMode::RawMode(int fd, const termios& restore) : fd_(fd), restore_(restore) {
  termios raw = restore;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd_, TCSADRAIN, &raw);
}

RawMode::~RawMode() { ::tcsetattr(fd_, TCSADRAIN, &restore_); }

std::string ForXterm(XtermReach reach, std::string_view sequence) {
  switch (reach) {
    case XtermReach::None: return {};
    case XtermReach::Direct: return std::string(sequence);
    case XtermReach::TmuxPassThrough: {
      // tmux hands on what follows "tmux;" with each ESC doubled.
      std::string out = "\x1bPtmux;";
      for (char c : sequence) {
        if (c == '\x1b') out.push_back(c);
        out.push_back(c);
      }
      return out + "\x1b\\";
    }
    case XtermReach::ScreenPassThrough: return "\x1bP" + std::string(sequence) + "\x1b\\";
  }
  return {};
}

ScreenModes::ScreenModes(int fd, XtermReach reach) : fd_(fd) {
  // The meta modes go outside the alternate screen: tmux drops what is
  // to pass through from a pane that is in it.
  const std::string leave = LeaveScreen + (LeaveAlternate + ForXterm(reach, LeaveMeta));
  leaveSize_ = std::min(leave.size(), sizeof leave_);
  std::memcpy(leave_, leave.data(), leaveSize_);
  WriteToTerminal(fd_, (ForXterm(reach, EnterMeta) + EnterScreen).c_str());
}

ScreenModes::~ScreenModes() { WriteToTerminal(fd_, leave_, leaveSize_); }

KittyKeyboard::KittyKeyboard(int fd) : fd_(fd) { WriteToTerminal(fd_, KittyPush); }

KittyKeyboard::~KittyKeyboard() { WriteToTerminal(fd_, KittyPop); }
