#pragma once
// The report on every area of the BBS: records whose file is missing (and
// not off line), files on disk without a record, records whose size differs
// from the file's, records whose Path names another directory, record names
// that are no DOS name, names held by more than one area, and the AreaDir
// files and databases that could not be read. It reads the directories and
// the index and writes nothing.
#include <string>
#include <vector>

#include "core/Conference.h"
#include "core/EntryList.h"

class AreaIndex;

struct AreaReport {
  std::vector<std::string> Lines;  // the text, line by line, without line ends
  int Findings = 0;                // what it found; 0: the BBS is clean
};

// Renews the index for conferences and reports on every area of them.
AreaReport BuildAreaReport(AreaIndex& index, const EntryList<Conference>& conferences);
