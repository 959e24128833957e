#include "external/AddToBbs.h"

#include <optional>
#include <string>

#include "archives/ArchiveDescription.h"
#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "external/ChildRunner.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/Descriptions.h"
#include "filelist/ListLine.h"
#include "filelist/Listing.h"
#include "platform/dos/ChildProcess.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"
#include "screen/Screen.h"

namespace {

// Points for a size: kilobytes per point, remainder dropped. Without a
// kilobytes-per-point value every file is worth nothing rather than a
// division by zero.
std::int16_t PointsFor(std::int32_t size) {
  if (Settings.KilobytesPerPoint == 0) return 0;
  std::int32_t kilobytes = size / 1024;
  return static_cast<std::int16_t>(kilobytes / static_cast<std::int32_t>(Settings.KilobytesPerPoint));
}

// The description the uploader packed into the archive fills the record's
// lines; the number of lines taken. Row 1 says what was taken, or why an
// archive could not give one; a file that is no archive or holds no
// description is the common case and says nothing. A notice of the
// maintenance run is not covered.
int TakeArchiveDescription(AreaFileRecord& record, const std::string& file, std::string_view shownName,
                           bool mayNotify) {
  const ArchiveDescription description = ReadArchiveDescription(file, shownName);
  const bool worthSaying = description.Outcome != DescriptionOutcome::NoDescription &&
                           description.Outcome != DescriptionOutcome::NotAnArchive;
  if (mayNotify && worthSaying) ShowNotice(description.Report);
  if (description.Outcome != DescriptionOutcome::Taken) return 0;
  int taken = 0;
  for (const std::string& line : description.Lines) record.DescLines[taken++] = line;
  return taken;
}

std::string MaintainProgram() {
  if (!Settings.MaintainCommand.Empty()) return Settings.MaintainCommand.Str();
  return Settings.BbsHome.Str() + "MAINTAIN.BAT";
}

}  // namespace

bool MaintainCommandLine(std::string_view file, CountedString<255>& command) {
  std::string text = "/C ";
  if (CommandsUseHostShell()) {
    // The sysop's own command is run as written; the paths we put in are
    // host paths, each one shell word whatever its bytes.
    std::string program, fileWord, workWord;
    if (!Settings.MaintainCommand.Empty()) program = Settings.MaintainCommand.Str();
    else if (!HostShellWord(MaintainProgram(), program)) return false;
    if (!HostShellWord(std::string(file), fileWord) || !HostShellWord(Settings.WorkDir.Str(), workWord)) return false;
    text += program + " " + fileWord + " " + workWord;
  } else {
    text += MaintainProgram() + " " + std::string(file) + " " + Settings.WorkDir.Str();
  }
  if (text.size() > CountedString<255>::Capacity()) return false;
  command = text;
  return true;
}

bool ReadImportDes(std::string_view path, std::vector<std::string>& lines) {
  lines.clear();
  DosTextReader reader;
  if (OpenSharedText(path, reader) != DosOk) return false;
  std::string line;
  while (static_cast<int>(lines.size()) < ImportDesLines && reader.ReadLine(line, ImportDesLineLength))
    lines.push_back(line.substr(0, ImportDesLineLength));
  reader.Close();
  return true;
}

