/*
 * Runs shell commands and captures what they print, and on that base drives an interactive shell
 * inside a tmux server of its own. Input goes out through send-keys followed by a short pause;
 * nothing reports when the program has handled it, so callers poll captured screens until the
 * expected text or state appears. The free functions at the end build on this to set up the demo,
 * start it and find rows in its list.
 */
#include "TmuxSession.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

// The status is the exit code, or -1 when the pipe can't be opened or the shell is killed by a
// signal. Reading goes on to end of file, so a command put in the background must redirect its
// output or the call waits for it.
std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

std::string MissingPrograms(const std::vector<std::string>& programs) {
  std::string missing;
  for (const std::string& program : programs) {
    int status = 0;
    RunCommand("command -v " + ShellQuote(program) + " >/dev/null 2>&1", &status);
    if (status != 0) missing += (missing.empty() ? "" : " ") + program;
  }
  return missing;
}

// A CI variable that is set but empty counts as not set.
bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

// The environment text goes in unquoted, so that env gets "-u BBSDIR" as two words.
TmuxSession::TmuxSession(const std::string& directory, const std::string& environment) {
  static int counter = 0;
  // The process id keeps test processes running side by side apart, the counter the sessions
  // within one process.
  socket_ = "zirk-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  // zirk draws in the locale's character set: UTF-8, whatever runs the tests.
  std::string shell = "cd " + ShellQuote(directory) + " && env " + environment +
                      " LC_ALL=C.UTF-8 PS1='$ ' TERM=xterm-256color ZIRK_ESC_TIMEOUT_MS=40 sh -i";
  int status = 0;
  // Without the status line all 25 rows belong to the pane. Tmux() drops errors and exit status,
  // hence the separate has-session query.
  Tmux("new-session -d -x 80 -y 25 " + ShellQuote(shell) + " \\; set-option -g status off");
  RunCommand("tmux -L " + socket_ + " has-session 2>/dev/null", &status);
  started_ = status == 0;
  if (started_) WaitForText("$");
}

TmuxSession::~TmuxSession() { RunCommand("tmux -L " + socket_ + " kill-server 2>/dev/null"); }

std::string TmuxSession::Tmux(const std::string& args) {
  return RunCommand("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
}

void TmuxSession::Keys(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    Tmux("send-keys " + ShellQuote(k));
    // Longer than the ESC timeout, so an Escape is never taken as Alt.
    std::this_thread::sleep_for(std::chrono::milliseconds(k == "Escape" ? 150 : 60));
  }
}

// With -l tmux takes the text literally: "Enter" arrives as five letters, not as the key.
void TmuxSession::Type(const std::string& text) {
  Tmux("send-keys -l " + ShellQuote(text));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

std::vector<std::string> TmuxSession::Screen() {
  std::vector<std::string> rows;
  std::istringstream in(Tmux("capture-pane -p"));
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  // Callers index rows directly, so even a failed capture must give 25, then empty.
  rows.resize(25);
  return rows;
}

std::string TmuxSession::ScreenWithColours() { return Tmux("capture-pane -p -e"); }

bool TmuxSession::WaitFor(const std::function<bool(const std::vector<std::string>&)>& test, int milliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) {
    if (test(Screen())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look catches a change made during the final sleep.
  return test(Screen());
}

// The text must stand within a single row; a wrapped one is not found.
bool TmuxSession::WaitForText(const std::string& text, int milliseconds) {
  return WaitFor(
      [&](const std::vector<std::string>& rows) {
        for (const auto& r : rows)
          if (r.find(text) != std::string::npos) return true;
        return false;
      },
      milliseconds);
}

// tmux counts rows from 0. A failed query gives 1, which is no list row.
int TmuxSession::CursorRow() { return std::atoi(Tmux("display-message -p '#{cursor_y}'").c_str()) + 1; }

std::string TmuxSession::ColouredRow(int y) {
  std::istringstream in(ScreenWithColours());
  std::string line;
  for (int i = 1; std::getline(in, line); ++i)
    if (i == y) return line;
  return "";
}

std::string MakeDemoInstallation(const std::string& directory) {
  int status = 0;
  std::string start = RunCommand(std::string(ZIRK_DEMO) + " " + ShellQuote(directory) + " " + ZIRK_BINARY, &status);
  if (status != 0) return "";
  while (!start.empty() && start.back() == '\n') start.pop_back();
  return start;
}

// The echoed command line shows EXIT:$?, so waiting for EXIT:0 matches only the printed result.
std::string DemoZirkCommand(const std::string& directory, const std::string& start, const std::string& arguments) {
  return "cd " + ShellQuote(start) + " && " + ShellQuote(directory + "/ZIRK/zirk") +
         (arguments.empty() ? "" : " " + arguments) + "; echo EXIT:$?";
}

void StartDemoZirk(TmuxSession& pane, const std::string& directory, const std::string& start) {
  pane.Type(DemoZirkCommand(directory, start));
  pane.Keys({"Enter"});
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Index 10 is row 11: matches above the list are ignored, and the topmost match wins.
int RowOf(TmuxSession& pane, const std::string& text) {
  auto rows = pane.Screen();
  for (std::size_t i = 10; i < rows.size(); ++i)
    if (Contains(rows[i], text)) return static_cast<int>(i) + 1;
  return 0;
}

// Text on row 14 takes Home and three Downs. This counts on Home putting the highlight on row 11
// without scrolling the list.
bool Highlight(TmuxSession& pane, const std::string& text) {
  const int row = RowOf(pane, text);
  if (row < 11) return false;
  pane.Keys({"Home"});
  for (int i = 11; i < row; ++i) pane.Keys({"Down"});
  return pane.WaitFor([&](const auto&) { return pane.CursorRow() == row; });
}

std::vector<AreaFileRecord> Records(const std::string& bytes) {
  // The division rounds down, so a partial record at the end is never read.
  std::vector<AreaFileRecord> records(bytes.size() / AreaFileRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) RecordFromBytes(records[i], bytes.data() + i * AreaFileRecordSize);
  return records;
}
