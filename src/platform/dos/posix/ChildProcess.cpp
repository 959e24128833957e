// DOS load-and-execute on the host: posix_spawn with the standard handles
// set up by file actions and every other descriptor closed in the child.
#include "platform/dos/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/Platform.h"
#include "platform/console/Console.h"
#include "platform/console/Video.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"
#include "platform/dos/posix/PosixHost.h"

extern char** environ;

namespace {

constexpr const char* HostShell = "/bin/sh";

DosResult DosCodeForExec(int err) {
  switch (err) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case ETXTBSY: return DosAccessDenied;
    case ENOMEM:
    case EAGAIN: return 8;    // insufficient memory
    case E2BIG: return 10;    // bad environment
    case ENOEXEC: return 11;  // bad format
    default: return 31;       // general failure
  }
}

bool HostPathFor(const std::string& path, bool hostNames, std::string& host) {
  if (hostNames) {
    host = path;
    return true;
  }
  std::string full;
  if (DosFullPath(path, full) != DosOk) return false;
  return HostPathOf(full, host);
}

// Opens the file of one redirection as DOS does: input read only; output
// created (truncated), or for appending opened and set to its end, created
// when it cannot be opened.
DosResult OpenRedirection(const ChildRedirection& r, bool input, bool hostNames, int& fd) {
  fd = -1;
  std::string host;
  if (!HostPathFor(r.Path, hostNames, host)) return DosPathNotFound;
  int flags = O_CLOEXEC | O_NOCTTY;
  if (input) {
    flags |= O_RDONLY;
  } else if (r.Append) {
    flags |= O_RDWR;
    do fd = ::open(host.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      ::lseek(fd, 0, SEEK_END);
      return DosOk;
    }
    flags |= O_CREAT | O_TRUNC;
  } else {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  }
  do fd = ::open(host.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCodeForOpen(errno, host);
  return DosOk;
}

struct OpenedRedirections {
  int Fds[3] = {-1, -1, -1};
  ~OpenedRedirections() {
    for (int fd : Fds)
      if (fd >= 0) ::close(fd);
  }
};

// SIGINT and SIGQUIT go to the whole foreground group: the child decides
// what a Ctrl-C means, and this program stays. Needed only while the child
// shares our process group; in a group of its own the terminal's Ctrl-C
// reaches only the child.
class IgnoredInterrupts {
 public:
  explicit IgnoredInterrupts(bool active) : active_(active) {
    if (!active_) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt_);
    ::sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~IgnoredInterrupts() {
    if (!active_) return;
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  IgnoredInterrupts(const IgnoredInterrupts&) = delete;
  IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;

 private:
  bool active_;
  struct sigaction oldInt_ {
  }, oldQuit_{};
};

// How long a child has to end after the signal that ends this program was
// passed on to it, and again after it was killed, before the program goes on
// to write back without it.
constexpr std::int64_t ChildEndingMs = 3000;

// The terminal, opened for handing it to the child, when this program's
// process group is its foreground group (else -1: the child then stays in
// our group, as it cannot be given the terminal).
int OwnedTerminal() {
  if (!ActiveConsole().HasTerminal()) return -1;
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return -1;
  if (::tcgetpgrp(tty) == ::getpgrp()) return tty;
  ::close(tty);
  return -1;
}

// Makes our process group the terminal's foreground group again; from a
// background group that needs SIGTTOU held off. A terminal that is gone
// refuses, which changes nothing.
void TakeTerminalBack(int tty) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &old);
  (void)::tcsetpgrp(tty, ::getpgrp());
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void OnChildChange(int) {}

// While the program waits for a child: SIGCHLD and the ending signals are
// held off except inside the wait itself, so a termination that comes just
// before the wait still ends it (ppoll unblocks them atomically).
class ChildWatch {
 public:
  ChildWatch() {
    struct sigaction action {};
    action.sa_handler = OnChildChange;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, &oldChild_);
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &oldMask_);
    sigdelset(&oldMask_, SIGCHLD);
  }
  ~ChildWatch() {
    ::sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    ::sigaction(SIGCHLD, &oldChild_, nullptr);
  }
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;

  // Until a child changes state, a signal comes or waitMs pass (-1: no limit).
  void Wait(std::int64_t waitMs) const {
    timespec limit{static_cast<time_t>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000000L};
    ::ppoll(nullptr, 0, waitMs < 0 ? nullptr : &limit, &oldMask_);
  }

 private:
  struct sigaction oldChild_ {};
  sigset_t oldMask_{};
};

