#pragma once
// The modes we put a terminal in, each held for as long as its object lives:
// raw input, the screen modes, the kitty keyboard flags. Construct them in
// that order and they end in the reverse one. The destructors use only
// write() and tcsetattr(), so a signal handler may end them.
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

// Writes every byte, waiting while the terminal is busy; stops at an error.
void WriteToTerminal(int fd, const char* data, std::size_t size);
void WriteToTerminal(int fd, const char* text);

// No echo, no line editing, no signals or flow control from keys, reads that
// never block. Restores the termios it is given: the terminal as it was found,
// which a child program may have changed since.
class RawMode {
 public:
  RawMode(int fd, const termios& restore);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  termios restore_;
};

// How sequences only xterm knows reach the terminal that would act on them:
// not at all (another terminal would complain of them), directly, or
// wrapped for the multiplexer in between to hand to the terminal outside.
enum class XtermReach { None, Direct, TmuxPassThrough, ScreenPassThrough };
// `sequence` as it must be written for that reach; empty for None.
std::string ForXterm(XtermReach reach, std::string_view sequence);

// The alternate screen, autowrap off, the cursor hidden until it is placed,
// and on xterm the meta and Alt keys sending ESC. Afterwards: attributes
// reset, cursor shown, autowrap on, the meta and Alt settings as they were,
// the normal screen as it was.
class ScreenModes {
 public:
  ScreenModes(int fd, XtermReach reach);
  ~ScreenModes();
  ScreenModes(const ScreenModes&) = delete;
  ScreenModes& operator=(const ScreenModes&) = delete;

 private:
  int fd_;
  // Made up front and held in place: the destructor may run in a signal
  // handler, which must neither allocate nor free.
  char leave_[128] = {};
  std::size_t leaveSize_ = 0;
};

// Kitty keyboard flags pushed onto the terminal's stack, popped afterwards.
class KittyKeyboard {
 public:
  explicit KittyKeyboard(int fd);
  ~KittyKeyboard();
  KittyKeyboard(const KittyKeyboard&) = delete;
  KittyKeyboard& operator=(const KittyKeyboard&) = delete;

 private:
  int fd_;
};
