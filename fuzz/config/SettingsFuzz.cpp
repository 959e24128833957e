// The settings reader the program uses, on arbitrary text: it ends in a
// result, never reads past a line, and every field it fills stays within its
// capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/SettingsParser.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetDriveTable();  // a [DRIVES] line may have mapped letters
  SettingsRecord settings;
  SetSettingsDefaults(settings);
  DosTextReader reader;
  reader.OpenBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  SettingsFileResult result = ReadSettingsLines(settings, reader);
  if (result.ErrorLine < 0 || result.ErrorText.size() > SettingsLineLength) std::abort();
  if (settings.InternalViewExts.Size() > 40 || settings.MaintainCommand.Size() > 80) std::abort();
  for (const auto& viewer : settings.ExternalViewers)
    if (viewer.Exts.Size() > 40 || viewer.Command.Size() > 80) std::abort();
  for (int status = 0; status <= 6; ++status) settings.StatusPair(status);
  if (!result.DrivesMapped && DriveHostRoot('C') != "/") std::abort();
  ResetDriveTable();
  return 0;
}
