#pragma once
// F6: a file, its database record and its DESCRIPT.ION line moved from the
// listed area to another one. The steps are ordered so that a failure, or
// the death of the program, at any point leaves the file and its record
// findable in one of the two areas and never twice in one database: the
// target's database first, then the file, then the target's DESCRIPT.ION,
// then the listed area's database. A failed step undoes the ones before it.
#include <string>

class ListerCore;
struct FileArea;

// The area the next MoveEntry moves to (set once before a batch).
void SetMoveTarget(FileArea* area);
// Moves the current entry to the target area; row 1 says what went wrong.
void MoveEntry(ListerCore& app);
