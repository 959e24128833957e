#pragma once
// From a path to the listing: path validation, the area of a directory, the
// load (database, directory scan, descriptions, lines) and the write back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DatabaseSnapshot.h"
#include "core/EntryList.h"
#include "core/ListEntry.h"
#include "platform/dos/Dos.h"

class ListerCore;
struct FileArea;

// The search attributes of a listing: read-only, directory and archive, so
// hidden and system files and volume labels are never listed.
constexpr std::uint8_t ListingSearchAttr = AttrReadOnly | AttrDirectory | AttrArchive;

// ListingIncomplete bits: the list reached its limit during the load.
constexpr std::uint8_t IncompleteDirectory = 0x01;  // directory entries were left out
constexpr std::uint8_t IncompleteDatabase = 0x02;   // database records were left out
// True when the entries do not hold every record of the area database, which
// then must not be rewritten from them (commands that change records refuse).
bool DatabaseIncomplete(const ListerCore& app);

// The header text of row 1: "Incomplete listing! " while the last load left
// something out, else "Read-only database! " while the database cannot be
// written; then the conference and area name, or the directory.
std::string HeaderText(const ListerCore& app);
// Writes the header text at column 2 of row 1, padded or cut to 55.
void DrawHeader(const ListerCore& app);

// Makes path the listing's path when it names something that can be listed
// and the old listing's pending changes could be written first. False:
// nothing changed (a directory or path too long for Directory or PathMask is
// refused like a missing one, never cut).
bool SetPath(ListerCore& app, std::string_view path);
// Makes the first area of the first conference whose directory is the listed
// one (IsListedArea) the current area; none when no area is.
void FindCurrentArea(ListerCore& app);
// Rebuilds Entries. Pending changes are written first; when they cannot be,
// the listing is kept as it is and false is returned.
bool LoadListing(ListerCore& app);
// Both true when nothing is left to write (also when there was nothing to
// write). A failure keeps the change flag, shows the file on row 1 and is
// described in LastWriteFailure.
bool WriteDatabase(ListerCore& app);
bool FlushListing(ListerCore& app);
// The end of a listing's life: writes back what is pending; what could not
// be written, for the program's exit: empty when every pending change was
// written.
[[nodiscard]] std::string FinishCore(ListerCore& core);

// The database file of an area: AreaDataDir followed by its AreaDbName.
std::string AreaDatabasePath(const FileArea& area);
// Whether the area's AreaDbName is a plain file name, so that its database
// lies in the area data directory. An area whose name is not (..\CONFIG.BBS,
// a drive, a separator) is listed without its database, which is never read
// or written then.
bool AreaDatabaseNameValid(const FileArea& area);
// Whether the area's directory is the listed one, compared as DOS paths
// compare: both in the full form SetPath gives a path (drive, capitals,
// "." and ".." resolved, a closing backslash), so "c:\files\up" is the
// area of C:\FILES\UP\. The entries on screen are then its files.
bool IsListedArea(const ListerCore& app, const FileArea& area);

// The two halves of a load, on an entry list alone. Each returns false when
// the list filled before everything fitted.
//
// One entry per whole 533-byte record of the file; a trailing fragment of
// fewer bytes is ignored (and dropped by the next rewrite). progress, when
// given, is told after each record how many of how many have been read.
// A file that cannot be opened contributes nothing.
// snapshot, when given, receives every record read, and each entry its place
// there (DatabaseIndex).
bool ReadAreaDatabase(std::string_view path, EntryList<ListEntry>& entries, std::int16_t& entryTotal,
                      const std::function<void(int read, int total)>& progress = {},
                      DatabaseSnapshot* snapshot = nullptr);
// Merges the directory search of pathMask into the entries: every entry of
// the same name takes the directory entry, and names that match none are
// appended in the order of the search.
bool MergeDirectory(std::string_view pathMask, EntryList<ListEntry>& entries, std::int16_t& entryTotal);
// The same in two steps: the search alone (it touches nothing of the
// listing's, so it may run beside the read of the database), then the merge
// of what it found.
// keepAtMost, when given, ends the search after that many entries: a listing
// that has no records to match stops there, its list full.
std::vector<DosFindData> SearchDirectory(std::string_view pathMask, std::size_t keepAtMost = SIZE_MAX);
bool MergeFound(std::vector<DosFindData>& found, EntryList<ListEntry>& entries, std::int16_t& entryTotal);
