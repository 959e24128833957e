#pragma once
// One row of the listing: a file or directory on disk, a database record, or
// both.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/AreaFileRecord.h"
#include "core/EntryList.h"
#include "platform/CountedString.h"
#include "platform/dos/Dos.h"

// Flags bits.
constexpr std::uint8_t InDatabase = 0x01;
constexpr std::uint8_t OnDisk = 0x02;
// The host name the directory search found has no DOS form (HasDosForm):
// the entry is listed, marked, and refused by every command.
constexpr std::uint8_t NoDosForm = 0x04;

// Status codes; each selects a colour pair of the settings.
constexpr std::uint8_t StatusOnline = 1;
constexpr std::uint8_t StatusNotOnline = 2;
constexpr std::uint8_t StatusDirectory = 3;
constexpr std::uint8_t StatusNotFound = 4;
constexpr std::uint8_t StatusNotInDir = 5;

// The marker of column 1 of a list line: tagged, or done by a batch.
constexpr char TagGlyph = '\x10';
constexpr char DoneGlyph = '\xFA';

struct ListEntry {
  std::uint8_t Flags = 0;
  AreaFileRecord Record{};
  CountedString<79> Name;
  // The name as the directory search found it, byte for byte; empty for a
  // record whose file is not on disk. Name is what the listing shows and
  // matches records with; every path to the file is built from this one, so
  // that case variants each reach their own host file.
  std::string HostName;
  std::uint8_t Attr = 0;
  CountedString<40> Description;
  std::int32_t Size = 0;
  PackedTime Time = 0;
  std::uint8_t Tagged = 0;
  std::uint8_t Done = 0;
  CountedString<80> Line;
  std::uint8_t Status = 0;
  std::int16_t Order = 0;
  // The record's place in the listing's database snapshot (ListerCore::
  // LoadedDatabase); -1 for a record the listing added itself.
  std::int32_t DatabaseIndex = -1;

  // The whole DESCRIPT.ION text when it was longer than Description holds.
  // It is written back as long as Description is still its beginning, so a
  // rewrite keeps it until the description itself is changed.
  std::string FullDescription;
  // The DESCRIPT.ION text as the load (or the last write back) left it, so
  // that the write back can tell a line another program changed meanwhile.
  std::string LoadedDescription;
};

// The marker column 1 of the entry's line shows: tag, done, or blank.
inline char MarkerGlyph(const ListEntry& entry) { return entry.Tagged ? TagGlyph : entry.Done ? DoneGlyph : ' '; }

// A less-than test of two entries: the sort orders (filelist/Sorting.h).
using EntryLess = bool (*)(const ListEntry& a, const ListEntry& b);
// The order of the load (of the database, then of the directory): the order a
// listing starts in.
inline bool LessByOrder(const ListEntry& a, const ListEntry& b) { return a.Order < b.Order; }

// The entry operations of a load: a new entry with its load order, an entry
// filled from a database record, and the directory entry merged into one.
std::unique_ptr<ListEntry> NewEntry(std::int16_t order);
void EntryFromRecord(ListEntry& entry, const AreaFileRecord& record);
void MergeDirEntry(ListEntry& entry, const DosFindData& found);

// The DOS path of the entry's file in directory, built from its host name
// (its Name while it is not on disk) by DosJoinName. False, with a row-1
// notice naming the entry, for a name without a DOS form: the only way a
// command turns an entry name into a path.
bool EntryPath(std::string_view directory, const ListEntry& entry, std::string& path);
// The row-1 notice of a command refused because the entry's name has no DOS form.
void RefuseNoDosForm(const ListEntry& entry);

// Of the entries on disk shown under the entry's name (host names that differ
// only in case), the first loaded: the one the name's record merges with and
// its DESCRIPT.ION line belongs to. The entry itself when none comes before it.
const ListEntry& FirstOfName(const EntryList<ListEntry>& entries, const ListEntry& entry);
// The owner of every name's DESCRIPT.ION line at once, by Name: of the
// entries on disk a DOS path can name, FirstOfName's for each name (one
// pass, where FirstOfName walks the list for one entry); variants, when
// given, is set when some name has more than one of them.
std::unordered_map<std::string_view, ListEntry*> NameOwners(const EntryList<ListEntry>& entries,
                                                            bool* variants = nullptr);
