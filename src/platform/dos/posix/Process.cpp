// DOS process services on the host.
#include "platform/dos/Process.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"

namespace {

// The program's path is kept as the host gives it, so that its DOS name
// follows the drive table the settings build after start-up.
struct ProgramPath {
  std::string Host;
  std::string Dos;
  bool Fixed = false;  // set by a test
};

ProgramPath& Program() {
  static ProgramPath path;
  return path;
}

std::uint8_t& MajorVersion() {
  static std::uint8_t major = 5;
  return major;
}

struct Clock {
  bool Frozen = false;
  DosDateTime At;
};

Clock& TheClock() {
  static Clock clock;
  return clock;
}

DosDelayFunction& DelayOverride() {
  static DosDelayFunction delay = nullptr;
  return delay;
}

// A leap second stays in its minute.
DosDateTime DateTimeOf(const std::tm& local) {
  DosDateTime t;
  // std::tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3. Hundredths are
  // not in it, so DosNow adds them.
  t.Year = local.tm_year + 1900;
  t.Month = local.tm_mon + 1;
  t.Day = local.tm_mday;
  t.Hour = local.tm_hour;
  t.Minute = local.tm_min;
  t.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return t;
}

}  // namespace

void CaptureProgramPath() {
  ProgramPath& p = Program();
  char buffer[PATH_MAX + 1];
  // readlink writes no terminator, so the string is built from the returned length; a failure
  // leaves the path empty and DosProgramPath tries again.
  ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  p.Host = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  // Linux appends this suffix to the link once the running executable has been unlinked, for
  // instance by an update. Without the cut the DOS name would carry it.
  constexpr std::string_view Deleted = " (deleted)";
  if (p.Host.size() > Deleted.size() && p.Host.compare(p.Host.size() - Deleted.size(), Deleted.size(), Deleted) == 0)
    p.Host.resize(p.Host.size() - Deleted.size());
  p.Fixed = false;
}

void SetProgramPath(const std::string& dosPath) {
  Program().Dos = dosPath;
  Program().Fixed = true;
}

// Unless a path was fixed, the DOS name is worked out anew on each call. The reference is to the
// one shared string, so a later call can change what it shows.
const std::string& DosProgramPath() {
  ProgramPath& p = Program();
  if (p.Fixed) return p.Dos;
  if (p.Host.empty()) CaptureProgramPath();
  if (!DosPathOf(p.Host, p.Dos)) p.Dos.clear();
  return p.Dos;
}

std::uint8_t DosMajorVersion() { return MajorVersion(); }
void SetDosMajorVersion(std::uint8_t major) { MajorVersion() = major; }

std::string DosGetEnv(std::string_view name) {
  // The view need not end in a NUL, so getenv gets a copy. An unset variable and an empty one give
  // the same result.
  const char* value = std::getenv(std::string(name).c_str());
  return value ? value : "";
}

DosDateTime DosNow() {
  if (TheClock().Frozen) return TheClock().At;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  DosDateTime t = DateTimeOf(local);
  // One hundredth is 10,000,000 ns, so 987,654,321 ns gives 98.
  t.Hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return t;
}

bool HostLocalTime(std::int64_t seconds, DosDateTime& local) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm fields{};
  if (!::localtime_r(&t, &fields)) return false;
  local = DateTimeOf(fields);
  return true;
}

bool HostUtcOffset(std::int64_t seconds, std::int64_t& offset) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm fields{};
  if (!::localtime_r(&t, &fields)) return false;
  // Seconds east of UTC at that moment, daylight saving included: one hour ahead is 3600.
  offset = fields.tm_gmtoff;
  return true;
}

std::int64_t HostSecondsOf(const DosDateTime& local) {
  std::tm fields{};
  fields.tm_year = local.Year - 1900;
  fields.tm_mon = local.Month - 1;
  fields.tm_mday = local.Day;
  fields.tm_hour = local.Hour;
  fields.tm_min = local.Minute;
  fields.tm_sec = local.Second;
  // A negative value makes mktime work out itself whether daylight saving applies. Hundredths are
  // dropped, and a time it cannot represent comes back as -1.
  fields.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&fields));
}

void SetDosClock(const DosDateTime* frozen) {
  TheClock().Frozen = frozen != nullptr;
  if (frozen) TheClock().At = *frozen;
}

void SetDosDelay(DosDelayFunction delay) { DelayOverride() = delay; }

void DosDelay(int milliseconds) {
  if (milliseconds <= 0) return;
  if (DelayOverride() != nullptr) {
    DelayOverride()(milliseconds);
    return;
  }
  struct timespec left {
    // 1500 ms becomes 1 s and 500,000,000 ns; nanosleep rejects a nanosecond part of a full second
    // or more.
    milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L
  };
  // An interrupted sleep stores the remaining time in left, so a signal neither shortens the delay
  // nor starts it over.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::uint64_t DosFreeMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  // Reads a name and a number per line, and getline drops the rest. A line without a number there
  // ends the loop, and the sysconf estimate takes over.
  while (meminfo >> key >> value) {
    std::getline(meminfo, unit);
    // The file counts in units of 1024 bytes.
    if (key == "MemAvailable:") return value * 1024;
  }
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  return 640 * 1024;  // nothing to ask: what a DOS machine would offer
}
