// A helper program with its output in a pipe and a deadline.
#include "platform/dos/BoundedChild.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/Process.h"
#include "platform/dos/posix/PosixHost.h"

extern char** environ;

namespace {

struct Descriptor {
  int Fd = -1;
  Descriptor() = default;
  explicit Descriptor(int fd) : Fd(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
};

// Everything the child needs between fork and exec, made before the fork:
// the parent may have other threads, whose locks (malloc's among them) the
// child's copy of memory holds, so the child allocates nothing.
struct HelperStart {
  std::vector<std::string> Words;  // the argument vector's text
  std::vector<char*> Argv;
  std::vector<std::string> Paths;  // where to look for the program, in turn
  std::array<int, 3> Handles{};
  std::size_t MaxFileBytes = 0;
  sigset_t Defaults{};
  int ErrorFd = -1;  // the exec's errno goes here; close-on-exec, so a start writes nothing
};

// The program's candidates: itself when it names a path, else each
// directory of PATH as execvp takes them (an empty entry is the working
// directory; without PATH, /bin and /usr/bin).
std::vector<std::string> ProgramPaths(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = ::getenv("PATH");
  const std::string_view list = path ? std::string_view(path) : std::string_view("/bin:/usr/bin");
  std::vector<std::string> paths;
  for (std::size_t at = 0;;) {
    const std::size_t colon = list.find(':', at);
    const std::string_view dir = list.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
    paths.push_back((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program);
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  return paths;
}

// The child between fork and exec, with async-signal-safe calls only: its
// own process group, its limits (so that they hold from the program's
// first instruction), its standard handles and no other descriptor, the
// signal dispositions a new program expects, then the program. Should no
// candidate start, the reason goes to the parent.
// The child's way out when a step of its start fails: the reason to the
// parent, which then reports the start as failed, never a helper run on
// the parent's own handles or in its process group.
[[noreturn]] void FailStart(int errorFd, int err) {
  while (::write(errorFd, &err, sizeof err) < 0 && errno == EINTR) {}
  ::_exit(127);
}

[[noreturn]] void BecomeHelper(const HelperStart& start) {
  if (::setpgid(0, 0) != 0) FailStart(start.ErrorFd, errno);
  if (start.MaxFileBytes > 0) {
    const rlimit size{start.MaxFileBytes, start.MaxFileBytes};
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::setrlimit(RLIMIT_CORE, &noCore);
  }
  for (int i = 0; i < 3; ++i) {
    const int from = start.Handles[static_cast<std::size_t>(i)];
    // dup2 onto itself would keep close-on-exec.
    if ((from == i ? ::fcntl(i, F_SETFD, 0) : ::dup2(from, i)) < 0) FailStart(start.ErrorFd, errno);
  }
  ::close_range(3, static_cast<unsigned>(start.ErrorFd) - 1, 0);
  ::close_range(static_cast<unsigned>(start.ErrorFd) + 1, ~0U, 0);
  // A handler of ours must not run in the child; what the parent ignores
  // and the helper must not (SIGPIPE, SIGXFSZ...) is put back too.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0) continue;
    if (sigismember(&start.Defaults, sig) == 1 || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN))
      ::sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int err = ENOENT;
  for (const std::string& path : start.Paths) {
    ::execve(path.c_str(), start.Argv.data(), environ);
    // As execvp: a candidate that is not there, or may not be run, leaves
    // the next one to try; "may not" is the answer if none starts.
    if (errno == EACCES) err = EACCES;
    else if (errno != ENOENT && errno != ENOTDIR) {
      err = errno;
      break;
    }
  }
  FailStart(start.ErrorFd, err);
}

// Starts the helper with the three descriptors as its standard handles;
// its pid, or -1 with the reason in result. It returns once the program
// runs or has failed to start.
pid_t SpawnHelper(const BoundedRequest& request, const std::array<int, 3>& handles, BoundedResult& result) {
  HelperStart start;
  start.Words.push_back(request.Program);
  start.Words.insert(start.Words.end(), request.Arguments.begin(), request.Arguments.end());
  for (std::string& word : start.Words) start.Argv.push_back(word.data());
  start.Argv.push_back(nullptr);
  start.Paths = ProgramPaths(request.Program);
  start.Handles = handles;
  start.MaxFileBytes = request.MaxFileBytes;
  sigemptyset(&start.Defaults);
  AddChildDefaultSignals(start.Defaults);
  for (int sig : {SIGTERM, SIGHUP}) sigaddset(&start.Defaults, sig);

  int errorPipe[2] = {-1, -1};
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) return -1;
  Descriptor errorRead(errorPipe[0]), errorWrite(errorPipe[1]);
  // Above the standard handles, which the child replaces.
  if (errorWrite.Fd < 3) {
    const int high = ::fcntl(errorWrite.Fd, F_DUPFD_CLOEXEC, 3);
    errorWrite.Close();
    errorWrite.Fd = high;
  }
  if (errorWrite.Fd < 0) return -1;
  start.ErrorFd = errorWrite.Fd;

  // No signal is taken between the fork and the child's own dispositions.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) BecomeHelper(start);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return -1;
  errorWrite.Close();
  int err = 0;
  ssize_t got = 0;
  while ((got = ::read(errorRead.Fd, &err, sizeof err)) < 0 && errno == EINTR) {}
  if (got == 0) return pid;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  result.End = err == ENOENT ? BoundedEnd::NotFound : BoundedEnd::NotStarted;
  return -1;
}

// True, with the reason, when the run must end now: its time is up or the
// caller said no.
bool BoundReached(const BoundedRequest& request, std::int64_t start, std::int64_t& lastPoll, BoundedEnd& end) {
  const std::int64_t now = MonotonicMs();
  if (now - start >= request.MaxMilliseconds) {
    end = BoundedEnd::TimedOut;
    return true;
  }
  if (!request.KeepGoing || now - lastPoll < request.PollMilliseconds) return false;
  lastPoll = now;
  if (request.KeepGoing()) return false;
  end = BoundedEnd::Cancelled;
  return true;
}

// How long one wait for output may last: to the deadline, or to the next
// question to the caller.
int WaitMs(const BoundedRequest& request, std::int64_t start) {
  const std::int64_t left = request.MaxMilliseconds - (MonotonicMs() - start);
  const std::int64_t wait = request.KeepGoing ? std::min<std::int64_t>(left, request.PollMilliseconds) : left;
  return static_cast<int>(std::max<std::int64_t>(wait, 1));
}

enum class ReadStep : std::uint8_t { Going, Ended, OverCap };

// Waits up to waitMs for output and keeps what fits under the cap.
ReadStep ReadSome(int fd, int waitMs, std::size_t cap, std::string& output) {
  pollfd watched{fd, POLLIN, 0};
  if (::poll(&watched, 1, waitMs) <= 0) return ReadStep::Going;
  char chunk[4096];
  const ssize_t got = ::read(fd, chunk, sizeof chunk);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return ReadStep::Going;
  if (got <= 0) return ReadStep::Ended;
  const std::size_t room = cap - output.size();
  output.append(chunk, std::min(room, static_cast<std::size_t>(got)));
  return static_cast<std::size_t>(got) > room ? ReadStep::OverCap : ReadStep::Going;
}

// Whether the child has ended; it is left unreaped, so that its process
// group id cannot be taken by another process before the group is killed.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Kills the child's whole group (a helper may start helpers of its own,
// and may leave them behind) and reaps the child: no process outlives the
// run. An ended child's status becomes the result's.
void Reap(pid_t pid, bool ended, BoundedResult& result) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (!ended) return;
  if (WIFEXITED(status)) {
    result.End = BoundedEnd::Exited;
    result.ExitCode = WEXITSTATUS(status);
  } else {
    result.End = BoundedEnd::Signalled;
  }
}

int MakeWritable(const char* path, const struct stat* st, int type, FTW* /*at*/) {
  if (type == FTW_D || type == FTW_DNR) ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
  return 0;
}

int RemoveOne(const char* path, const struct stat* /*st*/, int type, FTW* /*at*/) {
  if (type == FTW_DP || type == FTW_D) ::rmdir(path);
  else ::unlink(path);
  return 0;
}

// nftw takes no context: the walk that notes regular files is one at a time.
std::vector<std::string>* regularFiles = nullptr;

int NoteRegular(const char* path, const struct stat* st, int type, FTW* /*at*/) {
  if (type == FTW_F && S_ISREG(st->st_mode) && regularFiles->size() < 2) regularFiles->emplace_back(path);
  return 0;
}

}  // namespace

