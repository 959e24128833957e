// Wake-ups and CPU share of an idle zirk: the real program on a terminal of
// its own, its listing drawn, nobody typing. The kernel's own accounting of
// the process (context switches, nanoseconds on a CPU) is read at the start
// and the end of the idle time.
// Usage: bench_terminal_idle [seconds] [zirk]   (default 20, this build)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fixtures/TempDir.h"
#include "support/PtyProcess.h"

namespace {

struct Accounting {
  long long Switches = 0;  // voluntary and involuntary, every thread
  long long CpuNs = 0;
  bool Read = false;  // the process was there to be read
};

Accounting Read(pid_t pid) {
  Accounting a;
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  std::ifstream status(task + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      a.Switches += std::atoll(line.substr(line.find(':') + 1).c_str());
  }
  std::ifstream schedstat(task + "/schedstat");
  a.Read = static_cast<bool>(schedstat >> a.CpuNs);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const std::string binary = argc > 2 ? argv[2] : ZIRK_BINARY;
  TempDir dir;
  for (int i = 0; i < 60; ++i) WriteHostFile(dir / ("file" + std::to_string(100 + i) + ".zip"), "x");
  PtyProcess zirk;
  if (!zirk.Start(binary, dir.Path(), "\x1b[?62;22c")) {
    std::fprintf(stderr, "cannot start %s\n", binary.c_str());
    return 1;
  }
  // Without a BBS installation the picker says so; Escape closes it.
  zirk.DrainUntilQuiet(1000, 10000);
  zirk.Type("\x1b");
  zirk.DrainUntilQuiet(1000, 10000);
  // The listing is drawn: the cursor starts on the last file.
  if (zirk.Tail().find("file159.zip") == std::string::npos) {
    std::fprintf(stderr, "%s drew no listing\n", binary.c_str());
    return 1;
  }

  const Accounting before = Read(zirk.Pid());
  const double start = MonotonicSeconds();
  while (MonotonicSeconds() - start < seconds) zirk.DrainUntilQuiet(1000000, 1000);
  const double elapsed = MonotonicSeconds() - start;
  const Accounting after = Read(zirk.Pid());
  zirk.Type("\x1b[21~");
  const ProcessFigures ended = zirk.Finish();
  // A process that was gone during the idle time has no accounting to read,
  // and would pass for one that never woke.
  if (!before.Read || !after.Read || !WIFEXITED(ended.Status) || WEXITSTATUS(ended.Status) != 0) {
    std::fprintf(stderr, "%s did not stay running through the idle time and quit with F10\n", binary.c_str());
    return 1;
  }

  const double wakeups = static_cast<double>(after.Switches - before.Switches);
  const double cpu = static_cast<double>(after.CpuNs - before.CpuNs) / 1e9;
  std::printf("idle zirk (%s) over %.1f s: %.0f wake-ups (%.2f a second), CPU %.4f s = %.4f%% of one core\n",
              binary.c_str(), elapsed, wakeups, wakeups / elapsed, cpu, 100.0 * cpu / elapsed);
  return 0;
}
