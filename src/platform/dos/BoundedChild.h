#pragma once
// A helper program run in the background, unlike a child that is handed the
// console: started directly with an argument vector (no interpreter reads
// anything), its standard output read into memory up to a cap, its run
// bounded in time. It never sees the terminal: standard input is a file the
// caller gives (or /dev/null), standard error is /dev/null, and it runs in a
// process group of its own, which is killed whole when a bound is reached.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct BoundedRequest {
  std::string Program;  // looked up on PATH when it holds no '/'
  std::vector<std::string> Arguments;
  int InputHandle = -1;  // an open handle the child reads as standard input; -1: /dev/null
  std::size_t OutputCap = 1 << 20;
  int MaxMilliseconds = 5000;
  // Asked about every PollMilliseconds while the child runs; false kills it.
  std::function<bool()> KeepGoing;
  int PollMilliseconds = 200;
  // The largest file the child may write (RLIMIT_FSIZE, set in the child
  // before its program runs; a write beyond ends it with SIGXFSZ, without a
  // core file); 0: no limit.
  std::size_t MaxFileBytes = 0;
};

enum class BoundedEnd {
  Exited,      // ExitCode holds its status
  NotFound,    // no such program: nothing ran
  NotStarted,  // the start failed otherwise
  TimedOut,    // killed after MaxMilliseconds
  OutputCut,   // killed after writing more than OutputCap
  Cancelled,   // killed when KeepGoing said no
  Signalled,   // ended by a signal of its own
};

struct BoundedResult {
  BoundedEnd End = BoundedEnd::NotStarted;
  int ExitCode = -1;
  std::string Output;  // at most OutputCap bytes
};

BoundedResult RunBounded(const BoundedRequest& request);

// A directory only this user may enter (mkdtemp: mode 0700) under TMPDIR
// or /tmp, removed with everything in it when the scope ends, whatever a
// helper left there: what is unpacked for a look is never left behind.
class PrivateDirectory {
 public:
  PrivateDirectory();
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::string& Path() const { return path_; }  // empty when none could be made

  // The one regular file in it, at any depth (symbolic links are not
  // followed); empty when there is none or more than one.
  std::string OnlyFile() const;
  // The first bytes (at most limit) of that one file, read without following
  // a link; false when there is no such file or it cannot be opened.
  bool ReadOnlyFile(std::size_t limit, std::string& bytes) const;
  // Writes a new file of that plain name (no '/') in it, readable by this
  // user only; its host path. False when it could not be written whole.
  bool Write(const std::string& name, std::string_view bytes, std::string& hostPath) const;

 private:
  std::string path_;
};
