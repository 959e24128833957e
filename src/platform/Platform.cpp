#include "platform/Platform.h"

// ---- host process: signals, stdio ----------------------------------------
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console/Console.h"
#include "platform/console/TerminalConsole.h"
#include "platform/console/Video.h"
#include "platform/dos/Process.h"

namespace {

// The terminal console lives for the whole run, and the signal handlers
// reach it without allocating; it is never destroyed, so a late signal
// still finds it.
TerminalConsole* terminal = nullptr;

// While the alternate screen is up, what goes to standard output would be
// lost with it: it waits here and reaches the normal screen after the
// terminal is restored.
char stdoutBuffer[1 << 16];

// Signals that end the program at once: the terminal is restored, then the
// signal ends it with its own status (and core dump).
constexpr int RestoredSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGTRAP, SIGSYS, SIGXCPU,
                                   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR, SIGSTKFLT};
// Signals that ask the program to end (a dropped session, a shutdown, Ctrl-C
// from outside): the pending changes are written back first.
constexpr int EndingSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

volatile sig_atomic_t pendingTermination = 0;

void OnFatalSignal(int sig) {
  if (terminal != nullptr) terminal->Close();
  signal(sig, SIG_DFL);
  raise(sig);
}

// The first ending signal is noted and ends the wait for keys; the program
// leaves its loops, writes back and then ends with it. A second one while it
// does so ends the program at once.
void OnEndingSignal(int sig) {
  if (pendingTermination != 0) OnFatalSignal(sig);
  pendingTermination = sig;
  WakeTerminalWait();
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
  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  sigemptyset(&ending.sa_mask);
  ending.sa_flags = 0;  // no restart: the wait for keys must end
  for (int sig : EndingSignals) sigaction(sig, &ending, nullptr);
  // A file size limit or a closed pipe then shows as EFBIG or EPIPE, which
  // the write paths report, instead of killing the program mid-write.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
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

int PendingTermination() { return pendingTermination; }

void RequestTermination(int sig) { pendingTermination = sig; }

void EndWithSignal(int sig) {
  if (terminal != nullptr) terminal->Close();
  std::fflush(stdout);
  std::fflush(stderr);
  signal(sig, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  std::_Exit(128 + sig);
}

void DosExit(int code) {
  if (terminal != nullptr) terminal->Close();
  std::fflush(stdout);
  std::exit(code);
}
