#pragma once
// Finding the BBS installation and reading the few values the program needs
// from CONFIG.BBS; settling the work directory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "config/StartupFailure.h"
#include "core/SettingsRecord.h"

// The program reads at most this many bytes of CONFIG.BBS.
constexpr std::size_t BbsConfigBufferSize = 8920;

// Offsets of the fields read from CONFIG.BBS.
namespace BbsConfigOffset {
constexpr std::size_t SystemDir = 2;
constexpr std::size_t AreaDataDir = 245;
constexpr std::size_t MainDataDir = 326;
constexpr std::size_t WorkBase = 488;
constexpr std::size_t SysopName = 893;
constexpr std::size_t KilobytesPerPoint = 965;
constexpr std::size_t WorkNumber = 1204;
}  // namespace BbsConfigOffset

// Reads CONFIG.BBS through a buffer of its own.
class BbsConfigReader {
 public:
  // Reads CONFIG.BBS from BbsHome (else BBSDIR, else HomeDir) into settings;
  // ConfigBbsMissing when it does not open; the "DiskErr: " report when it
  // opens but cannot be read.
  [[nodiscard]] std::optional<StartupFailure> Read(SettingsRecord& settings);
  // Takes the values of CONFIG.BBS from its first bytes (a shorter file reads
  // as zeros behind its end): BbsHome, WorkDir when empty, KilobytesPerPoint,
  // SysopName, AreaDataDir, MainDataDir.
  void TakeFields(SettingsRecord& settings, std::string_view bytes);

 private:
  // The values from Buffer, whatever of it the file filled.
  void TakeBufferFields(SettingsRecord& settings) const;

  // The file's first bytes, zeros behind the end of a shorter one.
  std::array<std::uint8_t, BbsConfigBufferSize> Buffer{};
};

// The last steps: trailing blanks and one backslash off, HomeDir + "WORK"
// when empty, the directory made (one level), one backslash on.
void SettleWorkDir(SettingsRecord& settings);
