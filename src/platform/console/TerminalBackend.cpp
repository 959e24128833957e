// The terminal console made for a run: one, never destroyed, so that a late
// signal still finds it to restore the terminal.
#include "platform/console/ConsoleBackend.h"
#include "platform/console/TerminalConsole.h"

namespace {

class Terminal final : public ConsoleBackend {
 public:
  std::string Unfit() const override { return UnfitTerminal(); }
  Console* Open() override {
    // Made without allocating again: the signal handlers reach it.
    if (terminal_ == nullptr) terminal_ = new TerminalConsole;
    return terminal_->Open() ? terminal_ : nullptr;
  }
  void Close() override {
    if (terminal_ != nullptr) terminal_->Close();
  }
  void LeaveScreen(const std::uint8_t* cells, int rows) override {
    if (terminal_ != nullptr) terminal_->PrintCells(cells, rows);
  }
  void Wake() override { WakeTerminalWait(); }

 private:
  TerminalConsole* terminal_ = nullptr;
};

}  // namespace

ConsoleBackend& TerminalBackend() {
  // Never destroyed either: a signal after the exit handlers may still close it.
  static Terminal* backend = new Terminal;
  return *backend;
}
