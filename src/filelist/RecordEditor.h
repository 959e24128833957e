#pragma once
// The record editor: the database record of the current entry edited in the
// record panel (rows 2-9), field by field with one line editor.
class ListerCore;

// Edits the Record of app.CurrentEntry (which is InDatabase). Enter and F2
// save into the entry, Esc leaves and stops the batch, F10 leaves. While the
// listing lacks records of the database it refuses at once (row 1 says so).
void EditRecord(ListerCore& app);

// Row 1 says that the area database cannot be changed because the listing
// does not hold all its records; the editors call it instead of marking
// AreaDirty.
void ShowListingIncomplete();
