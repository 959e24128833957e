#pragma once
// The console on a real terminal: raw mode on /dev/tty, our own ANSI writer
// that sends only changed cells, and our own key decoder that turns terminal
// input into BIOS key words.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console/Console.h"
#include "platform/console/TerminalModes.h"

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  // Opens /dev/tty, enters raw mode and the alternate screen. False when there
  // is no terminal; the console then must not be used.
  bool Open();
  // The same on a terminal already open (a pseudo-terminal in tests and
  // benchmarks); the console works on its own duplicate of the descriptor.
  bool OpenTerminal(int fd);
  // Leaves the alternate screen and restores the terminal as it was found.
  // Safe to call more than once, and from a signal handler's path.
  void Close();
  ~TerminalConsole() override;

  void Present(const VideoMemory& video) override;
  bool KeyWaiting() override;
  bool KeyWaitingNow() override;
  BiosKey ReadKey() override;
  std::uint8_t ShiftState() override;
  void Suspend() override;
  void Resume() override;
  bool HasTerminal() const override;
  void ShowScreenForChild(const VideoMemory& video) override;

  // Writes rows of cells to the normal screen after Close (the exit image),
  // leaving the cursor below them.
  void PrintCells(const std::uint8_t* cells, int rows);

  // Where the shift state comes from, best first.
  enum class ShiftSource { LinuxConsole, KittyProtocol, None };
  ShiftSource Source() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Why the terminal we run on (TERM, /dev/tty) cannot show the program's
// screen; empty when it can, and when there is no terminal at all.
std::string UnfitTerminal();

// Where the modes only xterm has may go, from what the terminal said of
// itself: its XTVERSION answer (empty when none came), the type of its
// secondary device attributes (-1 when none came), TERM, and whether the
// environment says we run inside tmux or GNU screen.
XtermReach XtermReachFor(std::string_view term, std::string_view version, int secondaryType, bool inTmux,
                         bool inScreen);

// Ends the terminal console's wait for keys at once; safe in a signal
// handler, which calls it so that the main loop gets to look at the signal.
void WakeTerminalWait();
