#pragma once
// DESCRIPT.ION of the listed directory, and descriptions derived from records.
#include <string>
#include <string_view>

#include "core/AreaFileRecord.h"
#include "core/EntryList.h"
#include "core/ListEntry.h"
#include "platform/dos/DosTypes.h"

class ListerCore;

void ReadDescriptions(ListerCore& app);
// Replaces the file from the entries; lines of the old file that the listing
// does not stand for are kept. False (and DescriptionsDirty still set) when
// the file could not be replaced.
bool WriteDescriptions(ListerCore& app);
std::string DeriveDescription(const AreaFileRecord& record);

// The file of a directory (a DOS path ending in a backslash).
std::string DescriptionFilePath(std::string_view directory);
// The descriptions of the file at path given to the entries on disk.
void ReadDescriptionFile(std::string_view path, EntryList<ListEntry>& entries);
// The new contents of the file of directory: one line per entry on disk that
// has a description, in list order, then every line of the present file that
// names something in the directory for which the listing writes no line
// (names compared without regard to case) and which no listed entry read.
// A present file whose lines cannot all be read (it cannot be opened, the
// directory cannot be searched, a read fails) answers its DOS code, with
// DosLastCause for a 5, and leaves bytes alone: it must not be replaced.
DosResult DescriptionFileBytes(const EntryList<ListEntry>& entries, std::string_view directory, std::string& bytes);
