// DOS load-and-execute on the host: posix_spawn with the standard handles
// set up by file actions and every other descriptor closed in the child.
#include "platform/dos/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console/Console.h"
#include "platform/console/TerminalConsole.h"
#include "platform/console/Video.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"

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

// On a real terminal the child starts on the normal screen: it gets what the
// video buffer holds above the cursor row, as the DOS child would find it.
void HandOverScreen() {
  auto* terminal = dynamic_cast<TerminalConsole*>(&ActiveConsole());
  if (terminal == nullptr) return;
  int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    constexpr char Clear[] = "\x1b[H\x1b[2J";
    ssize_t written = ::write(tty, Clear, sizeof Clear - 1);
    (void)written;
    ::close(tty);
  }
  int rows = Video().CursorY - 1;
  if (rows > ScreenRows) rows = ScreenRows;
  if (rows > 0) terminal->PrintCells(Video().Bytes, rows);
}

// SIGINT and SIGQUIT go to the whole foreground group: the child decides
// what a Ctrl-C means, and this program stays.
class IgnoredInterrupts {
 public:
  IgnoredInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt_);
    ::sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~IgnoredInterrupts() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  IgnoredInterrupts(const IgnoredInterrupts&) = delete;
  IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;

 private:
  struct sigaction oldInt_ {
  }, oldQuit_{};
};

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
  // Our descriptors are close-on-exec; this makes sure of it for any that
  // a library opened without the flag.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  {
    IgnoredInterrupts ignored;
    ActiveConsole().Present(Video());
    ActiveConsole().Suspend();
    HandOverScreen();
    pid_t pid = -1;
    int err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    if (err != 0) {
      result.Step = ChildStep::Load;
      result.Error = DosCodeForExec(err);
    } else {
      int status = 0;
      pid_t done;
      do done = ::waitpid(pid, &status, 0);
      while (done < 0 && errno == EINTR);
      result.Step = ChildStep::Ran;
      result.ExitWord = done == pid ? ExitWordOf(status) : static_cast<std::uint16_t>(ChildEndedAbnormally << 8);
    }
    ActiveConsole().Resume();
  }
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
