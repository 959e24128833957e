#pragma once
// A whole BBS (at most 100 areas, 100,000 records each: the names are 8.3) at the scale of a large board: areas areas
// in ten conferences, each with perArea records and as many files (one in a hundred of the records without its file,
// one in a hundred of the files without a record, one in fifty names also held by the area before).
#include "fixtures/BbsInstallation.h"

void PlanBoard(BbsInstallation& bbs, int areas, int perArea);
