#include "bbs/MoveEntry.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/Outcome.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseMerge.h"
#include "filelist/Descriptions.h"
#include "filelist/Listing.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"

namespace {

constexpr std::size_t MaxDatabaseBytes = std::size_t{4} * EntryListLimit * AreaFileRecordSize;

std::string RecordBytes(const AreaFileRecord& record) {
  char bytes[AreaFileRecordSize];
  RecordToBytes(record, bytes);
  return std::string(bytes, AreaFileRecordSize);
}

// A rewrite as a DOS code: 0 once the new bytes are in place.
DosResult RewriteCode(const RewriteResult& result) {
  if (result.Outcome == RewriteOutcome::Replaced || result.Outcome == RewriteOutcome::ReplacedNotDurable) return DosOk;
  return result.Code ? result.Code : DosWriteFault;
}

// Rewrites a database from what it holds now, keeping its attributes: edit
// changes its whole records (false: nothing to write). A node that writes
// meanwhile makes it read and edit again, so the node's records stay.
DosResult EditDatabase(const std::string& path, const std::function<bool(std::string&)>& edit) {
  std::uint8_t attr = AttrArchive;
  if (DosGetAttributes(path, attr) != DosOk) attr = AttrArchive;
  attr &= AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
  return RewriteCode(RewriteMerged(path, attr, [&](MergeRound& round) {
    std::string bytes;
    const DosResult read = ReadShared(path, bytes, MaxDatabaseBytes);
    if (read != DosOk && read != DosFileNotFound) return read;
    bytes.resize(bytes.size() - bytes.size() % AreaFileRecordSize);
    if (round.Carried.size() % AreaFileRecordSize == 0) bytes += round.Carried;
    round.WriteNothing = !edit(bytes);
    round.Bytes = std::move(bytes);
    return DosOk;
  }));
}

// The target database with the record added at its end.
DosResult AddRecord(const std::string& path, const AreaFileRecord& record) {
  return EditDatabase(path, [&](std::string& bytes) {
    bytes += RecordBytes(record);
    return true;
  });
}

// Undoes AddRecord: the last record of the target with exactly these bytes goes.
void TakeRecordBack(const std::string& path, const AreaFileRecord& record) {
  const std::string mine = RecordBytes(record);
  EditDatabase(path, [&](std::string& bytes) {
    for (std::size_t at = bytes.size(); at >= AreaFileRecordSize;) {
      at -= AreaFileRecordSize;
      if (bytes.compare(at, AreaFileRecordSize, mine) != 0) continue;
      bytes.erase(at, AreaFileRecordSize);
      return true;
    }
    return false;
  });
}

// The target directory's DESCRIPT.ION with the entry's line (any older line
// for that name replaced), merged again when a node writes meanwhile.
DosResult AddDescription(const std::string& directory, const std::string& name, const std::string& text) {
  return RewriteCode(RewriteMerged(DescriptionFilePath(directory), AttrArchive | AttrHidden, [&](MergeRound& round) {
    std::vector<std::string> lines;
    if (DosResult r = PresentLines(directory, round.Carried, lines)) return r;
    std::erase_if(
        lines, [&](const std::string& line) { return UpperCase(line.substr(0, line.find(' '))) == UpperCase(name); });
    lines.push_back((name.find(' ') == std::string::npos ? name : "\"" + name + "\"") + " " + text);
    round.Bytes = DosTextBytes(lines);
    return DosOk;
  }));
}

// What the target holds before anything is written: whether its database
// already has the record being moved (a move of this entry cut short wrote
// it), or "" and refusal set (with the summary's reason where the notice
// names the entry).
struct TargetState {
  bool RecordThere = false;
  std::string Refusal;
  std::string Reason;
};

// Row 1's text when the file could not move, with the cause of an answer 5.
std::string NotMoved(const std::string& name, DosResult code) {
  return "Not moved: " + name + " (" + DosErrorText(code, code.Cause()) + ")";
}

// Row 1's text when a file of the target could not be read or written: the
// entry stays highlighted, so the room goes to the cause.
std::string TargetFault(const char* file, DosResult code) {
  return std::string("Target ") + file + ": " + DosErrorText(code, code.Cause());
}

// The target's database and DESCRIPT.ION must both read whole, and the
// database may hold no record of the name (with or without its file) but
// the one a move of this entry cut short left there: the same file already
// in place, and a record byte for byte the moved one (for an entry without
// a record, whichever record names it).
TargetState ReadTarget(const FileArea& target, const ListEntry& entry, const AreaFileRecord& moved, bool filePlaced) {
  TargetState state;
  const std::string name = entry.Name.Str();
  std::string bytes;
  const DosResult read = ReadShared(AreaDatabasePath(target), bytes, MaxDatabaseBytes);
  if (read != DosOk && read != DosFileNotFound) {
    state.Refusal = TargetFault("database", read);
    return state;
  }
  const std::string mine = RecordBytes(moved);
  const bool hasRecord = (entry.Flags & InDatabase) != 0;
  bool other = false;
  for (std::size_t at = 0; at + AreaFileRecordSize <= bytes.size(); at += AreaFileRecordSize) {
    AreaFileRecord record;
    RecordFromBytes(record, bytes.data() + at);
    NormalizeFileName(record);  // a name in capitals or padded with blanks is the same name
    if (record.FileName.View() != LowerCase(name)) continue;
    if (filePlaced && (!hasRecord || bytes.compare(at, AreaFileRecordSize, mine) == 0)) state.RecordThere = true;
    else other = true;
  }
  if (other) {
    state.Refusal = "Not moved: " + name + " has a record in the target";
    state.Reason = "has a record in the target";
    return state;
  }
  std::vector<std::string> lines;
  if (DosResult r = PresentLines(target.Record.AreaPath.View(), {}, lines))
    state.Refusal = TargetFault("DESCRIPT.ION", r);
  return state;
}

// Why an entry cannot move, or nothing when it can.
std::optional<Outcome> Refusal(const ListerCore& app, const ListEntry& entry, const FileArea& target) {
  if (!(entry.Flags & OnDisk)) return Outcome::Refused("no file", "Not moved: " + entry.Name.Str() + " is no file");
  if (DatabaseIncomplete(app)) return Outcome::Refused("listing incomplete", "Listing incomplete: nothing moved");
  if (!AreaDatabaseNameValid(target))
    return Outcome::Refused("the target's database name is refused",
                            "Not moved: the target's database name is refused");
  if (IsListedArea(app, target))
    return Outcome::Refused("that is the listed directory", "Not moved: that is the listed directory");
  return std::nullopt;
}

// The entry leaves the listing: its record and line are written back with
// the listed area's next write.
void LeaveListing(ListerCore& app, ListEntry& entry) {
  if (entry.Flags & InDatabase) app.AreaDirty = 1;
  if (!entry.Description.Empty()) app.DescriptionsDirty = 1;
  app.RemoveEntry(entry);
  app.RequestRepaint();
}

}  // namespace

