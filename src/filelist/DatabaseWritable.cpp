#include "filelist/DatabaseWritable.h"

#include <string>

#include "core/Conference.h"
#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/TextHelpers.h"
#include "filelist/Listing.h"
#include "filelist/WriteFailure.h"
#include "platform/dos/Dos.h"

namespace {

void ShowNotWritable(const ListerCore& app) { ShowNotice("Database not writable: " + app.DatabaseNotWritable); }

}  // namespace

void CheckDatabaseWritable(ListerCore& app) {
  app.DatabaseNotWritable.clear();
  const FileArea* area = app.LoadedArea;
  // A refused name is never written; the listing says it is incomplete.
  if (!area || !AreaDatabaseNameValid(*area)) return;
  // Only lasting reasons are asked: a file another program holds is waited
  // for when it is written.
  DosResult r = DosCanRewrite(AreaDatabasePath(*area));
  if (r == DosOk) return;
  app.DatabaseNotWritable = DosErrorText(r, r.Cause());
  DrawHeader(app);
  ShowNotWritable(app);
}

Outcome DatabaseChangeRefused(const ListerCore& app) {
  if (DatabaseIncomplete(app)) return Outcome::Refused("listing incomplete");
  return Outcome::Refused("database not writable: " + app.DatabaseNotWritable);
}

bool RefuseDatabaseChange(const ListerCore& app, std::string_view incompleteNotice) {
  if (DatabaseIncomplete(app)) {
    ShowNotice(incompleteNotice);
    return true;
  }
  if (app.DatabaseNotWritable.empty()) return false;
  ShowNotWritable(app);
  return true;
}
