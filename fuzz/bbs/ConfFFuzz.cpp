// The conference reader on an arbitrary Conf.f: whole records only, names
// cut to their field, each conference's AreaDir.<n> looked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Conferences.h"
#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "fixtures/DefaultCore.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"

// Each input replaces Conf.f in one lasting directory, and LoadConferences reads it into a core
// that is built once and reused, with both data directories set to that place.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  static ListerCore* app = [] {
    ListerCore* core = DefaultCore(dir);
    Settings.MainDataDir = DosDirectoryOf(dir);
    Settings.AreaDataDir = DosDirectoryOf(dir);
    return core;
  }();
  WriteHostFile(dir / "Conf.f", std::string(reinterpret_cast<const char*>(data), size));
  // The core outlives the input, so conferences from the previous run would otherwise upset the
  // count below.
  app->Conferences.Clear();
  LoadConferences(*app);
  if (app->Conferences.Count() != static_cast<int>(size / ConferenceRecordSize)) std::abort();
  app->Conferences.ForEach([](const Conference& conference) {
    // No AreaDir file is written here, so whatever number a record holds, its conference must end
    // up without areas.
    if (conference.Record.ConfName.Size() > 87 || conference.Areas.Count() != 0) std::abort();
  });
  return 0;
}
