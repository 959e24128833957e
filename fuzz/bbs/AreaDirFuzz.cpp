// The file-area reader on an arbitrary AreaDir.<n>: whole records only,
// every path normalised within its 80 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Conferences.h"
#include "core/SettingsRecord.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

// Each input overwrites the same AreaDir.7 in a directory kept for the whole run, goes through
// LoadAreas, and is then checked area by area; a broken rule aborts, which the fuzzer reports as a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  static bool ready = [] {
    std::string dos;
    if (!DosPathOf(dir.Path(), dos)) std::abort();
    Settings.AreaDataDir = dos + "\\";
    return true;
  }();
  (void)ready;
  WriteHostFile(dir / "AreaDir.7", std::string(reinterpret_cast<const char*>(data), size));
  Conference conference;
  conference.Record.ConfNumber = 7;
  LoadAreas(conference);
  // The division drops a trailing fragment, so two and a half records must give two areas.
  if (conference.Areas.Count() != static_cast<int>(size / FileAreaRecordSize)) std::abort();
  conference.Areas.ForEach([](const FileArea& area) {
    std::string_view path = area.Record.AreaPath.View();
    if (path.empty() || path.size() > 80) std::abort();
    // At exactly 80 characters a closing backslash may not have fitted.
    if (path.size() < 80 && path.back() != '\\') std::abort();
    for (char c : path)
      if (c >= 'a' && c <= 'z') std::abort();
    if (area.Record.AreaName.Size() > 251 || area.Record.AreaDbName.Size() > 15) std::abort();
  });
  return 0;
}
