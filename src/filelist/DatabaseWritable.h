#pragma once
// Whether the listing's area database can be written at all, asked at each
// load: changes to a database that the permissions, a read-only file system
// or the read-only attribute keep as it is would be accepted and then lost,
// so the commands that make them refuse.
#include <string_view>

#include "core/Outcome.h"

class ListerCore;

// Asks whether the loaded area's database could be rewritten and keeps the
// reason it cannot in DatabaseNotWritable; row 1 then says so.
void CheckDatabaseWritable(ListerCore& app);
// True, with a notice on row 1, when a command must leave the database as it
// is: incompleteNotice while the listing lacks records of it, the reason it
// cannot be written otherwise.
bool RefuseDatabaseChange(const ListerCore& app, std::string_view incompleteNotice);
// The outcome of a command RefuseDatabaseChange stopped (its notice shown).
Outcome DatabaseChangeRefused(const ListerCore& app);
