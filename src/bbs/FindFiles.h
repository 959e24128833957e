#pragma once
// F9: find files in every area of the BBS, by a DOS wildcard pattern on the
// name (DOOM*.ZIP, *.ARJ) or, after a leading "/", by words in the
// descriptions (the records' lines and DESCRIPT.ION); Enter on a result
// lists its area with the file highlighted, as Alt-C would list it.
#include <string>
#include <string_view>
#include <vector>

#include "core/Conference.h"
#include "platform/dos/DosTypes.h"

class AreaIndex;
class ListerCore;

struct FoundFile {
  Conference* Conf = nullptr;
  FileArea* Area = nullptr;
  std::string Name;  // lower case, as the listing shows it
  std::int32_t Size = 0;
  PackedTime Time = 0;
  std::string FirstLine;  // of its description
};

// What pattern finds over the whole BBS, in the tree's order.
std::vector<FoundFile> FindInAreas(ListerCore& app, AreaIndex& index, std::string_view pattern);
// The pick list's line of a result.
std::string FoundLine(const FoundFile& found);
// Lists found's area (its pending changes written first) with the file
// highlighted; false when the area's directory cannot be listed.
bool GoToFound(ListerCore& app, const FoundFile& found);

void FindFiles(ListerCore& app, AreaIndex& index);
