#pragma once
// Drives a program in a private tmux server as a person would: an 80x25
// pane, keys typed with send-keys, the screen read with capture-pane.
#include <functional>
#include <string>
#include <vector>

#include "core/AreaFileRecord.h"

// ShellQuote: the platform's, which quotes a word for the POSIX shell. A
// second definition here clashed with it wherever the linker took both.
#include "platform/dos/ChildProcess.h"

class TmuxSession {
 public:
  // Starts an interactive POSIX shell in a new 80x25 pane, in directory.
  explicit TmuxSession(const std::string& directory, const std::string& environment = "");
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool Started() const { return started_; }
  // send-keys with tmux key names ("F10", "Escape", "Down", "M-x", "C-F3"...).
  void Keys(const std::vector<std::string>& keys);
  // Types literal text.
  void Type(const std::string& text);
  // The 25 rows of the pane as text (UTF-8).
  std::vector<std::string> Screen();
  // The pane with escape sequences for colours (capture-pane -e).
  std::string ScreenWithColours();
  // Waits (bounded) until the screen satisfies the test; false on timeout.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& test, int milliseconds = 10000);
  bool WaitForText(const std::string& text, int milliseconds = 10000);
  // 1-based row of the terminal cursor.
  int CursorRow();
  // Row y (1-based) of the pane with its colour escapes.
  std::string ColouredRow(int y);

 private:
  std::string Tmux(const std::string& args);
  std::string socket_;
  bool started_ = false;
};

// Makes the demo installation in directory (zirk-demo with the zirk under
// test); returns the directory the demo starts in, empty on failure.
std::string MakeDemoInstallation(const std::string& directory);
// Types, at the pane's shell, the command that starts the demo's zirk in
// start and prints "EXIT:<code>" when it ends.
// The shell command that starts the demo's zirk (with arguments, if any) in
// start, then prints its exit status as EXIT:<status>.
std::string DemoZirkCommand(const std::string& directory, const std::string& start, const std::string& arguments = "");
void StartDemoZirk(TmuxSession& pane, const std::string& directory, const std::string& start);

// What the tests look for on the screen and in the files.
bool Contains(const std::string& text, const std::string& part);
// The list panel's row (11 to 25) that shows text, or 0.
int RowOf(TmuxSession& pane, const std::string& text);
// Moves the highlight to the list row that shows text; false when none does.
bool Highlight(TmuxSession& pane, const std::string& text);
// The records of an area database's bytes, whole ones only.
std::vector<AreaFileRecord> Records(const std::string& bytes);

// Runs a command through the shell and returns its standard output.
std::string RunCommand(const std::string& command, int* status = nullptr);

// The programs of the list that are not on PATH, separated by blanks; empty
// when every one is there.
std::string MissingPrograms(const std::vector<std::string>& programs);
// Whether the tests run under CI (CI set, as .ci/run is run there): the test
// command installed every program the tests need, so one missing is a fault.
bool RunningInCi();
// At the start of a test that needs programs: a missing one fails the test
// under CI, with its name, and skips it elsewhere, with the reason.
#define ZIRK_NEEDS_PROGRAMS(...)                                                                       \
  if (const std::string zirkMissing = MissingPrograms({__VA_ARGS__}); !zirkMissing.empty()) {          \
    if (RunningInCi()) FAIL() << "not installed: " << zirkMissing << " (scripts/deps.sh installs it)"; \
    GTEST_SKIP() << "not installed: " << zirkMissing;                                                  \
  }
