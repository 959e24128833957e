// The user-file readers and the credit update on arbitrary uindex and
// user.lst bytes: the first two bytes give the length of uindex, the rest is
// user.lst. The credit touches only the two credit bytes of the one record
// it found, and never a record that is not whole in the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bbs/Users.h"
#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "fixtures/DefaultCore.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  static std::string dataDir;
  static ListerCore* app = [] {
    ListerCore* core = DefaultCore(dir);
    dataDir = DosDirectoryOf(dir);
    return core;
  }();
  if (size < 2) return 0;
  const std::size_t indexSize = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
  const std::string index(reinterpret_cast<const char*>(data) + 2, indexSize);
  const std::string list(reinterpret_cast<const char*>(data) + 2 + indexSize, size - 2 - indexSize);
  WriteHostFile(dir / "uindex", index);
  WriteHostFile(dir / "user.lst", list);
  Settings.MainDataDir = dataDir;
  Settings.CreditDeleteUser = 0;  // no question: nobody answers it here
  Settings.CreditFactor = 3;

  // The uploader is the last whole index record's name, so that the search runs to its end.
  app->ClearEntries();
  app->Entries.Append(std::make_unique<ListEntry>());
  app->SelectIndex(0);
  ListEntry& entry = *app->CurrentEntry();
  entry.Record.Points = 7;
  if (index.size() >= UserIndexRecordBytes) {
    UserIndexRecord record;
    RecordFromBytes(record, index.data() + (index.size() / UserIndexRecordBytes - 1) * UserIndexRecordBytes);
    entry.Record.Uploader = record.IndexName.View();
  }
  int handle = -1;
  std::int64_t position = -1;
  if (DosOpen(dataDir + "uindex", AccessRead | ShareDenyNone, handle) == DosOk) {
    position = FindUserIndex(handle, UpperCase(entry.Record.Uploader.View()));
    DosClose(handle);
  }
  if (position >= static_cast<std::int64_t>(index.size() / UserIndexRecordBytes)) std::abort();

  const CreditOutcome outcome = CreditUploader(*app);

  const std::string after = ReadHostFile(dir / "user.lst");
  if (after.size() != list.size()) std::abort();
  const bool whole = position >= 0 && static_cast<std::size_t>(position + 1) * UserRecordBytes <= list.size();
  if (outcome == CreditOutcome::Written && !whole) std::abort();
  if (outcome == CreditOutcome::NoAccount && whole) std::abort();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const bool credit =
        outcome == CreditOutcome::Written && (i == static_cast<std::size_t>(position) * UserRecordBytes + 291 ||
                                              i == static_cast<std::size_t>(position) * UserRecordBytes + 292);
    if (!credit && after[i] != list[i]) std::abort();
  }
  return 0;
}
