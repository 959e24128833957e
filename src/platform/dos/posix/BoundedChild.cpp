// A helper program with its output in a pipe and a deadline.
#include "platform/dos/BoundedChild.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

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

// Starts the helper with the three descriptors as its standard handles;
// its pid, or -1 with the reason in result.
pid_t SpawnHelper(const BoundedRequest& request, const std::array<int, 3>& handles, BoundedResult& result) {
  std::vector<std::string> words;
  words.push_back(request.Program);
  words.insert(words.end(), request.Arguments.begin(), request.Arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; ++i) posix_spawn_file_actions_adddup2(&actions, handles[static_cast<std::size_t>(i)], i);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  AddChildDefaultSignals(defaults);
  for (int sig : {SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  // A group of its own: the terminal's Ctrl-C is not the helper's, and a
  // bound kills everything it started.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int err = ::posix_spawnp(&pid, words[0].c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err == 0) {
    // Set before the helper can have unpacked anything: its start takes
    // longer than this.
    if (request.MaxFileBytes > 0) {
      const rlimit size{request.MaxFileBytes, request.MaxFileBytes};
      const rlimit noCore{0, 0};
      ::prlimit(pid, RLIMIT_FSIZE, &size, nullptr);
      ::prlimit(pid, RLIMIT_CORE, &noCore, nullptr);
    }
    return pid;
  }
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