namespace {

// Why the entry cannot be added, or nothing when it can.
std::optional<Outcome> AddRefusal(const ListerCore& app, const ListEntry& entry) {
  // A record holds only an 8.3 name; a longer one would name another file.
  if (!IsDosName(entry.Name.View()))
    return Outcome::Refused("not a DOS 8.3 name", "Not a DOS 8.3 name: " + entry.Name.Str());
  // A record is matched by its name, and the name's records merge with its
  // owner: one added for another case variant would be a second record of
  // the owner.
  if (const ListEntry* owner = NameOwner(app.Entries, entry); owner && owner != &entry)
    return Outcome::Refused("listed as " + owner->HostName,
                            "Not added: " + entry.Name.Str() + " is listed as " + owner->HostName);
  return std::nullopt;
}

// The new record of an entry, as the sysop uploaded it now.
void FillNewRecord(const ListerCore& app, ListEntry& entry) {
  entry.Flags |= InDatabase;
  AreaFileRecord& record = entry.Record;
  record.Path = app.Directory;
  record.WhenUp = entry.Time;
  record.WhenAdded = CurrentPackedTime();
  record.Uploader = Settings.SysopName;
  record.Offline = 0;
  record.FreeFile = 0;
  record.Points = PointsFor(entry.Size);
  record.FileSize = entry.Size;
  record.Password = "";
  record.SendTo = "";
  record.Downloads = 0;
  record.SpareFlag = 0;
  record.FileName = entry.Name;
  record.OfflineMark = 0;
  for (auto& line : record.DescLines) line = "";
  entry.Status = StatusOnline;
}

// Runs the maintenance command and takes its IMPORT.DES, else the archive's
// FILE_ID.DIZ, into the record; answers how many lines were taken.
int RunMaintenance(ListerCore& app, const CountedString<255>& command, const std::string& file,
                   AreaFileRecord& record) {
  // Only an IMPORT.DES the command writes now belongs to this file: one left
  // by an earlier run (whose command failed, or did not write one) would
  // become this file's description.
  const std::string importDes = Settings.WorkDir.Str() + "IMPORT.DES";
  bool importFresh = Settings.ImportDes;
  if (importFresh) {
    const DosResult erased = EraseShared(importDes);
    importFresh = erased == DosOk || erased == DosFileNotFound || erased == DosPathNotFound;
  }

  RunCommandLine(app, command);

  int taken = 0;
  if (importFresh) {
    std::vector<std::string> lines;
    if (ReadImportDes(importDes, lines)) {
      for (const std::string& line : lines) record.DescLines[taken++] = line;
      EraseShared(importDes);
    }
  } else if (Settings.ImportDes) {
    ShowNotice("Old IMPORT.DES not removed: not imported");
  }
  // The maintenance command gave no description lines: the archive's own.
  if (taken == 0) {
    const bool noticeShown = !LastRunOutcome().Failure.empty() || (Settings.ImportDes && !importFresh);
    taken = TakeArchiveDescription(record, file, record.FileName.View(), !noticeShown);
  }
  return taken;
}

}  // namespace

Outcome AddToBbs(ListerCore& app) {
  ListEntry* entryPointer = app.CurrentEntry();
  if (entryPointer == nullptr || app.CurrentArea == nullptr) return Outcome::Refused("no area listed");
  ListEntry& entry = *entryPointer;
  if (entry.Flags & InDatabase) return Outcome::Refused("in the database already");
  if (entry.Attr & AttrDirectory) return Outcome::Refused("a directory");
  // The database would be rewritten without the records the listing left
  // out, or could not be written at all.
  if (RefuseDatabaseChange(app, "Listing incomplete: nothing added")) return DatabaseChangeRefused(app);
  if (std::optional<Outcome> refusal = AddRefusal(app, entry)) return Notify(*refusal);
  std::string file;
  if (!EntryPath(app.Directory.View(), entry, file)) return Outcome::Refused("no path for the name");
  CountedString<255> command;
  if (Settings.AddEnabled && !MaintainCommandLine(file, command))
    return Notify(Outcome::Refused({}, "Command line too long: nothing added"));
  FillNewRecord(app, entry);
  AreaFileRecord& record = entry.Record;
  app.RequestRepaint();

  if (!Settings.AddEnabled) {
    record.DescLines[0] = entry.Description;
    if (entry.Description.Empty() && TakeArchiveDescription(record, file, entry.Name.View(), true) > 0 &&
        (Settings.AutoSnap || !Settings.UseDosDesc)) {
      // What the next load would derive from the record, the list line and
      // DESCRIPT.ION show now.
      entry.Description = DeriveDescription(record);
      RenewDescriptionColumn(entry);
      app.DescriptionsDirty = 1;
    }
    // The new record must reach the database like every other change.
    app.AreaDirty = 1;
    return Outcome::Done();
  }

  const int taken = RunMaintenance(app, command, file, record);
  if (Settings.AutoSnap && entry.Description.Empty()) {
    if (!(Settings.ImportDes && taken == 0)) entry.Description = DeriveDescription(record);
    RenewDescriptionColumn(entry);
    app.DescriptionsDirty = 1;
  }
  app.AreaDirty = 1;
  return Outcome::Done();
}
