// The real binary in the X terminals sysops use (xterm, kitty, st) on a
// virtual X display, with real key events from xdotool: Alt-X quits, so
// Alt reaches zirk as ESC x, and the terminal logs nothing about what zirk
// sent it. Runs where Xvfb, xdotool and the terminal are installed; under
// CI (CI set) a missing one fails the test.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "TmuxSession.h"
#include "fixtures/TempDir.h"

namespace {

// A virtual X display for the life of the object.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Name() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool WaitForFile(const std::string& path, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 100) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(XTerminals, AltReachesZirkAndTheTerminalComplainsOfNothing) {
  ZIRK_NEEDS_PROGRAMS("Xvfb", "xdotool");
  // Each terminal installed is run; under CI each one must be.
  if (RunningInCi()) {
    ZIRK_NEEDS_PROGRAMS("xterm", "kitty", "st");
  }
  const struct {
    const char* Program;
    const char* Command;  // the terminal running a shell command
    const char* WindowClass;
  } terminals[] = {
      {"xterm", "xterm -fn fixed -geometry 80x25 -e", "XTerm"},
      {"kitty", "kitty -o initial_window_width=80c -o initial_window_height=25c", "kitty"},
      {"st", "st -g 80x25 -e", "st-256color"},
  };
  const VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  int ran = 0;
  for (const auto& t : terminals) {
    if (!MissingPrograms({t.Program}).empty()) continue;
    ++ran;
    TempDir dir;
    const std::string start = MakeDemoInstallation(dir.Path());
    ASSERT_FALSE(start.empty());
    const std::string exitFile = dir.Path() + "/exit", log = dir.Path() + "/log";
    const std::string inner = ShellQuote(dir.Path() + "/ZIRK/zirk") + "; echo $? > " + ShellQuote(exitFile);
    RunCommand("cd " + ShellQuote(start) + " && DISPLAY=" + display.Name() + " timeout 60 " + t.Command + " sh -c " +
               ShellQuote(inner) + " >" + ShellQuote(log) + " 2>&1 &");
    // The window, focused, then real key events: xterm as it comes sends
    // Alt-X as the 8-bit character unless zirk turned metaSendsEscape on.
    const std::string x = "DISPLAY=" + display.Name() + " timeout 20 xdotool ";
    std::string window = RunCommand(x + "search --sync --class " + t.WindowClass + " | tail -n 1");
    while (!window.empty() && window.back() == '\n') window.pop_back();
    ASSERT_FALSE(window.empty()) << t.Program << " showed no window";
    // zirk asks the terminal what it is first; a moment for its screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    RunCommand(x + "windowfocus --sync " + window + " key alt+x");
    ASSERT_TRUE(WaitForFile(exitFile, 10000)) << t.Program << ": Alt-X did not end zirk";
    EXPECT_EQ(ReadHostFile(exitFile), "0\n") << t.Program;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string said = ReadHostFile(log);
    for (const char* complaint : {"PARSE ERROR", "erresc", "1036", "1039"})
      EXPECT_FALSE(Contains(said, complaint)) << t.Program << " logged: " << said;
  }
  if (ran == 0) GTEST_SKIP() << "none of xterm, kitty and st is installed";
}

