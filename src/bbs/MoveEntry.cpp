#include "bbs/MoveEntry.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bbs/AreaFileEdit.h"
#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/Outcome.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseMerge.h"
#include "filelist/Descriptions.h"
#include "filelist/Listing.h"
#include "platform/dos/Dos.h"

namespace {

std::string RecordBytes(const AreaFileRecord& record) {
  char bytes[AreaFileRecordSize];
  RecordToBytes(record, bytes);
  return std::string(bytes, AreaFileRecordSize);
}

// The target database with the records added at its end, in their order.
DosResult AddRecords(const std::string& path, const std::vector<const AreaFileRecord*>& records) {
  return EditDatabase(path, [&](std::string& bytes) {
    for (const AreaFileRecord* record : records) bytes += RecordBytes(*record);
    return true;
  });
}

// Undoes AddRecords: for each record, the last one of the target with
// exactly its bytes goes.
void TakeRecordsBack(const std::string& path, const std::vector<const AreaFileRecord*>& records) {
  EditDatabase(path, [&](std::string& bytes) {
    bool taken = false;
    for (const AreaFileRecord* record : records) {
      const std::string mine = RecordBytes(*record);
      for (std::size_t at = bytes.size(); at >= AreaFileRecordSize;) {
        at -= AreaFileRecordSize;
        if (bytes.compare(at, AreaFileRecordSize, mine) != 0) continue;
        bytes.erase(at, AreaFileRecordSize);
        taken = true;
        break;
      }
    }
    return taken;
  });
}

// Whether the target's database already has the record being moved (a move
// of this entry cut short wrote it), or "" and refusal set (with the
// summary's reason where the notice names the entry).
struct TargetState {
  bool RecordThere = false;
  std::string Refusal;
  std::string Reason;
};

// Row 1's text when the file could not move, with the cause of an answer 5.
std::string NotMoved(const std::string& name, DosResult code) {
  return "Not moved: " + name + " (" + DosErrorText(code, code.Cause()) + ")";
}

// The outcome of a file that cannot be placed in the target: a name there
// is a refusal, anything else a failure.
Outcome NotPlaced(const std::string& name, DosResult code) {
  if (code.Cause() == DosCause::FileExists)
    return Outcome::Refused("exists in the target", "Not moved: " + name + " exists in the target");
  return Outcome::Failed(DosErrorText(code, code.Cause()), NotMoved(name, code));
}

// Row 1's text when a file of the target could not be read or written: the
// entry stays highlighted, so the room goes to the cause.
std::string TargetFault(const char* file, DosResult code) {
  return std::string("Target ") + file + ": " + DosErrorText(code, code.Cause());
}

// The database may hold no record of the name (with or without its file)
// but the one a move of this entry cut short left there: the same file
// already in place, and a record byte for byte the moved one (for an entry
// without a record, whichever record names it).
TargetState CheckTargetRecords(const std::string& bytes, const ListEntry& entry, const AreaFileRecord& moved,
                               bool filePlaced) {
  TargetState state;
  const std::string name = entry.Name.Str();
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
  }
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

// How many files a run holds placed at once: each keeps its source open
// until the original goes, so a long run settles in batches of at most this
// many, fewer where the host allows fewer handles (some are kept for the
// databases, the directories and the terminal).
constexpr int MaxQueued = 2000;
constexpr int HandlesKept = 64;

}  // namespace

// The target as read before the first file of a batch is placed: its
// database whole, and its DESCRIPT.ION read to the end. The fault of
// either refuses every entry of the batch, as it would each one alone.
struct MoveRun::Target {
  std::string Database;
  std::string DatabaseFault;
  std::string LinesFault;
};

// An entry whose file is placed in the target, waiting for the writes.
struct MoveRun::Pending {
  ListEntry* Entry = nullptr;
  std::string Name;
  DosFileMove File;
  AreaFileRecord Moved;
  bool HasRecord = false;
  bool AddRecord = false;
  std::string Text;
};

MoveRun::MoveRun(ListerCore& app, const FileArea& target, bool many) : app_(app), target_(target), many_(many) {}

MoveRun::~MoveRun() = default;

bool MoveRun::Full() const {
  static const int room = std::max(1, DosSetHandleCount(MaxQueued + HandlesKept) - HandlesKept);
  return pending_.size() >= static_cast<std::size_t>(room);
}