Outcome MoveEntry(ListerCore& app, const FileArea& target) {
  if (!app.CurrentEntry()) return Outcome::Refused("nothing listed");
  ListEntry& entry = *app.CurrentEntry();
  // Both paths keep the host spelling, and neither may leave its directory.
  std::string from, to;
  if (!EntryPath(app.Directory.View(), entry, from) || !EntryPath(target.Record.AreaPath.View(), entry, to))
    return Outcome::Refused("no path for the name");
  if (std::optional<Outcome> refusal = Refusal(app, entry, target)) return Notify(*refusal);
  const std::string name = entry.Name.Str();
  DosFileMove file;
  if (DosResult r = file.Check(from, to)) {
    if (r.Cause() == DosCause::FileExists)
      return Notify(Outcome::Refused("exists in the target", "Not moved: " + name + " exists in the target"));
    return Notify(Outcome::Failed(DosErrorText(r, r.Cause()), NotMoved(name, r)));
  }
  const std::string database = AreaDatabasePath(target);
  const bool hasRecord = entry.Flags & InDatabase;
  AreaFileRecord moved = entry.Record;
  moved.Path = target.Record.AreaPath;
  const TargetState state = ReadTarget(target, entry, moved, file.AlreadyPlaced());
  if (!state.Refusal.empty()) return Notify(Outcome::Refused(state.Reason, state.Refusal));
  // The file is whole in both areas before any record names it in the
  // target, and the records move before the original goes.
  if (DosResult r = file.Place()) {
    return Notify(Outcome::Failed(DosErrorText(r, r.Cause()), NotMoved(name, r)));
  }
  const bool addRecord = hasRecord && !state.RecordThere;
  if (addRecord) {
    if (DosResult r = AddRecord(database, moved)) {
      file.TakeBack();
      return Notify(Outcome::Failed({}, TargetFault("database", r)));
    }
  }
  const std::string text = entry.FullDescription.empty() ? entry.Description.Str() : entry.FullDescription;
  if (!text.empty()) {
    if (DosResult r = AddDescription(target.Record.AreaPath.Str(), name, text)) {
      if (addRecord) TakeRecordBack(database, moved);
      file.TakeBack();
      return Notify(Outcome::Failed({}, TargetFault("DESCRIPT.ION", r)));
    }
  }
  LeaveListing(app, entry);
  // The listed database loses the record now, so that the original can go.
  // Should that write fail, the file stays whole in both areas and a move of
  // it later completes; row 1 says "Not written" and the write stays pending.
  if (hasRecord && !WriteDatabase(app)) return Outcome::Failed("moved, but the listed database not written");
  if (DosResult r = file.Finish()) {
    const std::string cause = DosErrorText(r, r.Cause());
    return Notify(
        Outcome::Failed("moved; still here (" + cause + ")", "Moved; still here: " + name + " (" + cause + ")"));
  }
  return Notify(Outcome::Done("Moved to " + target.Record.AreaName.Str() + ": " + name));
}
