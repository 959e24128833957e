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
}  // namespace

PackedTime PackHostTime(std::int64_t unixSeconds) {
  // Far outside the range the host's local time may not even answer; the clamp holds anyway.
  if (unixSeconds < 0) return static_cast<PackedTime>(EarliestPacked);
  if (unixSeconds > std::int64_t{4354992000}) return static_cast<PackedTime>(LatestPacked);  // 2108-01-03 UTC
  DosDateTime local;
  if (!HostLocalTime(unixSeconds, local)) return static_cast<PackedTime>(EarliestPacked);
  if (local.Year < 1980) return static_cast<PackedTime>(EarliestPacked);
  if (local.Year > 2107) return static_cast<PackedTime>(LatestPacked);
  return static_cast<PackedTime>(
      PackFields(local.Year, local.Month, local.Day, local.Hour, local.Minute, local.Second));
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
