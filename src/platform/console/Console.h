#pragma once
// Where the keyboard comes from and the video buffer goes to. The terminal
// console speaks to a real terminal; the scripted console serves tests.
#include <cstdint>

#include "platform/console/Video.h"

// A BIOS keyboard word: scan code in the high byte, character in the low byte
// (character 0 for extended keys).
using BiosKey = std::uint16_t;
constexpr BiosKey ExtendedKey(std::uint8_t scan) { return static_cast<BiosKey>(scan << 8); }
constexpr BiosKey CharKey(std::uint8_t ch, std::uint8_t scan = 0) { return static_cast<BiosKey>((scan << 8) | ch); }

class Console {
 public:
  virtual ~Console() = default;
  // Shows the video buffer (rows 1-25) and the cursor.
  virtual void Present(const VideoMemory& video) = 0;
  // True when a key can be read without waiting. An idle program sleeps here:
  // when no key waits and nothing new was presented since the last check,
  // the implementation waits until a key, a resize or the next change the
  // screen can show (the clock's minute) before it answers. After a present
  // that showed something new it answers at once, so drawing loops run at
  // full speed.
  virtual bool KeyWaiting() = 0;
  // The same, never waiting: for a loop that works between its checks
  // (drawing a file, retrying an open), whose passes may show nothing new.
  virtual bool KeyWaitingNow() = 0;
  // The next key; waits for one. A terminal console also ends the wait when
  // a termination becomes pending (a signal, its terminal gone) and answers
  // Escape then.
  virtual BiosKey ReadKey() = 0;
  // BIOS shift-state byte (bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt,
  // 4-7 the lock toggles).
  virtual std::uint8_t ShiftState() = 0;
  // Hand the terminal to a child program, and take it back afterwards.
  virtual void Suspend() {}
  virtual void Resume() {}
  // True when this console is a real terminal that a child program can be
  // given (a scripted console has none).
  virtual bool HasTerminal() const { return false; }
  // After Suspend: the normal screen shows the rows of the video buffer above
  // the cursor, as a DOS child found its screen. Nothing without a terminal.
  virtual void ShowScreenForChild(const VideoMemory& /*video*/) {}
};

// The console the BIOS services use; tests install a ScriptedConsole. Before
// any is installed (or after SetConsole(nullptr)) a null console answers: it
// shows nothing, has no key waiting and reads Escape.
Console& ActiveConsole();
void SetConsole(Console* console);
// True while a console other than the null console is installed.
bool ConsoleInstalled();
