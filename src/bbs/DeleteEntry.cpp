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

Outcome DeleteEntry(ListerCore& app) {
  ListEntry* entry = app.CurrentEntry();
  if (!entry) return Outcome::Refused("nothing listed");
  if (entry->Attr & AttrDirectory) return Outcome::Refused("a directory");
  const bool eraseFile = Settings.DeleteFileOnDisk && (entry->Flags & OnDisk);
  if (!eraseFile && !Settings.DeleteRecord) return Outcome::Refused("nothing to delete by the settings");
  // Removing a record from a database the listing does not hold whole would
  // lose the records it left out, and from one that cannot be written it
  // would come back; the file stays too, so nothing is half done.
  if (Settings.DeleteRecord && RefuseDatabaseChange(app, "Listing incomplete: nothing deleted"))
    return DatabaseChangeRefused(app);

  if (eraseFile) {
    std::string path;
    if (!EntryPath(app.Directory.View(), *entry, path)) return Outcome::Refused("no path for the name");
    // A file that is still there keeps its entry, its DESCRIPT.ION line and
    // its record.
    // A file another node removed meanwhile is gone, which is what the sysop
    // asked for: that counts as erased.
    const DosResult result = EraseShared(path);
    if (result != DosOk && result != DosFileNotFound) {
      const std::string cause = DosErrorText(result, result.Cause());
      return Notify(Outcome::Failed(cause, "Not erased: " + entry->Name.Str() + " (" + cause + ")"));
    }
    entry->Flags &= static_cast<std::uint8_t>(~OnDisk);
    app.DescriptionsDirty = 1;
    entry->Status = StatusNotFound;
  }

  if (Settings.DeleteRecord) {
    entry->Flags &= static_cast<std::uint8_t>(~InDatabase);
    entry->Status = StatusNotOnline;
    app.AreaDirty = 1;
    app.RequestRepaint();
    if ((entry->Flags & (OnDisk | InDatabase)) == 0) {
      app.RemoveEntry(*entry);
    }
  }
  return Outcome::Done();
}
