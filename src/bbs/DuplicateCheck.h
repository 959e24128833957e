#pragma once
// Before a file is added to an area (F5) or moved into one (F6): is its name
// in another area of the BBS already? The sysop is asked, default No.
#include <string>
#include <string_view>
#include <vector>

class AreaIndex;
class ListerCore;
struct IndexHit;

// The question for the current entry's name held in hits: "Duplicate:
// doom.zip is in Games (2,345,678 bytes, 10-Dec-93). Add it anyway?", verb
// being "Add" or "Move".
std::string DuplicateQuestion(std::string_view name, const std::vector<IndexHit>& hits, std::string_view verb);

// True when the current entry may go on: DUPECHECK is off, no other area
// than the listed one holds its name, or the sysop answers Yes. No skips
// the entry; Escape also sets StopBatch, which ends a tagged run.
bool PassesDuplicateCheck(ListerCore& app, AreaIndex& index, std::string_view verb);
