#pragma once
// The sysop's verdict on an uploaded file (F7): a dialog of the credit
// options, then the off-line marks, a three-line notice in the record's
// description and the uploader's credit.
#include <string_view>

#include "core/Outcome.h"

class ListerCore;

// Acts on CurrentEntry. The options edited stay in Settings for the rest of
// the run.
Outcome CreditDialog(ListerCore& app);

// Stores template, each "%&" replaced by the factor without its sign, cut to
// 45 characters, as description line `line` (1 to 8) of the current entry's
// record; line then names the next one.
void AddCreditLine(ListerCore& app, std::string_view messageTemplate, int& line);
