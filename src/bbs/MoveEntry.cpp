#include "bbs/MoveEntry.h"

#include <string>
#include <vector>

#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseMerge.h"
#include "filelist/Descriptions.h"
#include "filelist/Listing.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"

namespace {

FileArea* moveTarget = nullptr;

constexpr std::size_t MaxDatabaseBytes = std::size_t{4} * EntryListLimit * AreaFileRecordSize;

std::string RecordBytes(const AreaFileRecord& record) {
  char bytes[AreaFileRecordSize];
  RecordToBytes(record, bytes);
  return std::string(bytes, AreaFileRecordSize);
}

// Rewrites a database with bytes, keeping its attributes.
DosResult RewriteDatabase(const std::string& path, const std::string& bytes) {
  std::uint8_t attr = AttrArchive;
  if (DosGetAttributes(path, attr) != DosOk) attr = AttrArchive;
  attr &= AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
  const RewriteResult result = RewriteShared(path, bytes, attr);
  return result.Outcome == RewriteOutcome::NotReplaced ? (result.Code ? result.Code : DosWriteFault) : DosOk;
}

// The target database with the record added at its end.
DosResult AddRecord(const std::string& path, const AreaFileRecord& record) {
  std::string bytes;
  DosResult read = ReadShared(path, bytes, MaxDatabaseBytes);
  if (read != DosOk && read != DosFileNotFound) return read;
  bytes.resize(bytes.size() - bytes.size() % AreaFileRecordSize);
  return RewriteDatabase(path, bytes + RecordBytes(record));
}

// Undoes AddRecord: the last record of the target with exactly these bytes goes.
void TakeRecordBack(const std::string& path, const AreaFileRecord& record) {
  std::string bytes;
  if (ReadShared(path, bytes, MaxDatabaseBytes) != DosOk) return;
  const std::string mine = RecordBytes(record);
  for (std::size_t at = bytes.size() - bytes.size() % AreaFileRecordSize; at >= AreaFileRecordSize;) {
    at -= AreaFileRecordSize;
    if (bytes.compare(at, AreaFileRecordSize, mine) != 0) continue;
    bytes.erase(at, AreaFileRecordSize);
    RewriteDatabase(path, bytes);
    return;
  }
}

// The target directory's DESCRIPT.ION with the entry's line (any older line
// for that name replaced).
DosResult AddDescription(const std::string& directory, const std::string& name, const std::string& text) {
  const std::string path = DescriptionFilePath(directory);
  std::vector<std::string> lines;
  DosTextReader reader;
  DosResult opened = OpenSharedText(path, reader);
  if (opened != DosOk && opened != DosFileNotFound) return opened;
  std::string line;
  while (opened == DosOk && reader.ReadLine(line, 65535))
    if (UpperCase(line.substr(0, line.find(' '))) != UpperCase(name)) lines.push_back(line);
  reader.Close();
  lines.push_back((name.find(' ') == std::string::npos ? name : "\"" + name + "\"") + " " + text);
  const RewriteResult result = RewriteShared(path, DosTextBytes(lines), AttrArchive | AttrHidden);
  return result.Outcome == RewriteOutcome::NotReplaced ? (result.Code ? result.Code : DosWriteFault) : DosOk;
}

// Why an entry cannot move, or "" when it can.
std::string Refusal(const ListerCore& app, const ListEntry& entry, const FileArea& target, const std::string& to) {
  if (!(entry.Flags & OnDisk) || (entry.Attr & AttrDirectory)) return "Not moved: " + entry.Name.Str() + " is no file";
  if (DatabaseIncomplete(app)) return "Listing incomplete: nothing moved";
  if (!AreaDatabaseNameValid(target)) return "Not moved: the target's database name is refused";
  if (target.Record.AreaPath.View() == app.Directory.View()) return "Not moved: that is the listed directory";
  std::uint8_t attr = 0;
  if (DosGetAttributes(to, attr) == DosOk) return "Not moved: " + entry.Name.Str() + " exists in the target";
  return "";
}

// The entry leaves the listing: its record and line are written back with
// the listed area's next write.
void LeaveListing(ListerCore& app, ListEntry& entry) {
  if (entry.Flags & InDatabase) app.AreaDirty = 1;
  if (!entry.Description.Empty()) app.DescriptionsDirty = 1;
  if (entry.Tagged && app.TaggedCount > 0) --app.TaggedCount;
  --app.EntryTotal;
  app.CurrentEntry = nullptr;
  app.Entries.Remove(&entry);
  app.RedrawList = 1;
}

}  // namespace

void SetMoveTarget(FileArea* area) { moveTarget = area; }

void MoveEntry(ListerCore& app) {
  if (!app.CurrentEntry || !moveTarget) return;
  ListEntry& entry = *app.CurrentEntry;
  const FileArea& target = *moveTarget;
  // Both paths keep the host spelling, and neither may leave its directory.
  std::string from, to;
  if (!EntryPath(app.Directory.View(), entry, from) || !EntryPath(target.Record.AreaPath.View(), entry, to)) return;
  if (std::string refusal = Refusal(app, entry, target, to); !refusal.empty()) {
    ShowNotice(refusal);
    return;
  }
  const std::string name = entry.Name.Str();
  const std::string database = AreaDatabasePath(target);
  const bool hasRecord = entry.Flags & InDatabase;
  AreaFileRecord moved = entry.Record;
  moved.Path = target.Record.AreaPath;
  if (hasRecord) {
    if (DosResult r = AddRecord(database, moved)) {
      ShowNotice("Not moved: " + name + " (target database: " + DosErrorText(r) + ")");
      return;
    }
  }
  if (DosResult r = DosMoveFile(from, to)) {
    if (hasRecord) TakeRecordBack(database, moved);
    ShowNotice("Not moved: " + name + " (" + DosErrorText(r) + ")");
    return;
  }
  const std::string text = entry.FullDescription.empty() ? entry.Description.Str() : entry.FullDescription;
  if (!text.empty()) {
    if (DosResult r = AddDescription(target.Record.AreaPath.Str(), name, text)) {
      // The file goes back, and its record: the description is not lost.
      DosMoveFile(to, from);
      if (hasRecord) TakeRecordBack(database, moved);
      ShowNotice("Not moved: " + name + " (target descriptions: " + DosErrorText(r) + ")");
      return;
    }
  }
  LeaveListing(app, entry);
  // The listed database loses the record now, so that it is in one database.
  if (hasRecord && !WriteDatabase(app)) return;  // row 1 says "Not written"; it stays pending
  ShowNotice("Moved to " + target.Record.AreaName.Str() + ": " + name);
}
