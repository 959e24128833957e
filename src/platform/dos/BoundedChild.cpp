// A helper program with its output in a pipe and a deadline.
#include "platform/dos/BoundedChild.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/dos/Process.h"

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

// Kills the child's whole group (a helper may start helpers of its own) and
// reaps the child, so no process outlives the run.
void KillAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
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

  std::vector<std::string> words;
  words.push_back(request.Program);
  words.insert(words.end(), request.Arguments.begin(), request.Arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Fd, 1);
  posix_spawn_file_actions_adddup2(&actions, nullOutput.Fd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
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
  if (err != 0) {
    result.End = err == ENOENT ? BoundedEnd::NotFound : BoundedEnd::NotStarted;
    return result;
  }
  writeEnd.Close();

  const std::int64_t start = MonotonicMs();
  std::int64_t lastPoll = start;
  char chunk[4096];
  for (;;) {
    const std::int64_t now = MonotonicMs();
    if (now - start >= request.MaxMilliseconds) {
      KillAndReap(pid);
      result.End = BoundedEnd::TimedOut;
      return result;
    }
    if (request.KeepGoing && now - lastPoll >= request.PollMilliseconds) {
      lastPoll = now;
      if (!request.KeepGoing()) {
        KillAndReap(pid);
        result.End = BoundedEnd::Cancelled;
        return result;
      }
    }
    if (readEnd.Fd < 0) {
      // The output has ended; the child is about to.
      int status = 0;
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        if (WIFEXITED(status)) {
          result.End = BoundedEnd::Exited;
          result.ExitCode = WEXITSTATUS(status);
        } else {
          result.End = BoundedEnd::Signalled;
        }
        // Whatever the child left running in its group goes with it.
        ::kill(-pid, SIGKILL);
        return result;
      }
      if (done < 0 && errno != EINTR) {
        result.End = BoundedEnd::Signalled;
        return result;
      }
      ::poll(nullptr, 0, 10);
      continue;
    }
    pollfd watched{readEnd.Fd, POLLIN, 0};
    const std::int64_t left = request.MaxMilliseconds - (now - start);
    const int wait =
        static_cast<int>(std::min<std::int64_t>(left, request.KeepGoing ? request.PollMilliseconds : left));
    const int ready = ::poll(&watched, 1, std::max(wait, 1));
    if (ready <= 0) continue;
    const ssize_t got = ::read(readEnd.Fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      readEnd.Close();
      continue;
    }
    const std::size_t room = request.OutputCap - result.Output.size();
    result.Output.append(chunk, std::min(room, static_cast<std::size_t>(got)));
    if (static_cast<std::size_t>(got) > room) {
      KillAndReap(pid);
      result.End = BoundedEnd::OutputCut;
      return result;
    }
  }
}
