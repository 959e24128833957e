#include "platform/Platform.h"

// ---- host process: signals, stdio ----------------------------------------
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console/Console.h"
#include "platform/dos/Process.h"
#include "platform/console/TerminalConsole.h"
#include "platform/console/Video.h"

namespace {

// The terminal console lives for the whole run, and the signal handlers
// reach it without allocating; it is never destroyed, so a late signal
// still finds it.
TerminalConsole* terminal = nullptr;

// While the alternate screen is up, what goes to standard output would be
// lost with it: it waits here and reaches the normal screen after the
// terminal is restored.
char stdoutBuffer[1 << 16];

constexpr int RestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void OnFatalSignal(int sig) {
  if (terminal != nullptr) terminal->Close();
  signal(sig, SIG_DFL);
  raise(sig);
}

void RestoreAtExit() {
  if (terminal != nullptr) terminal->Close();
}

}  // namespace

bool PreparePlatform() {
  CaptureProgramPath();
  if (ConsoleInstalled()) return true;  // a test's console
  if (terminal == nullptr) terminal = new TerminalConsole;
  if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
  if (!terminal->Open()) return false;
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int sig : RestoredSignals) sigaction(sig, &action, nullptr);
  static bool registered = false;
  if (!registered) {
    std::atexit(RestoreAtExit);
    registered = true;
  }
  SetConsole(terminal);
  return true;
}

void ReleasePlatform(bool leaveScreen) {
  if (terminal != nullptr && &ActiveConsole() == terminal) {
    terminal->Close();
    if (leaveScreen) terminal->PrintCells(Video().Bytes, 18);
    SetConsole(nullptr);
  }
  std::fflush(stdout);
}

void DosExit(int code) {
  if (terminal != nullptr) terminal->Close();
  std::fflush(stdout);
  std::exit(code);
}