PrivateDirectory::PrivateDirectory() {
  const std::string base = DosGetEnv("TMPDIR");
  std::string pattern = (base.empty() || base[0] != '/' ? std::string("/tmp") : base) + "/zirk-member-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

PrivateDirectory::~PrivateDirectory() {
  if (path_.empty()) return;
  // A helper may have kept a directory's own mode from the archive (read
  // only): each is opened up before the removal walks into it.
  ::nftw(path_.c_str(), MakeWritable, 8, FTW_PHYS);
  ::nftw(path_.c_str(), RemoveOne, 8, FTW_PHYS | FTW_DEPTH);
}

std::string PrivateDirectory::OnlyFile() const {
  std::vector<std::string> found;
  regularFiles = &found;
  ::nftw(path_.c_str(), NoteRegular, 8, FTW_PHYS);
  regularFiles = nullptr;
  return found.size() == 1 ? found[0] : std::string();
}

bool PrivateDirectory::ReadOnlyFile(std::size_t limit, std::string& bytes) const {
  bytes.clear();
  const std::string found = OnlyFile();
  if (found.empty()) return false;
  Descriptor file(::open(found.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.Fd < 0) return false;
  char chunk[4096];
  while (bytes.size() < limit) {
    const ssize_t got = ::read(file.Fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

bool PrivateDirectory::Write(const std::string& name, std::string_view bytes, std::string& hostPath) const {
  if (path_.empty() || name.empty() || name.find('/') != std::string::npos) return false;
  hostPath = path_ + "/" + name;
  Descriptor file(::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.Fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.Fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

BoundedResult RunBounded(const BoundedRequest& request) {
  BoundedResult result;
  int pipeFds[2] = {-1, -1};
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  Descriptor readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  Descriptor nullInput(request.InputHandle < 0 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1);
  Descriptor nullOutput(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const int input = request.InputHandle < 0 ? nullInput.Fd : request.InputHandle;
  if (input < 0 || nullOutput.Fd < 0) return result;
  const pid_t pid = SpawnHelper(request, {input, writeEnd.Fd, nullOutput.Fd}, result);
  if (pid < 0) return result;
  writeEnd.Close();

  const std::int64_t start = MonotonicMs();
  std::int64_t lastPoll = start;
  bool ended = false;
  for (;;) {
    if (BoundReached(request, start, lastPoll, result.End)) break;
    if (readEnd.Fd >= 0) {
      const ReadStep step = ReadSome(readEnd.Fd, WaitMs(request, start), request.OutputCap, result.Output);
      if (step == ReadStep::OverCap) {
        result.End = BoundedEnd::OutputCut;
        break;
      }
      if (step == ReadStep::Ended) readEnd.Close();
    } else if (HasEnded(pid)) {
      ended = true;
      break;
    } else {
      ::poll(nullptr, 0, 10);
    }
  }
  Reap(pid, ended, result);
  return result;
}
