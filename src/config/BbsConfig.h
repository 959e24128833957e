#pragma once
// Finding the BBS installation and reading the few values the program needs
// from CONFIG.BBS; settling the work directory.
#include <cstddef>
#include <string_view>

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

// Reads CONFIG.BBS from BbsHome (else BBSDIR, else HomeDir) into Settings;
// ConfigBbsMissing when it does not open; "DiskErr: " and exit code 2 when
// it opens but cannot be read.
void ReadBbsConfig();

// Takes the values of CONFIG.BBS from its first bytes (a shorter file reads
// as zeros behind its end): BbsHome, WorkDir when empty, KilobytesPerPoint,
// SysopName, AreaDataDir, MainDataDir.
void TakeBbsConfigFields(SettingsRecord& settings, std::string_view bytes);
// The last steps: trailing blanks and one backslash off, HomeDir + "WORK"
// when empty, the directory made (one level), one backslash on.
void SettleWorkDir(SettingsRecord& settings);
