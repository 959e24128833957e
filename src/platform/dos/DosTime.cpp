// Packed DOS dates and times: local time in 2-second steps, 1980 to 2107.
#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"

namespace {
constexpr std::uint32_t PackFields(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(month) << 21) |
         (static_cast<std::uint32_t>(day) << 16) | (static_cast<std::uint32_t>(hour) << 11) |
         (static_cast<std::uint32_t>(minute) << 5) | static_cast<std::uint32_t>(second / 2);
}
constexpr std::uint32_t EarliestPacked = PackFields(1980, 1, 1, 0, 0, 0);
constexpr std::uint32_t LatestPacked = PackFields(2107, 12, 31, 23, 59, 58);
constexpr std::int64_t DaySeconds = 86400;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The date and time of seconds counted from 1970-01-01 00:00 in the local
// time itself (the UTC offset added), by the civil calendar.
DosDateTime CivilTime(std::int64_t localSeconds) {
  const std::int64_t days = FloorDiv(localSeconds, DaySeconds);
  const std::int64_t inDay = localSeconds - days * DaySeconds;
  // Days to year, month and day, in eras of 400 years from 0000-03-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DosDateTime t;
  t.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.Year = static_cast<int>(yoe + era * 400 + (t.Month <= 2 ? 1 : 0));
  t.Hour = static_cast<int>(inDay / 3600);
  t.Minute = static_cast<int>(inDay / 60 % 60);
  t.Second = static_cast<int>(inDay % 60);
  return t;
}

bool SameTime(const DosDateTime& a, const DosDateTime& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute &&
         a.Second == b.Second;
}

PackedTime PackLocal(const DosDateTime& local) {
  if (local.Year < 1980) return static_cast<PackedTime>(EarliestPacked);
  if (local.Year > 2107) return static_cast<PackedTime>(LatestPacked);
  return static_cast<PackedTime>(
      PackFields(local.Year, local.Month, local.Day, local.Hour, local.Minute, local.Second));
}
}  // namespace

PackedTime PackHostTime(std::int64_t unixSeconds) {
  // Far outside the range the host's local time may not even answer; the clamp holds anyway.
  if (unixSeconds < 0) return static_cast<PackedTime>(EarliestPacked);
  if (unixSeconds > std::int64_t{4354992000}) return static_cast<PackedTime>(LatestPacked);  // 2108-01-03 UTC
  DosDateTime local;
  if (!HostLocalTime(unixSeconds, local)) return static_cast<PackedTime>(EarliestPacked);
  return PackLocal(local);
}

PackedTime HostTimePacker::Pack(std::int64_t unixSeconds) {
  if (unixSeconds < 0 || unixSeconds > std::int64_t{4354992000}) return PackHostTime(unixSeconds);
  const std::int64_t day = FloorDiv(unixSeconds, DaySeconds);
  if (day != day_) {
    day_ = day;
    const std::int64_t first = day * DaySeconds, last = first + DaySeconds - 1;
    std::int64_t lastOffset = 0;
    DosDateTime hostFirst, hostLast;
    // The offset at both ends of the day, and the host's own local time
    // there equal to the offset added: no switch and no leap second between.
    steady_ = HostUtcOffset(first, offset_) && HostUtcOffset(last, lastOffset) && lastOffset == offset_ &&
              HostLocalTime(first, hostFirst) && HostLocalTime(last, hostLast) &&
              SameTime(hostFirst, CivilTime(first + offset_)) && SameTime(hostLast, CivilTime(last + offset_));
  }
  if (!steady_) return PackHostTime(unixSeconds);
  return PackLocal(CivilTime(unixSeconds + offset_));
}

std::int64_t UnpackToHostTime(PackedTime packed) {
  auto u = static_cast<std::uint32_t>(packed);
  DosDateTime local;
  local.Year = static_cast<int>(u >> 25) + 1980;
  local.Month = static_cast<int>((u >> 21) & 15);
  local.Day = static_cast<int>((u >> 16) & 31);
  local.Hour = static_cast<int>((u >> 11) & 31);
  local.Minute = static_cast<int>((u >> 5) & 63);
  local.Second = static_cast<int>(u & 31) * 2;
  return HostSecondsOf(local);
}
