#pragma once
// DESCRIPT.ION of the listed directory, and descriptions derived from records.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/AreaFileRecord.h"
#include "core/EntryList.h"
#include "core/ListEntry.h"
#include "platform/dos/DosTypes.h"

class ListerCore;

// The listed directory's DESCRIPT.ION in two steps: the file's lines, read
// before the entries are complete (the load reads them while the directory
// search runs), then given to the entries on disk. Seen: the file is there,
// or could not be told absent.
struct DescriptionFileLines {
  bool Seen = false;
  // The lines one after another in one text, each line where Spans says
  // (its start and length): a large file is read without a string per line.
  std::string Text;
  std::vector<std::pair<std::size_t, std::size_t>> Spans;
  // For each line, the hash of the name it is matched by (NameIndex), taken
  // as it is read, while the search may still run.
  std::vector<std::uint64_t> NameHashes;
  std::size_t Count() const { return Spans.size(); }
  std::string_view Line(std::size_t i) const { return std::string_view(Text).substr(Spans[i].first, Spans[i].second); }
};
DescriptionFileLines ReadDescriptionLines(const ListerCore& app);
DescriptionFileLines ReadDescriptionLines(std::string_view path);
void TakeDescriptions(ListerCore& app, const DescriptionFileLines& file);
void TakeDescriptionLines(const DescriptionFileLines& file, EntryList<ListEntry>& entries);
// Replaces the file from the entries; lines of the old file that the listing
// does not stand for are kept. False (and DescriptionsDirty still set) when
// the file could not be replaced.
bool WriteDescriptions(ListerCore& app);
std::string DeriveDescription(const AreaFileRecord& record);

// How an entry's name is written at the start of its line: in double quotes
// when it holds a blank, so that it reads back whole.
std::string WrittenName(std::string_view name);
// The file a line describes, whole (other tools quote names with blanks).
std::string_view DescribedName(std::string_view line);
// The file of a directory (a DOS path ending in a backslash).
std::string DescriptionFilePath(std::string_view directory);
// The descriptions of the file at path given to the entries on disk; false
// when there is certainly no such file.
bool ReadDescriptionFile(std::string_view path, EntryList<ListEntry>& entries);
// The lines of the DESCRIPT.ION of directory as it is now, then those of
// carried; none when the file is certainly not there. 0, or why they could
// not all be read (then the file is not to be replaced). bytes, when given,
// gets the file's bytes as read.
DosResult PresentLines(std::string_view directory, std::string_view carried, std::vector<std::string>& present,
                       std::string* bytes = nullptr);
// The new contents of the file of directory: one line per entry on disk that
// has a description, in list order, then every line of the present file that
// names something in the directory for which the listing writes no line
// (names compared without regard to case) and which no listed entry read.
//
// The present file is merged by line with the listing's changes: for an
// entry the listing did not change since the load, a line another program
// wrote, changed or removed meanwhile is taken; where both changed, the
// listing's text is written and the name reported.
// A present file whose lines cannot all be read (it cannot be opened, the
// directory cannot be searched, a read fails) answers its DOS code, with
// its cause for a 5, and leaves bytes alone: it must not be replaced.
DosResult DescriptionFileBytes(const EntryList<ListEntry>& entries, std::string_view directory, std::string& bytes);

struct DescriptionMerge {
  std::string Bytes;
  // The file's bytes as the merge read them (empty when there is none).
  std::string Present;
  // For each entry in list order: the text its line now has ("" for none).
  std::vector<std::string> Texts;
  std::vector<std::string> ChangedElsewhere;
};
// The same, with what the entries' lines become and what both changed.
// carried: text another program appended to the file after it was last
// read, whose lines count as the present file's last ones.
DosResult MergeDescriptions(const EntryList<ListEntry>& entries, std::string_view directory, DescriptionMerge& merge,
                            std::string_view carried = {});
