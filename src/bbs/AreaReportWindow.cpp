#include "bbs/AreaReportWindow.h"

#include "bbs/AreaIndex.h"
#include "bbs/AreaReport.h"
#include "bbs/LineWindow.h"
#include "core/ListerCore.h"

void ShowAreaReport(ListerCore& app, AreaIndex& index) {
  // The report reads the files as they are on disk: what the listing still
  // holds unwritten is not in it.
  const AreaReport report = BuildAreaReport(index, app.Conferences);
  ShowLines("Area report", report.Lines, false);
  app.RepaintNow();
}