// tmux or GNU screen inside a stock xterm: the meta mode must reach xterm
// through the multiplexer, or xterm sends Alt-X as the character and zirk
// never quits.
TEST(XTerminals, InsideAMultiplexerInXtermAltStillReachesZirk) {
  ZIRK_NEEDS_PROGRAMS("Xvfb", "xdotool", "xterm");
  if (RunningInCi()) {
    ZIRK_NEEDS_PROGRAMS("tmux", "screen");
  }
  const struct {
    const char* Program;
    const char* Command;  // the multiplexer, running the shell command that follows
    const char* After;    // what follows that command
  } multiplexers[] = {
      {"tmux", "tmux -L zirk-xterm-e2e -f /dev/null new-session",
       " \\; set status off \\; set -g allow-passthrough on"},
      {"screen", "env SYSSCREENRC=/dev/null screen -c /dev/null -q sh -c", ""},
  };
  const VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  for (const auto& m : multiplexers) {
    if (!MissingPrograms({m.Program}).empty()) continue;
    TempDir dir;
    const std::string start = MakeDemoInstallation(dir.Path());
    ASSERT_FALSE(start.empty());
    const std::string exitFile = dir.Path() + "/exit";
    const std::string inner = ShellQuote(dir.Path() + "/ZIRK/zirk") + "; echo $? > " + ShellQuote(exitFile);
    RunCommand("cd " + ShellQuote(start) + " && DISPLAY=" + display.Name() +
               " timeout 60 xterm -fn fixed -geometry 80x26 -e " + m.Command + " " + ShellQuote(inner) + m.After +
               " >/dev/null 2>&1 &");
    const std::string x = "DISPLAY=" + display.Name() + " timeout 20 xdotool ";
    std::string window = RunCommand(x + "search --sync --class XTerm | tail -n 1");
    while (!window.empty() && window.back() == '\n') window.pop_back();
    ASSERT_FALSE(window.empty()) << m.Program << ": xterm showed no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    RunCommand(x + "windowfocus --sync " + window + " key alt+x");
    EXPECT_TRUE(WaitForFile(exitFile, 10000)) << m.Program << " in xterm: Alt-X did not end zirk";
    RunCommand("tmux -L zirk-xterm-e2e kill-server 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

// kitty reports Ctrl and Alt as they go down and up: the key bar follows
// at once, and after Alt-J the Alt labels are gone, though Alt was let go
// while the shell had the terminal. kitty's remote control reads its screen.
TEST(XTerminals, KittyKeyBarFollowsHeldCtrlAndAlt) {
  ZIRK_NEEDS_PROGRAMS("Xvfb", "xdotool", "kitty");
  const VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  const std::string exitFile = dir.Path() + "/exit", socket = "unix:" + dir.Path() + "/kitty.sock";
  const std::string inner = ShellQuote(dir.Path() + "/ZIRK/zirk") + "; echo $? > " + ShellQuote(exitFile);
  RunCommand("cd " + ShellQuote(start) + " && DISPLAY=" + display.Name() +
             " timeout 180 kitty -o allow_remote_control=yes -o initial_window_width=80c -o initial_window_height=25c "
             "-o remember_window_size=no --listen-on " +
             socket + " sh -c " + ShellQuote(inner) + " >/dev/null 2>&1 &");
  const std::string x = "DISPLAY=" + display.Name() + " timeout 20 xdotool ";
  std::string window = RunCommand(x + "search --sync --class kitty | tail -n 1");
  while (!window.empty() && window.back() == '\n') window.pop_back();
  ASSERT_FALSE(window.empty()) << "kitty showed no window";
  RunCommand(x + "windowfocus --sync " + window);
  // Row 10 of kitty's screen once it shows `label` in it. kitty draws in
  // software under Xvfb: on a loaded machine a screen can take seconds, so
  // the waits are long (they end as soon as the text is there).
  const auto keyBarShows = [&](const std::string& label) {
    for (int i = 0; i < 200; ++i) {
      const std::string text = RunCommand("kitty @ --to " + socket + " get-text 2>/dev/null | sed -n 10p");
      if (Contains(text, label)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  ASSERT_TRUE(keyBarShows("1Desc")) << "zirk's screen did not come";
  // The shell has the terminal once zirk's key bar is gone from it.
  const auto shellShown = [&] {
    for (int i = 0; i < 200; ++i) {
      if (!Contains(RunCommand("kitty @ --to " + socket + " get-text 2>/dev/null"), "10Quit")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  const struct {
    const char* Action;
    const char* Label;
  } steps[] = {
      {"keydown ctrl", "3Name"},  // Ctrl alone
      {"keydown alt", "3Name"},   // Ctrl and Alt: the Ctrl labels
      {"keyup ctrl", "1ChDrv"},   // Alt alone
      {"keyup alt", "1Desc"},     // nothing held
      {"key alt+j", ""},          // the shell
      {"type exit", ""},          // typed at its prompt
      {"key Return", "1Desc"},    // back: no Alt labels left standing
  };
  for (const auto& step : steps) {
    if (std::string(step.Action) == "type exit") {
      ASSERT_TRUE(shellShown()) << "Alt-J started no shell";
    }
    RunCommand(x + step.Action);
    if (*step.Label != 0) {
      EXPECT_TRUE(keyBarShows(step.Label)) << "after " << step.Action;
    }
  }
  RunCommand(x + "key alt+x");
  EXPECT_TRUE(WaitForFile(exitFile, 10000));
}

}  // namespace
