#pragma once
// DOS process services: environment, the program's own path, the DOS
// version, the clock, a delay, free memory.
#include <cstdint>
#include <string>
#include <string_view>

// Captures the program's own full path (from the host) as a DOS path. Tests
// may set it to anything.
void CaptureProgramPath();
void SetProgramPath(const std::string& dosPath);
const std::string& DosProgramPath();

// The DOS major version the sharing modes depend on (3 or later here).
std::uint8_t DosMajorVersion();
void SetDosMajorVersion(std::uint8_t major);  // tests of the DOS 2 fallback

// Environment lookup; "" when unset.
std::string DosGetEnv(std::string_view name);

struct DosDateTime {
  int Year = 1980, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};
DosDateTime DosNow();
// Tests may freeze the clock; null restores the system clock.
void SetDosClock(const DosDateTime* frozen);

void DosDelay(int milliseconds);
// Tests may take the pause over (to count it instead of sleeping); null
// restores the real one.
using DosDelayFunction = void (*)(int milliseconds);
void SetDosDelay(DosDelayFunction delay);
// A steady clock in milliseconds, for waits and bounds (async-signal-safe).
std::int64_t MonotonicMs();

// Memory available to the program, in bytes.
std::uint64_t DosFreeMemory();
