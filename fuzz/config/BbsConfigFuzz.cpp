// The CONFIG.BBS fields on arbitrary bytes: a file of any length, length
// bytes of any value; no field is read past its end or past the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/BbsConfig.h"
#include "config/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SettingsRecord settings;
  SetSettingsDefaults(settings);
  if (size > 0 && (data[0] & 1)) settings.WorkDir = "C:\\SET\\";  // the setting wins over the derivation
  BbsConfigReader().TakeFields(settings, std::string_view(reinterpret_cast<const char*>(data), size));
  if (settings.BbsHome.Size() > 80 || settings.AreaDataDir.Size() > 80 || settings.MainDataDir.Size() > 80 ||
      settings.WorkDir.Size() > 80 || settings.SysopName.Size() > 35)
    std::abort();
  if ((size > 0 && (data[0] & 1)) && settings.WorkDir.View() != "C:\\SET\\") std::abort();
  if (DefaultMessageMinus2(settings.SysopName.View()).size() != 45) std::abort();
  return 0;
}