std::optional<Outcome> MoveRun::Queue() {
  if (!app_.CurrentEntry()) return Outcome::Refused("nothing listed");
  ListEntry& entry = *app_.CurrentEntry();
  auto pending = std::make_unique<Pending>();
  // Both paths keep the host spelling, and neither may leave its directory.
  std::string from, to;
  if (!EntryPath(app_.Directory.View(), entry, from) || !EntryPath(target_.Record.AreaPath.View(), entry, to))
    return Outcome::Refused("no path for the name");
  if (std::optional<Outcome> refusal = Refusal(app_, entry, target_)) return Notify(*refusal);
  const std::string name = entry.Name.Str();
  DosFileMove& file = pending->File;
  if (!names_) names_ = std::make_unique<DosTargetNames>();
  if (DosResult r = file.Check(from, to, names_.get())) return Notify(NotPlaced(name, r));
  if (!read_) {
    // Read once for the batch: the writes merge what nodes add meanwhile.
    read_ = std::make_unique<Target>();
    const DosResult read = ReadShared(AreaDatabasePath(target_), read_->Database, MaxDatabaseBytes);
    std::vector<std::string> lines;
    if (read != DosOk && read != DosFileNotFound) read_->DatabaseFault = TargetFault("database", read);
    else if (DosResult r = PresentLines(target_.Record.AreaPath.View(), {}, lines))
      read_->LinesFault = TargetFault("DESCRIPT.ION", r);
  }
  pending->HasRecord = entry.Flags & InDatabase;
  pending->Moved = entry.Record;
  pending->Moved.Path = target_.Record.AreaPath;
  if (!read_->DatabaseFault.empty()) return Notify(Outcome::Refused({}, read_->DatabaseFault));
  const TargetState state = CheckTargetRecords(read_->Database, entry, pending->Moved, file.AlreadyPlaced());
  if (!state.Refusal.empty()) return Notify(Outcome::Refused(state.Reason, state.Refusal));
  if (!read_->LinesFault.empty()) return Notify(Outcome::Refused({}, read_->LinesFault));
  // The file is whole in both areas before any record names it in the
  // target, and the records move before the original goes.
  // Another program may make the name meanwhile: never replaced.
  if (DosResult r = file.Place(!many_)) return Notify(NotPlaced(name, r));
  pending->Entry = &entry;
  pending->Name = name;
  pending->AddRecord = pending->HasRecord && !state.RecordThere;
  pending->Text = entry.FullDescription.empty() ? entry.Description.Str() : entry.FullDescription;
  pending_.push_back(std::move(pending));
  return std::nullopt;
}

std::vector<Outcome> MoveRun::Settle() {
  Batch pending = std::move(pending_);
  pending_.clear();
  read_.reset();  // the next batch reads the target as these writes left it
  // The batch's files note what they take back until it is settled.
  const std::unique_ptr<DosTargetNames> names = std::move(names_);
  std::vector<Outcome> outcomes;
  if (pending.empty()) return outcomes;
  // The names placed reach the disk before a record names any of them.
  if (many_) {
    if (DosResult r = pending.front()->File.FlushTarget()) {
      return TakeBackAll(
          pending, [&](const Pending& p) { return Outcome::Failed(DosErrorText(r, r.Cause()), NotMoved(p.Name, r)); });
    }
  }
  if (std::optional<Outcome> failed = WriteTarget(pending))
    return TakeBackAll(pending, [&](const Pending&) { return *failed; });
  bool anyRecord = false;
  for (const auto& p : pending) {
    anyRecord = anyRecord || p->HasRecord;
    LeaveListing(app_, *p->Entry);
  }
  // The listed database loses the records now, so that the originals can
  // go. Should that write fail, the files stay whole in both areas and a
  // move of them later completes; row 1 says "Not written" and the write
  // stays pending.
  const bool written = !anyRecord || WriteDatabase(app_);
  for (const auto& p : pending) outcomes.push_back(FinishEntry(*p, written));
  return outcomes;
}

std::vector<Outcome> MoveRun::TakeBackAll(const Batch& pending,
                                          const std::function<Outcome(const Pending&)>& outcomeOf) {
  for (const auto& p : pending) p->File.TakeBack();
  std::vector<Outcome> outcomes;
  for (const auto& p : pending) outcomes.push_back(Notify(outcomeOf(*p)));
  return outcomes;
}

std::optional<Outcome> MoveRun::WriteTarget(const Batch& pending) {
  const std::string database = AreaDatabasePath(target_);
  std::vector<const AreaFileRecord*> records;
  std::vector<NewLine> lines;
  for (const auto& p : pending) {
    if (p->AddRecord) records.push_back(&p->Moved);
    if (!p->Text.empty()) lines.push_back({p->Name, p->Text});
  }
  if (!records.empty()) {
    if (DosResult r = AddRecords(database, records)) return Outcome::Failed({}, TargetFault("database", r));
  }
  if (!lines.empty()) {
    // Any older line of a moved name is replaced.
    std::unordered_set<std::string> names;
    for (const NewLine& line : lines) names.insert(UpperCase(line.Name));
    if (DosResult r = EditDescriptionLines(target_.Record.AreaPath.Str(), names, lines)) {
      if (!records.empty()) TakeRecordsBack(database, records);
      return Outcome::Failed({}, TargetFault("DESCRIPT.ION", r));
    }
  }
  return std::nullopt;
}

Outcome MoveRun::FinishEntry(Pending& entry, bool listedWritten) {
  if (entry.HasRecord && !listedWritten) return Outcome::Failed("moved, but the listed database not written");
  if (DosResult r = entry.File.Finish()) {
    const std::string cause = DosErrorText(r, r.Cause());
    return Notify(
        Outcome::Failed("moved; still here (" + cause + ")", "Moved; still here: " + entry.Name + " (" + cause + ")"));
  }
  return Notify(Outcome::Done("Moved to " + target_.Record.AreaName.Str() + ": " + entry.Name));
}

Outcome MoveEntry(ListerCore& app, const FileArea& target) {
  MoveRun run(app, target, false);
  if (std::optional<Outcome> now = run.Queue()) return *now;
  return run.Settle().front();
}
