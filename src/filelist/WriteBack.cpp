// Writing the listing back: the area database and DESCRIPT.ION, each replaced
// whole and safely, and the failures that keep the changes pending.
#include <string>

#include "core/Notice.h"
#include "core/ListerCore.h"
#include "core/Conference.h"
#include "core/SharedFile.h"
#include "core/SettingsRecord.h"
#include "filelist/Descriptions.h"
#include "filelist/Listing.h"
#include "filelist/WriteFailure.h"
#include "screen/Screen.h"

const char* DosErrorText(DosResult code) {
  switch (code) {
    case DosFileNotFound: return "file not found";
    case DosPathNotFound: return "path not found";
    case DosTooManyOpenFiles: return "too many open files";
    case DosAccessDenied: return "access denied";
    case DosInvalidDrive: return "invalid drive";
    case DosWriteFault: return "write fault";
    case DosReadFault: return "read fault";
    case DosDiskFull: return "disk full";
    default: return "DOS error";
  }
}

void ReportWriteFailure(ListerCore& app, std::string_view what, std::string_view file, std::string_view reason) {
  std::string text = std::string(what) + " " + std::string(file) + " not written: " + std::string(reason);
  if (!app.LastWriteFailure.empty()) app.LastWriteFailure += "; ";
  app.LastWriteFailure += text;

  std::string message = "Not written: ";
  std::string name(file);
  // A long path keeps its end, where the file's name is.
  if (message.size() + name.size() > NoticeWidth)
    name = "..." + name.substr(name.size() - (NoticeWidth - message.size() - 3));
  ShowNotice(message + name);
}

bool WriteDatabase(ListerCore& app) {
  // The entries carry the records of the area they were loaded from; that is
  // the database they belong in, even if another area became current since.
  FileArea* area = app.LoadedArea ? app.LoadedArea : app.CurrentArea;
  if (!area) return true;
  std::string path = AreaDatabasePath(*area);
  if (!AreaDatabaseNameValid(*area)) {
    ReportWriteFailure(app, "area database", path, "its name is not a plain file name");
    return false;
  }
  if (DatabaseIncomplete(app)) {
    ReportWriteFailure(app, "area database", path, "the listing does not hold all its records");
    return false;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(app.Entries.Count()) * AreaFileRecordSize);
  app.Entries.ForEach([&](const ListEntry& entry) {
    if (!(entry.Flags & InDatabase)) return;
    char record[AreaFileRecordSize];
    RecordToBytes(entry.Record, record);
    bytes.append(record, AreaFileRecordSize);
  });
  std::uint8_t attr = 0;
  if (DosGetAttributes(path, attr) != DosOk) attr = AttrArchive;
  attr &= AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
  RewriteResult result = RewriteShared(path, bytes, attr);
  if (result.Outcome == RewriteOutcome::NotReplaced) {
    ReportWriteFailure(app, "area database", path, DosErrorText(result.Code));
    return false;
  }
  app.AreaDirty = 0;
  return true;
}

bool FlushListing(ListerCore& app) {
  app.LastWriteFailure.clear();
  bool written = true;
  if (app.DescriptionsDirty) written = WriteDescriptions(app) && written;
  if (app.AreaDirty) written = WriteDatabase(app) && written;
  return written;
}
