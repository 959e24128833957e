#include "platform/console/Keyboard.h"

#include "platform/Platform.h"
#include "platform/console/Console.h"

namespace {

// The scan code owed after an extended key returned 0, and the console it
// came from (a test that installs a new console starts clean).
struct PendingScan {
  Console* From = nullptr;
  int Scan = -1;
};
PendingScan pending;

bool HavePending(Console& console) {
  if (pending.Scan >= 0 && pending.From != &console) pending.Scan = -1;
  return pending.Scan >= 0;
}

}  // namespace

bool KeyPressed() {
  Console& console = ActiveConsole();
  if (HavePending(console) || PendingTermination()) return true;
  console.Present(Video());
  return console.KeyWaiting();
}

bool KeyPressedNow() {
  Console& console = ActiveConsole();
  if (HavePending(console) || PendingTermination()) return true;
  console.Present(Video());
  return console.KeyWaitingNow();
}

std::uint8_t ReadKey() {
  Console& console = ActiveConsole();
  if (HavePending(console)) {
    const auto scan = static_cast<std::uint8_t>(pending.Scan);
    pending.Scan = -1;
    return scan;
  }
  console.Present(Video());
  // The program is to end: every dialog and editor gets Escape and closes,
  // also when the termination comes while the console waits for the key.
  if (PendingTermination()) return Char::Escape;
  const BiosKey key = console.ReadKey();
  if (PendingTermination()) return Char::Escape;
  const auto ch = static_cast<std::uint8_t>(key & 0xFF);
  if (ch == 0) {
    pending.From = &console;
    pending.Scan = key >> 8;
  }
  return ch;
}

std::uint8_t ShiftFlags() { return ActiveConsole().ShiftState(); }
