// Writing the listing back: the area database and DESCRIPT.ION, each replaced
// whole and safely, and the failures that keep the changes pending.
#include <string>

#include "core/Conference.h"
#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseMerge.h"
#include "filelist/Descriptions.h"
#include "filelist/Listing.h"
#include "filelist/WriteFailure.h"
#include "screen/Screen.h"

std::string RewriteFailureText(const RewriteResult& result) {
  std::string text = DosErrorText(result.Code, result.Code.Cause());
  for (const std::string& leftover : result.Leftovers) text += "; left behind: " + leftover;
  return text;
}

void ReportWriteFailure(ListerCore& app, std::string_view what, std::string_view file, std::string_view reason,
                        std::string_view notice) {
  std::string text = std::string(what) + " " + std::string(file) + " not written: " + std::string(reason);
  if (!app.LastWriteFailure.empty()) app.LastWriteFailure += "; ";
  app.LastWriteFailure += text;

  std::string message(notice);
  std::string name(file);
  // A long path keeps its end, where the file's name is.
  if (message.size() + name.size() > NoticeWidth)
    name = "..." + name.substr(name.size() - (NoticeWidth - message.size() - 3));
  ShowNotice(message + name);
}

bool WrittenOrReported(ListerCore& app, std::string_view what, std::string_view file, const RewriteResult& result) {
  if (result.Outcome == RewriteOutcome::ChangedMeanwhile) {
    // Writing now would drop what the other program keeps adding: the
    // change stays pending for the next write back.
    ReportWriteFailure(app, what, file, "another program kept writing it (" + std::to_string(MergeAttempts) + " tries)",
                       "Kept changing, not written: ");
    return false;
  }
  if (result.Outcome == RewriteOutcome::NotReplaced) {
    ReportWriteFailure(app, what, file, RewriteFailureText(result));
    return false;
  }
  return true;
}

namespace {

// A database larger than this is no area database the listing could have
// come from: it is not read into memory.
constexpr std::size_t MaxDatabaseBytes = std::size_t{4} * EntryListLimit * AreaFileRecordSize;

// After a merged write the entries stand for the records as written: their
// places, the records they took from other programs, and what the file now
// holds is the snapshot the next write compares with.
void TakeMerge(ListerCore& app, DatabaseMerge& merge) {
  int i = 0;
  std::size_t adopted = 0;
  app.Entries.ForEach([&](ListEntry& e) {
    const auto at = static_cast<std::size_t>(i++);
    if (merge.Adopts[at]) e.Record = merge.Adopted[adopted++];
    if ((e.Flags & InDatabase) && merge.Indexes[at] < 0) e.Flags &= static_cast<std::uint8_t>(~InDatabase);
    e.DatabaseIndex = merge.Indexes[at];
  });
  app.LoadedDatabase = std::move(merge.Written);
  if (merge.ChangedElsewhere.empty()) return;
  std::string text = "Changed elsewhere too: " + merge.ChangedElsewhere.front();
  if (merge.ChangedElsewhere.size() > 1) text += " +" + std::to_string(merge.ChangedElsewhere.size() - 1);
  ShowNotice(text);
}

// A credit already in user.lst whose notice could not reach the database:
// named on row 1 and in the report at the end, so it is not given twice.
void ReportUnsavedCredits(ListerCore& app) {
  if (app.CreditsNotSaved.empty()) return;
  std::string names;
  for (const std::string& name : app.CreditsNotSaved) names += (names.empty() ? "" : ", ") + name;
  app.LastWriteFailure += "; credit applied in user.lst, its notice not saved: " + names;
  ShowNotice("Credit applied, notice not saved: " + names);
}

}  // namespace

bool WriteDatabase(ListerCore& app) {
  FileArea* area = app.EntriesArea();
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
  std::uint8_t attr = 0;
  if (DosGetAttributes(path, attr) != DosOk) attr = AttrArchive;
  attr &= AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
  // What BBS nodes and other programs wrote since the load must survive:
  // the file as it is now is merged with the listing's changes, again when
  // it changed before the merge was in its place.
  DatabaseMerge merge;
  bool readFailed = false;
  RewriteResult result = RewriteMerged(path, attr, [&](MergeRound& round) {
    std::string current;
    const DosResult read = ReadShared(path, current, MaxDatabaseBytes);
    if (read != DosOk && read != DosFileNotFound) {
      readFailed = true;
      return read;
    }
    // Records a node appended to the file the last round replaced; a part
    // of a record would shift every record after it, and is no record.
    const bool carries = !round.Carried.empty();
    if (current.size() % AreaFileRecordSize == 0 && round.Carried.size() % AreaFileRecordSize == 0)
      current += round.Carried;
    merge = MergeDatabase(current, app.LoadedDatabase, app.Entries);
    // A database that already holds these bytes is left as it is: no
    // temporary file, no rename, nothing for the nodes to read again. A
    // missing one is created, empty or not.
    round.WriteNothing = round.Read.Exists && !carries && merge.Bytes == current;
    round.Bytes = merge.Bytes;
    return DosOk;
  });
  if (readFailed) {
    ReportWriteFailure(app, "area database", path, std::string("it cannot be read: ") + DosErrorText(result.Code));
    return false;
  }
  if (!WrittenOrReported(app, "area database", path, result)) return false;
  app.CreditsNotSaved.clear();
  TakeMerge(app, merge);
  app.AreaDirty = 0;
  return true;
}

bool FlushListing(ListerCore& app) {
  app.LastWriteFailure.clear();
  bool written = true;
  if (app.DescriptionsDirty) written = WriteDescriptions(app) && written;
  if (app.AreaDirty) {
    const bool database = WriteDatabase(app);
    if (!database) ReportUnsavedCredits(app);
    written = database && written;
  }
  return written;
}

std::string FinishCore(ListerCore& core) {
  if (FlushListing(core)) return {};
  return core.LastWriteFailure.empty() ? "changes could not be written" : core.LastWriteFailure;
}
