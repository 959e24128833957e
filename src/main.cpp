// The program entry: prepare the machine, construct the one application
// object in static storage, start it, run it, shut it down (write back, exit
// image). A start-up that fails ends here, with its report.
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/ListerApp.h"
#include "external/ChildRunner.h"
#include "platform/Platform.h"
#include "screen/Screen.h"

namespace {
alignas(ListerApp) unsigned char AppStorage[sizeof(ListerApp)];
}

int main(int argc, char** argv) {
  // With arguments the program does one thing and ends, the terminal untouched.
  if (argc > 1) return RunArguments(argc, argv);
  if (!PreparePlatform()) {
    std::fputs("zirk needs a terminal.\n", stderr);
    return 1;
  }
  InitVideo();
  StartChildRunner();
  ListerApp* app = new (AppStorage) ListerApp;
  if (const std::optional<StartupFailure> failure = app->Start()) {
    app->~ListerApp();
    // The report must land on the normal screen, not the one the program drew.
    ReleasePlatform(false);
    std::fwrite(failure->Report.data(), 1, failure->Report.size(), stdout);
    std::fflush(stdout);
    return 2;
  }
  app->Run();
  app->Shutdown();
  const std::string unwrittenReport = app->UnwrittenChangesReport();
  // The application is not destroyed: its destructor only frees, and the
  // process's end gives the memory back at once, where freeing a large
  // listing entry by entry kept the sysop waiting for the prompt.
  ReleasePlatform(true);
  const bool unwritten = !unwrittenReport.empty();
  if (unwritten) std::fprintf(stderr, "zirk: %s\n", unwrittenReport.c_str());
  // Ended by a signal: written back as far as possible, now the signal's own end.
  if (const int sig = PendingTermination()) EndWithSignal(sig);
  return unwritten ? 1 : 0;
}
