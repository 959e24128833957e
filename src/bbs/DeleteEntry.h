#pragma once
// The delete command (F8): erases the current entry's file, removes its
// record from the area database, or both, as the DELETE settings say. There
// is no question; directories are never deleted.
#include "core/Outcome.h"

class ListerCore;

// Acts on CurrentEntry. An entry left neither on disk nor in the database
// by the record's removal leaves the list; CurrentEntry is then null until
// the list is drawn again.
Outcome DeleteEntry(ListerCore& app);
