#include "config/BbsConfig.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "platform/Platform.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"

namespace {

template <std::size_t N>
CountedString<N> CountedAt(const std::uint8_t* buffer, std::size_t offset) {
  CountedString<N> s;
  s.FromBytes(buffer + offset);
  return s;
}

std::uint16_t UInt16At(const std::uint8_t* buffer, std::size_t offset) {
  return static_cast<std::uint16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

// Reads from handle until the buffer is full or the file ends.
DosResult ReadUpTo(int handle, std::uint8_t* buffer, std::size_t size, std::size_t& total) {
  total = 0;
  while (total < size) {
    std::size_t done = 0;
    DosResult result = DosRead(handle, buffer + total, size - total, done);
    if (result != DosOk) return result;
    if (done == 0) break;
    total += done;
  }
  return DosOk;
}

}  // namespace

void BbsConfigReader::TakeFields(SettingsRecord& settings, std::string_view bytes) {
  // Fields behind the end of a short file read as empty or zero.
  Buffer.fill(0);
  std::size_t n = bytes.size() < Buffer.size() ? bytes.size() : Buffer.size();
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), Buffer.begin());
  TakeBufferFields(settings);
}

void BbsConfigReader::TakeBufferFields(SettingsRecord& settings) const {
  const std::uint8_t* buffer = Buffer.data();
  settings.BbsHome = CountedAt<80>(buffer, BbsConfigOffset::SystemDir);
  if (settings.WorkDir.Empty()) {
    CountedString<80> base = CountedAt<80>(buffer, BbsConfigOffset::WorkBase);
    settings.WorkDir = base.Str() + std::to_string(UInt16At(buffer, BbsConfigOffset::WorkNumber));
  }
  settings.KilobytesPerPoint = UInt16At(buffer, BbsConfigOffset::KilobytesPerPoint);
  settings.SysopName = CountedAt<35>(buffer, BbsConfigOffset::SysopName);
  settings.AreaDataDir = CountedAt<80>(buffer, BbsConfigOffset::AreaDataDir);
  settings.MainDataDir = CountedAt<80>(buffer, BbsConfigOffset::MainDataDir);
}

void SettleWorkDir(SettingsRecord& settings) {
  std::string dir = settings.WorkDir.Str();
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  if (dir.empty()) dir = settings.HomeDir.Str() + "WORK";
  settings.WorkDir = dir;
  // An existing directory or a missing parent is no reason to stop.
  DosMakeDir(settings.WorkDir.View());
  settings.WorkDir.Append("\\");
}

std::optional<StartupFailure> BbsConfigReader::Read(SettingsRecord& s) {
  if (s.BbsHome.Empty()) {
    s.BbsHome = DosGetEnv("BBSDIR");
    if (s.BbsHome.Empty()) s.BbsHome = s.HomeDir;
  }
  if (s.BbsHome.Empty() || s.BbsHome.View().back() != '\\') s.BbsHome.Append("\\");

  DosHandle handle;
  const std::string configPath = s.BbsHome.Str() + "CONFIG.BBS";
  if (OpenShared(configPath, 1, handle) != DosOk) {
    s.ConfigBbsMissing = 1;
    return std::nullopt;
  }
  s.ConfigBbsMissing = 0;
  std::size_t size = 0;
  bool readFailed = ReadUpTo(handle.Get(), Buffer.data(), Buffer.size(), size) != DosOk;
  // Fields behind the end of a short file read as empty or zero.
  std::fill(Buffer.begin() + static_cast<std::ptrdiff_t>(size), Buffer.end(), 0);
  // Let go of the file before what follows: the error ends the start-up, and
  // the work directory is settled with the file closed.
  handle.Close();
  TakeBufferFields(s);
  // The report names the file that was opened: after a failed read the
  // directory taken from the buffer may name some other place.
  if (readFailed) return StartupFailure{"DiskErr: " + FullUpperPath(configPath) + "\n"};
  SettleWorkDir(s);
  return std::nullopt;
}
