#pragma once
// Where the console of a run comes from. Each backend makes its console in
// a file of its own (TerminalBackend.cpp for a terminal, ScriptedBackend.cpp
// for the console a test installed); the start and end of the machine
// (Platform.cpp) ask only this, so that another host's console is another
// backend file, not a change to them.
#include <cstdint>
#include <string>

#include "platform/console/Console.h"

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Why the console cannot draw the screen (a terminal without cursor
  // addressing or colours), asked before Open touches anything; empty when
  // it can.
  virtual std::string Unfit() const { return {}; }
  // The backend's console, ready for use; null when it has none to give
  // (no terminal, no console installed). The console lives for the whole run.
  virtual Console* Open() = 0;
  // Gives back what Open took (the terminal as it was found). Safe to call
  // more than once, and from a signal handler's path.
  virtual void Close() = 0;
  // After Close: rows of cells written to the normal screen (the exit
  // image), the cursor left below them.
  virtual void LeaveScreen(const std::uint8_t* cells, int rows) = 0;
  // Ends the console's wait for keys at once, so that the main loop gets
  // to look at a signal; safe in a signal handler.
  virtual void Wake() = 0;
};

// The terminal the program runs on: raw mode, the alternate screen.
ConsoleBackend& TerminalBackend();
// The console a test installed (SetConsole) before the machine starts: kept
// as it is, and left to the test to remove.
ConsoleBackend& ScriptedBackend();
