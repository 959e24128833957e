/*
 * Both edits hand RewriteMerged a callback that reads the file as it stands, changes it in memory
 * and fills in the round's bytes, or sets WriteNothing. A later round brings Carried, what a node
 * added meanwhile, and RewriteCode turns the outcome into one DOS code.
 */
#include "bbs/AreaFileEdit.h"

#include <string_view>

#include "core/TextHelpers.h"
#include "filelist/Descriptions.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"

DosResult RewriteCode(const RewriteResult& result) {
  if (result.Outcome == RewriteOutcome::Replaced || result.Outcome == RewriteOutcome::ReplacedNotDurable) return DosOk;
  // A failure that carries no code of its own must not come back as zero, which callers take for
  // success.
  return result.Code ? result.Code : DosWriteFault;
}

DosResult EditDatabase(const std::string& path, const std::function<bool(std::string&)>& edit) {
  std::uint8_t attr = AttrArchive;
  if (DosGetAttributes(path, attr) != DosOk) attr = AttrArchive;
  // Other attribute bits, such as the directory bit, are not passed on to the rewritten file.
  attr &= AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
  return RewriteCode(RewriteMerged(path, attr, [&](MergeRound& round) {
    std::string bytes;
    const DosResult read = ReadShared(path, bytes, MaxDatabaseBytes);
    // A missing database is no error: edit still runs and can put in the first records.
    if (read != DosOk && read != DosFileNotFound) return read;
    // A partial record at the end is cut, so that records appended next start on a record
    // boundary.
    bytes.resize(bytes.size() - bytes.size() % AreaFileRecordSize);
    if (!round.Carried.empty()) {
      // An earlier round replaced the file with the edit made: only the
      // records a node appended to the old file meanwhile are added (the
      // edit made again would find nothing to take out and write nothing,
      // or add its records twice).
      if (round.Carried.size() % AreaFileRecordSize == 0) bytes += round.Carried;
      round.Bytes = std::move(bytes);
      return DosOk;
    }
    round.WriteNothing = !edit(bytes);
    round.Bytes = std::move(bytes);
    return DosOk;
  }));
}

DosResult EditDescriptionLines(const std::string& directory, const std::unordered_set<std::string>& dropped,
                               const std::vector<NewLine>& added, TempCleanup cleanup) {
  return RewriteCode(RewriteMerged(
      DescriptionFilePath(directory), AttrArchive | AttrHidden,
      [&](MergeRound& round) {
        std::vector<std::string> lines;
        if (DosResult r = PresentLines(directory, round.Carried, lines)) return r;
        const std::size_t before = lines.size();
        // Taken out before the added lines go in, so a name in both lists has its line replaced.
        std::erase_if(lines, [&](const std::string& line) { return dropped.contains(UpperCase(DescribedName(line))); });
        round.WriteNothing = lines.size() == before && added.empty() && round.Carried.empty();
        for (const NewLine& line : added) lines.push_back(WrittenName(line.Name) + " " + line.Text);
        round.Bytes = DosTextBytes(lines);
        return DosOk;
      },
      cleanup));
}
