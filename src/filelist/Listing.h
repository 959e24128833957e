#pragma once
// From a path to the listing: path validation, the area of a directory, the
// load (database, directory scan, descriptions, lines) and the write back.
#include <memory>
#include <string_view>

#include "filelist/ListEntry.h"

class ListerCore;

// Makes path the listing's path when it names something that can be listed;
// writes the old listing's pending changes first. False: nothing changed.
bool SetPath(ListerCore& app, std::string_view path);
void FindCurrentArea(ListerCore& app);
void LoadListing(ListerCore& app);
void ScanDirectory(ListerCore& app);
void WriteDatabase(ListerCore& app);
void FlushListing(ListerCore& app);

// The entry operations of a load.
std::unique_ptr<ListEntry> NewEntry(std::int16_t order);
void EntryFromRecord(ListEntry& entry, const AreaFileRecord& record);
struct DosFindData;
void MergeDirEntry(ListEntry& entry, const DosFindData& found);
