#pragma once
// DESCRIPT.ION of the listed directory, and descriptions derived from records.
#include <string>

#include "filelist/AreaFileRecord.h"

class ListerCore;

void ReadDescriptions(ListerCore& app);
void WriteDescriptions(ListerCore& app);
std::string DeriveDescription(const AreaFileRecord& record);
