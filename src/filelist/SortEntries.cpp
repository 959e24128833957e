// The sort command: the list in the chosen order, and the panel redrawn.
#include "core/ListerCore.h"
#include "filelist/Sorting.h"

void SortEntries(ListerCore& app) {
  // Entries move, the cursor does not: CurrentIndex keeps its value, and
  // the current entry is the one sorted there.
  SortList(app.Entries, app.SortOrder);
  app.SelectIndex(app.CurrentIndex());
  app.RepaintNow();
}
