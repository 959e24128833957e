#include "config/Settings.h"

#include <cstdio>
#include <string>

#include "config/BbsConfig.h"
#include "config/SettingsParser.h"
#include "core/TextHelpers.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"

namespace {

constexpr std::string_view SettingsFileName = "zirk.ini";
constexpr std::string_view CaretText = "^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^";
static_assert(CaretText.size() == 45);

// The program's directory: its full path cut after the last backslash.
std::string ProgramDirectory() {
  const std::string& path = DosProgramPath();
  std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// After the drive table changed, the same host directory under its new DOS
// name, so HomeDir and everything derived from it stay reachable.
std::string Reexpressed(const std::string& dosDir, const std::string& hostDir) {
  std::string dos;
  if (hostDir.empty() || !DosPathOf(hostDir, dos)) return dosDir;
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  return dos;
}

}  // namespace

std::string DefaultMessageMinus2(std::string_view sysopName) {
  if (sysopName.size() > 35) sysopName = sysopName.substr(0, 35);
  return std::string(CaretText.substr(0, 44 - sysopName.size())) + " " + std::string(sysopName);
}

std::string VisibleText(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char code[5];
      std::snprintf(code, sizeof code, "<%02X>", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::optional<StartupFailure> ReadSettings() {
  SettingsReader reader;
  return reader.Read();
}

std::optional<StartupFailure> SettingsReader::Read() {
  SetSettingsDefaults(Settings);

  // HomeDir may be longer than its field on a deep host path: the file is
  // still found through the whole name, and HomeDir is left empty rather than
  // cut into another directory.
  std::string homeDir = ProgramDirectory();
  std::string homeHost;
  if (!homeDir.empty()) HostPathOf(homeDir, homeHost);
  std::string settingsPath = homeDir + std::string(SettingsFileName);
  FullPath = FullUpperPath(settingsPath);
  if (homeDir.size() <= Settings.HomeDir.Capacity()) Settings.HomeDir = homeDir;

  SettingsFileResult result = ReadSettingsFile(Settings, settingsPath);
  if (result.OpenError != DosOk)
    return StartupFailure{"Err: " + FullPath + "\nCannot read the settings file: " +
                          DosErrorText(result.OpenError, result.OpenCause) + "\n"};
  if (result.ErrorLine != 0)
    return StartupFailure{"Err: " + FullPath + "\nLine#" + std::to_string(result.ErrorLine) + ": " +
                          VisibleText(result.ErrorText) + "\n"};
  if (result.DrivesMapped) {
    FinishDriveTable();
    homeDir = Reexpressed(homeDir, homeHost);
    Settings.HomeDir = homeDir.size() <= Settings.HomeDir.Capacity() ? homeDir : std::string();
  }
  // Without HomeDir the work directory and the BBS home would fall back to
  // the drive's root: the program would work on the wrong directory.
  if (homeDir.size() > Settings.HomeDir.Capacity())
    return StartupFailure{"Err: the program's directory is longer than " + std::to_string(Settings.HomeDir.Capacity()) +
                          " characters:\n" + VisibleText(homeDir) + "\n"};

  if (Settings.InternalViewExts.Empty()) Settings.InternalViewExts = ".ANS.ASC.DIZ";
  if (std::optional<StartupFailure> failure = BbsConfig.Read(Settings)) return failure;
  if (!result.MessageMinus2Read) Settings.CreditMessages[2] = DefaultMessageMinus2(Settings.SysopName.View());
  return std::nullopt;
}
