#include "bbs/DeleteEntry.h"

#include <string>

#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/Listing.h"
#include "filelist/WriteFailure.h"
#include "screen/Screen.h"

namespace {}  // namespace

void DeleteEntry(ListerCore& app) {
  ListEntry* entry = app.CurrentEntry;
  if (!entry || (entry->Attr & AttrDirectory)) return;
  const bool eraseFile = Settings.DeleteFileOnDisk && (entry->Flags & OnDisk);
  if (!eraseFile && !Settings.DeleteRecord) return;
  // Removing a record from a database the listing does not hold whole would
  // lose the records it left out, and from one that cannot be written it
  // would come back; the file stays too, so nothing is half done.
  if (Settings.DeleteRecord && RefuseDatabaseChange(app, "Listing incomplete: nothing deleted")) return;

  if (eraseFile) {
    std::string path;
    if (!EntryPath(app.Directory.View(), *entry, path)) return;
    // A file that is still there keeps its entry, its DESCRIPT.ION line and
    // its record.
    // A file another node removed meanwhile is gone, which is what the sysop
    // asked for: that counts as erased.
    const DosResult result = EraseShared(path);
    if (result != DosOk && result != DosFileNotFound) {
      ShowNotice("Not erased: " + entry->Name.Str() + " (" + DosErrorText(result, result.Cause()) + ")");
      return;
    }
    entry->Flags &= static_cast<std::uint8_t>(~OnDisk);
    app.DescriptionsDirty = 1;
    entry->Status = StatusNotFound;
  }

  if (Settings.DeleteRecord) {
    entry->Flags &= static_cast<std::uint8_t>(~InDatabase);
    entry->Status = StatusNotOnline;
    app.AreaDirty = 1;
    app.RedrawList = 1;
    if ((entry->Flags & (OnDisk | InDatabase)) == 0) {
      app.RemoveEntry(*entry);
    }
  }
}