// Waits for the child to end. A termination of this program noted meanwhile
// (a hang-up, a shutdown) is passed on to the child's process group; a child
// still there ChildEndingMs later is killed, and one that does not go even
// then is left (false): the program must get on with writing back. A child
// stopped (Ctrl-Z reaches its group only) is let go on at once: nothing
// here could resume it later.
bool WaitForChild(pid_t pid, bool ownGroup, int& status) {
  const ChildWatch watch;
  auto passOn = [&](int sig) { ::kill(ownGroup ? -pid : pid, sig); };
  int stage = 0;  // 0: running, 1: the ending signal passed on, 2: killed
  std::int64_t stageAt = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (done == pid && WIFSTOPPED(status)) {
      passOn(SIGCONT);
      continue;
    }
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return false;
    const std::int64_t now = MonotonicMs();
    if (const int sig = PendingTermination(); sig != 0 && stage == 0) {
      passOn(sig);
      passOn(SIGCONT);
      stage = 1;
      stageAt = now;
    } else if (stage > 0 && now - stageAt >= ChildEndingMs) {
      if (stage == 2) return false;
      passOn(SIGKILL);
      stage = 2;
      stageAt = now;
    }
    watch.Wait(stage == 0 ? -1 : ChildEndingMs - (MonotonicMs() - stageAt));
  }
}

std::uint16_t ExitWordOf(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    std::uint8_t type = sig == SIGINT ? ChildEndedByBreak : ChildEndedAbnormally;
    return static_cast<std::uint16_t>((type << 8) | (sig & 0xFF));
  }
  return static_cast<std::uint16_t>(ChildEndedAbnormally << 8);
}

}  // namespace

ChildResult RunChild(const ChildRequest& request) {
  ChildResult result;
  std::string program;
  if (!HostPathFor(request.Program, false, program)) {
    result.Error = DosPathNotFound;
    return result;
  }

  OpenedRedirections opened;
  const ChildRedirection* redirections[3] = {&request.Input, &request.Output, &request.Error};
  for (int i = 0; i < 3; ++i) {
    if (redirections[i]->Path.empty()) continue;
    if (DosResult r = OpenRedirection(*redirections[i], i == 0, request.HostNames, opened.Fds[i])) {
      result.Step = ChildStep::Redirection;
      result.Error = r;
      return result;
    }
  }

  std::string script;
  if (request.ViaHostShell) {
    script = program;
    program = HostShell;
  }
  std::vector<char*> argv;
  argv.push_back(program.data());
  if (request.ViaHostShell) argv.push_back(script.data());
  std::vector<std::string> args = request.Arguments;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; ++i)
    if (opened.Fds[i] >= 0) posix_spawn_file_actions_adddup2(&actions, opened.Fds[i], i);
  if (request.ErrorToOutput && opened.Fds[1] >= 0) posix_spawn_file_actions_adddup2(&actions, opened.Fds[1], 2);
  // The child gets a process group of its own and the terminal with it (as
  // a shell starts a job), so that a signal that ends this program can be
  // passed on to all of the child's processes and to no other. The child
  // makes itself the foreground group before it runs: it never reads the
  // terminal from the background.
  const int tty = OwnedTerminal();
  const bool ownGroup = tty >= 0;
  if (ownGroup) posix_spawn_file_actions_addtcsetpgrp_np(&actions, tty);
  // Our descriptors are close-on-exec; this makes sure of it for any that
  // a library opened without the flag.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  AddChildDefaultSignals(defaults);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  {
    const IgnoredInterrupts ignored(!ownGroup);
    ActiveConsole().Present(Video());
    ActiveConsole().Suspend();
    // On a real terminal the child starts on the normal screen with what the
    // video buffer holds above the cursor row, as the DOS child found it.
    ActiveConsole().ShowScreenForChild(Video());
    pid_t pid = -1;
    int err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    if (err != 0) {
      result.Step = ChildStep::Load;
      result.Error = DosCodeForExec(err);
    } else {
      int status = 0;
      const bool ended = WaitForChild(pid, ownGroup, status);
      result.Step = ChildStep::Ran;
      result.ExitWord = ended ? ExitWordOf(status) : static_cast<std::uint16_t>(ChildEndedAbnormally << 8);
    }
    if (ownGroup) TakeTerminalBack(tty);
    ActiveConsole().Resume();
  }
  if (tty >= 0) ::close(tty);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

std::string HostShellDosPath() {
  struct stat st {};
  if (::stat(HostShell, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::string dos;
  if (!DosPathOf(HostShell, dos)) return {};
  return dos;
}

std::string ShellQuote(const std::string& text) {
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') word += "'\\''";
    else word += c;
  }
  word += '\'';
  return word;
}

bool HostShellWord(const std::string& dosPath, std::string& word) {
  std::string host;
  if (!HostPathOf(dosPath, host)) return false;
  // A directory keeps its closing separator, as DOS paths of directories do.
  if (!dosPath.empty() && dosPath.back() == '\\' && (host.empty() || host.back() != '/')) host += '/';
  word = ShellQuote(host);
  return true;
}

void AddChildDefaultSignals(sigset_t& defaults) {
  // SIGXFSZ is ignored here so that a full disk or a size limit is a write
  // error to us; a helper under a file size limit must be ended by it.
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, sig);
}
