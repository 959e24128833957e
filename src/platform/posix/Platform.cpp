#include "platform/Platform.h"

// ---- host process: signals, stdio ----------------------------------------
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/Console.h"
#include "platform/console/ConsoleBackend.h"
#include "platform/console/Video.h"
#include "platform/dos/Process.h"

namespace {

// The backend of the console the run opened, and that console: it lives for
// the whole run, and the signal handlers reach the backend to restore it.
ConsoleBackend* backend = nullptr;
Console* opened = nullptr;

void CloseConsole() {
  if (backend != nullptr) backend->Close();
}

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

// Written by the ending-signal handlers, which may run on any thread: an
// atomic, so that every thread sees the ending.
std::atomic<int> pendingTermination{0};
static_assert(std::atomic<int>::is_always_lock_free, "written in a signal handler");
// When the pending termination was noted (CLOCK_MONOTONIC, milliseconds):
// set before pendingTermination, so a reader that sees the signal sees its
// time too.
std::atomic<std::int64_t> terminationNotedMs{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "read in a signal handler");

// A closed terminal window and the shell that forwards its hang-up deliver
// several SIGHUPs within milliseconds, and a sysop's `kill` may be echoed by
// a supervisor: a second ending signal this soon after the first is part of
// the same ending and must not cut the write-back short.
constexpr std::int64_t SameEndingMs = 2000;

void NoteTermination(int sig) {
  terminationNotedMs = MonotonicMs();
  pendingTermination = sig;
}

void OnFatalSignal(int sig) {
  CloseConsole();
  signal(sig, SIG_DFL);
  raise(sig);
}

// The first ending signal is noted and ends the wait for keys; the program
// leaves its loops, writes back and then ends with it. Further hang-ups, and
// any ending signal within SameEndingMs of the first, change nothing. A
// SIGTERM, SIGINT or SIGQUIT later than that is a sysop who wants the program
// gone now: it ends at once, the terminal restored.
void OnEndingSignal(int sig) {
  if (pendingTermination == 0) {
    NoteTermination(sig);
    if (backend != nullptr) backend->Wake();
    return;
  }
  if (sig == SIGHUP || MonotonicMs() - terminationNotedMs < SameEndingMs) return;
  OnFatalSignal(sig);
}

void RestoreAtExit() { CloseConsole(); }

}  // namespace

bool PreparePlatform() {
  CaptureProgramPath();
  // A console a test installed stays, and the process is left as it is.
  if (ScriptedBackend().Open() != nullptr) return true;
  backend = &TerminalBackend();
  // A terminal the screen cannot be drawn on is refused before it is touched.
  if (const std::string unfit = backend->Unfit(); !unfit.empty()) {
    std::fprintf(stderr, "zirk: %s\n", unfit.c_str());
    std::exit(2);
  }
  if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
  opened = backend->Open();
  if (opened == nullptr) return false;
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
  SetConsole(opened);
  return true;
}

void ReleasePlatform(bool leaveScreen) {
  if (opened != nullptr && &ActiveConsole() == opened) {
    backend->Close();
    if (leaveScreen) backend->LeaveScreen(Video().Bytes, 18);
    SetConsole(nullptr);
  }
  std::fflush(stdout);
}

int PendingTermination() { return pendingTermination; }

std::int64_t MsSinceTermination() { return pendingTermination == 0 ? 0 : MonotonicMs() - terminationNotedMs; }

void RequestTermination(int sig) {
  if (sig == 0) pendingTermination = 0;
  else NoteTermination(sig);
}

void NoteHangUp() {
  if (pendingTermination == 0) NoteTermination(SIGHUP);
}

void EndWithSignal(int sig) {
  CloseConsole();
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
  CloseConsole();
  std::fflush(stdout);
  std::exit(code);
}
