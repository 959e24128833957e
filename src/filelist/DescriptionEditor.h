#pragma once
// The description editor: the one-line description of the current entry
// edited in its own list row, with the record's eight lines to pick from.
#include "core/Outcome.h"

class ListerCore;

// Edits the Description of app.CurrentEntry(). Enter and Tab save, Esc leaves
// it as it was and stops the batch; Up and Down step into the record's lines.
Outcome EditDescription(ListerCore& app);
