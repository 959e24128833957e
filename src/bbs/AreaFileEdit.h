#pragma once
// The area database and DESCRIPT.ION edited by a command that moves or
// deletes files: records and lines taken out and put in, the rest of each
// file as another program left it.
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/AreaFileRecord.h"
#include "core/EntryList.h"
#include "core/SharedFile.h"
#include "platform/dos/DosTypes.h"

// Four times what the list can hold: a database a node grew meanwhile still
// reads whole.
constexpr std::size_t MaxDatabaseBytes = std::size_t{4} * EntryListLimit * AreaFileRecordSize;

// A DESCRIPT.ION line to add: the entry's name and its text.
struct NewLine {
  std::string Name;
  std::string Text;
};

// A rewrite as a DOS code: 0 once the new bytes are in place (or nothing
// needed writing).
DosResult RewriteCode(const RewriteResult& result);

// Rewrites a database from what it holds now, keeping its attributes: edit
// changes its whole records (false: nothing to write). A node that writes
// meanwhile makes it read and edit again, so the node's records stay.
DosResult EditDatabase(const std::string& path, const std::function<bool(std::string&)>& edit);

// The DESCRIPT.ION of directory (a DOS path ending in a backslash) as it is
// now, without the lines of the names in dropped (in capitals; a line's name
// compared without regard to case) and with the added lines at its end,
// merged again when a node writes meanwhile. A file that would not change is
// left as it is, and none is made for no line. cleanup as for DosRewriteFile.
DosResult EditDescriptionLines(const std::string& directory, const std::unordered_set<std::string>& dropped,
                               const std::vector<NewLine>& added, TempCleanup cleanup = TempCleanup::Scan);
