#include "platform/console/Console.h"

namespace {

// What the BIOS services talk to before any console is installed: it shows
// nothing and has no keys. A read answers Escape, the key that ends every
// loop of the program, so nothing waits forever on a keyboard that is not
// there.
class NullConsole final : public Console {
 public:
  void Present(const VideoMemory&) override {}
  bool KeyWaiting() override { return false; }
  bool KeyWaitingNow() override { return false; }
  BiosKey ReadKey() override { return CharKey(27, 0x01); }
  std::uint8_t ShiftState() override { return 0; }
};

NullConsole nullConsole;
Console* active = nullptr;

}  // namespace

Console& ActiveConsole() { return active != nullptr ? *active : nullConsole; }

void SetConsole(Console* console) { active = console; }

bool ConsoleInstalled() { return active != nullptr; }
