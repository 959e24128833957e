// The console a test installed: the test scripts its keys and reads its
// frames, so the machine neither opens nor restores anything of it.
#include "platform/console/ConsoleBackend.h"

namespace {

class Scripted final : public ConsoleBackend {
 public:
  Console* Open() override { return ConsoleInstalled() ? &ActiveConsole() : nullptr; }
  void Close() override {}
  void LeaveScreen(const std::uint8_t* /*cells*/, int /*rows*/) override {}
  void Wake() override {}  // its waits end when its script does
};

}  // namespace

ConsoleBackend& ScriptedBackend() {
  static Scripted backend;
  return backend;
}
