// The settings reader the program uses, on arbitrary bytes: whatever it read
// into the record (up to the first bad line), written out again as a
// settings file, reads back to the same record. A value the reader stores in
// a form it does not read back the same (cut, case, a number or colour, a
// yes/no byte) or a written line it refuses shows up as a difference.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/SettingsParser.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"

namespace {

SettingsFileResult Read(SettingsRecord& settings, std::string_view bytes) {
  SetSettingsDefaults(settings);
  DosTextReader reader;
  reader.OpenBytes(bytes);
  return ReadSettingsLines(settings, reader);
}

// A yes/no field as a settings file says it; any other byte cannot be said,
// so it is written in a form that reads back as no and shows up.
std::string YesNo(std::uint8_t value) { return value == 1 ? "Y" : value == 0 ? "N" : std::to_string(value); }

// A state of the record no settings file gives, written as a comment line:
// the record read back lacks it, so the two texts differ.
std::string Unsayable(const char* what) { return std::string("; ") + what; }

// Everything of the record a settings file can set, as one: the same record
// gives the same text and different ones give different texts, since every
// key is fixed and a value runs to the end of its line. The [DRIVES] lines
// go into the drive table, not the record, and are left out.
std::string SettingsText(const SettingsRecord& s, bool messageMinus2Read) {
  auto pair = [](std::uint8_t first, std::uint8_t second) {
    return std::to_string(first) + "," + std::to_string(second);
  };
  std::vector<std::string> lines = {
      "[SYSTEM]",
      "USEDOSDESC=" + YesNo(s.UseDosDesc),
      "AUTOSNAP=" + YesNo(s.AutoSnap),
      "CONFIGBBS=" + s.BbsHome.Str(),
      "WORKDIR=" + s.WorkDir.Str(),
      "[ADD]",
      "IMPORTDES=" + YesNo(s.ImportDes),
  };
  if (s.AddEnabled == 1) {
    // The reader drops a command's trailing blanks before it cuts the
    // command to 80 characters, so a cut command may end in blanks that no
    // MAINTAIN line can give; they are the one thing compared without.
    std::string command = s.MaintainCommand.Str();
    while (!command.empty() && command.back() == ' ') command.pop_back();
    lines.push_back("MAINTAIN=" + command);
  } else if (s.AddEnabled != 0 || !s.MaintainCommand.Empty()) {
    lines.push_back(Unsayable("a command without MAINTAIN"));
  }
  lines.insert(lines.end(), {
                                "[CREDIT]",
                                "DELETEUSER=" + YesNo(s.CreditDeleteUser),
                                "DELETEFILE=" + YesNo(s.CreditDeleteFile),
                                "OFFLINE=" + YesNo(s.CreditOffline),
                                "FACTOR=" + std::to_string(s.CreditFactor),
                                "MSG-1=" + s.CreditMessages[1].Str(),
                                "MSG+1=" + s.CreditMessages[3].Str(),
                                "MSG+2=" + s.CreditMessages[4].Str(),
                            });
  if (messageMinus2Read) {
    lines.push_back("MSG-2=" + s.CreditMessages[2].Str());
  } else if (!s.CreditMessages[2].Empty()) {
    lines.push_back(Unsayable("a MSG-2 text without a MSG-2 line"));
  }
  lines.push_back("[INTERNAL]");
  if (!s.InternalViewExts.Empty()) lines.push_back(s.InternalViewExts.Str());
  lines.push_back("[EXTERNAL]");
  for (const ExternalViewer& viewer : s.ExternalViewers) {
    if (!viewer.Exts.Empty()) lines.push_back(viewer.Exts.Str() + "=" + viewer.Command.Str());
  }
  lines.insert(lines.end(), {
                                "[DELETE]",
                                "DELETEFILE=" + YesNo(s.DeleteFileOnDisk),
                                "CLEANUP=" + YesNo(s.DeleteRecord),
                                "[COLOR]",
                                "ONLINE=" + pair(s.OnlineColor, s.OnlineBarColor),
                                "NOTONLINE=" + pair(s.NotOnlineColor, s.NotOnlineBarColor),
                                "DIRECTORY=" + pair(s.DirectoryColor, s.DirectoryBarColor),
                                "NOTFOUND=" + pair(s.NotFoundColor, s.NotFoundBarColor),
                                "NOTINDIR=" + pair(s.NotInDirColor, s.NotInDirBarColor),
                                "SELECT=" + pair(s.SelectColor, s.SelectBarColor),
                                "KEYS=" + pair(s.KeyLabelColor, s.KeyNumberColor),
                                "EDIT=" + pair(s.EditColor, s.EditActiveColor),
                                "INFO=" + pair(s.InfoColor, s.ProgressColor),
                                "TEXT=" + std::to_string(s.TextColor),
                                "WIN=" + std::to_string(s.FrameColor),
                            });
  return DosTextBytes(lines);
}

[[noreturn]] void Fail(const char* what, const std::string& first, const std::string& second) {
  std::fprintf(stderr, "%s\n--- first:\n%s\n--- second:\n%s\n", what, first.c_str(), second.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetDriveTable();  // a [DRIVES] line may have mapped letters
  SettingsRecord settings;
  SettingsFileResult result = Read(settings, std::string_view(reinterpret_cast<const char*>(data), size));
  if (result.ErrorLine < 0 || result.ErrorText.size() > SettingsLineLength) std::abort();
  if (!result.DrivesMapped && DriveHostRoot('C') != "/") std::abort();
  for (int status = 0; status <= 6; ++status) settings.StatusPair(status);
  // No settings line sets these.
  if (!settings.HomeDir.Empty() || !settings.UploaderMessage().Empty() || !settings.AreaDataDir.Empty() ||
      !settings.MainDataDir.Empty() || !settings.SysopName.Empty() || settings.KilobytesPerPoint != 0 ||
      settings.ConfigBbsMissing != 0)
    std::abort();

  const std::string written = SettingsText(settings, result.MessageMinus2Read);
  SettingsRecord reread;
  SettingsFileResult again = Read(reread, written);
  if (again.ErrorLine != 0) Fail("the written settings have a bad line", written, again.ErrorText);
  if (again.MessageMinus2Read != result.MessageMinus2Read) Fail("MSG-2 read differs", written, "");
  const std::string rewritten = SettingsText(reread, again.MessageMinus2Read);
  if (rewritten != written) Fail("the settings read back differ", written, rewritten);
  ResetDriveTable();
  return 0;
}
