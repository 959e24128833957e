#pragma once
// F6: a file, its database record and its DESCRIPT.ION line moved from the
// listed area to another one. The steps are ordered so that a failure, or
// the death of the program, at any point leaves the file whole in one of the
// two areas at least, never a partial file under its name and never a record
// of a file that is not whole: the file first (whole under both names), then
// the target's database and DESCRIPT.ION, then the listed area's database,
// then the original goes. A failed step undoes the ones before it; a move cut
// short completes when it is made again.
#include <string>

#include "core/Outcome.h"

class ListerCore;
struct FileArea;

// Moves the current entry to target; row 1 says what was done or went wrong.
Outcome MoveEntry(ListerCore& app, const FileArea& target);
