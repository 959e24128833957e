#pragma once
// F5: enters the current entry's file into the area database, runs the
// maintenance batch file on it and takes its description from IMPORT.DES.
#include <string>
#include <string_view>
#include <vector>

#include "core/Outcome.h"
#include "platform/CountedString.h"

class ListerCore;

constexpr int ImportDesLines = 8;
constexpr std::size_t ImportDesLineLength = 45;

Outcome AddToBbs(ListerCore& app);

// The argument text that runs the maintenance command on file (a DOS path)
// with the work directory. False when a path has no host name or the text
// would not fit (a cut command would run on another file).
bool MaintainCommandLine(std::string_view file, CountedString<255>& command);

// Reads up to 8 description lines of an IMPORT.DES, each cut to 45
// characters. False when the file cannot be opened.
bool ReadImportDes(std::string_view path, std::vector<std::string>& lines);
