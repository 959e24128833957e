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

namespace {

// What stands behind an answer 5, where the platform knows it.
const char* CauseText(DosCause cause) {
  switch (cause) {
    case DosCause::SharingConflict: return "in use by another program";
    case DosCause::LockConflict: return "locked by another program";
    case DosCause::ReadOnlyAttribute: return "read-only file";
    case DosCause::PermissionDenied: return "permission denied";
    case DosCause::ReadOnlyFileSystem: return "read-only file system";
    case DosCause::Directory: return "is a directory";
    case DosCause::Device: return "is a device";
    case DosCause::Fifo: return "is a FIFO";
    case DosCause::Socket: return "is a socket";
    case DosCause::DirectoryUnreadable: return "its directory could not be read";
    case DosCause::None: break;
  }
  return nullptr;
}

}  // namespace

const char* DosErrorText(DosResult code, DosCause cause) {
  if (code == DosAccessDenied)
    if (const char* text = CauseText(cause)) return text;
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

std::string RewriteFailureText(const RewriteResult& result) {
  std::string text = DosErrorText(result.Code, result.Cause);
  for (const std::string& leftover : result.Leftovers) text += "; left behind: " + leftover;
  return text;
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
    ReportWriteFailure(app, "area database", path, RewriteFailureText(result));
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
