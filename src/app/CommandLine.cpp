#include "app/CommandLine.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "bbs/AreaIndex.h"
#include "bbs/AreaReport.h"
#include "config/Settings.h"
#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "platform/dos/Process.h"

#ifndef ZIRK_VERSION
#error "ZIRK_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace {

constexpr const char* Usage =
    "Usage: zirk [--report | --help | --version]\n"
    "  (none)     the file-area manager on this terminal\n"
    "  --report   check every file area of the BBS and print what is wrong;\n"
    "             exit status 0 clean, 1 something found, 2 could not run\n"
    "  --help     this text\n"
    "  --version  the version\n";

void Print(std::string_view text, std::FILE* stream) { std::fwrite(text.data(), 1, text.size(), stream); }

int Report() {
  // The settings file lies beside the program, as for a start on the screen.
  CaptureProgramPath();
  ListerCore core;
  if (const std::optional<StartupFailure> failure = StartCore(core)) {
    Print(failure->Report, stdout);
    return 2;
  }
  // Without CONFIG.BBS there is no BBS to report on: the screen would offer
  // the start directory alone.
  if (Settings.ConfigBbsMissing) {
    Print("Config file not found \"" + FullUpperPath(Settings.BbsHome.Str() + "Config.BBS") + "\"\n", stdout);
    return 2;
  }
  AreaIndex index;
  const AreaReport report = BuildAreaReport(index, core.Conferences);
  for (const std::string& line : report.Lines) {
    Print(line, stdout);
    Print("\n", stdout);
  }
  return report.Findings == 0 ? 0 : 1;
}

}  // namespace

int RunArguments(int argc, const char* const* argv) {
  const std::string_view option = argc == 2 ? argv[1] : "";
  int status = 0;
  if (option == "--report") {
    status = Report();
  } else if (option == "--help") {
    Print(Usage, stdout);
  } else if (option == "--version") {
    Print("zirk " ZIRK_VERSION "\n", stdout);
  } else {
    Print(Usage, stderr);
    status = 2;
  }
  // What could not be written (a full disk, a closed pipe) was not said: a
  // status of 0 or 1 would tell a script that reads it a report it never got.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Print("zirk: cannot write the output\n", stderr);
    status = 2;
  }
  return status;
}
