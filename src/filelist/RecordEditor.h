#pragma once
// The record editor: the database record of the current entry edited in the
// record panel (rows 2-9), field by field with one line editor.
#include "core/Outcome.h"

class ListerCore;

// Edits the Record of app.CurrentEntry (which is InDatabase). Enter and F2
// save into the entry, Esc leaves and stops the batch, F10 leaves. While the
// listing lacks records of the database, or the database cannot be written,
// it refuses at once (row 1 says so).
Outcome EditRecord(ListerCore& app);

// What row 1 says when the editors leave the area database unchanged because
// the listing does not hold all its records.
constexpr const char* ListingIncompleteNotice = "Listing incomplete: the database is left as is";
