// A helper program with its output in a pipe and a deadline.
#include "platform/dos/BoundedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

}  // namespace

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
