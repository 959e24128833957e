#pragma once
// Reading the settings file (and, at its end, CONFIG.BBS) into the settings
// record, and the pieces of that reading the tests and fuzzer reach.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/BbsConfig.h"
#include "config/StartupFailure.h"
#include "core/SettingsRecord.h"

// One reading of zirk.ini (and, at its end, CONFIG.BBS) into Settings.
class SettingsReader {
 public:
  // The report the program ends with: a bad line ("Err: ", the settings
  // file's full path, "Line#", the line number, ": " and the line), an
  // unreadable settings file or CONFIG.BBS, or a program directory too long
  // for HomeDir.
  [[nodiscard]] std::optional<StartupFailure> Read();

 private:
  // The settings file's full path, as the error report names it; fixed before
  // any [DRIVES] line can change what the drive letters mean.
  std::string FullPath;
  BbsConfigReader BbsConfig;
};

// Reads the settings with a reader of its own; the failure, if any, is for
// the program to report.
[[nodiscard]] std::optional<StartupFailure> ReadSettings();

class ListerCore;
// The start of a listing's life: reads the settings file (and CONFIG.BBS)
// and builds the conference tree from the files they name; a failure stops
// there, the conference tree not built.
[[nodiscard]] std::optional<StartupFailure> StartCore(ListerCore& core);

// A COLOR value: one number, or two separated by the first comma; a missing
// second number is 0.
struct ColorPair {
  std::int16_t First = 0;
  std::int16_t Second = 0;
};
ColorPair ParseColorPair(std::string_view value);

// Text with its control bytes shown as <XX>, so a report never sends them to
// the terminal.
std::string VisibleText(std::string_view text);

// The text of the MSG-2 default for a sysop name: carets, a blank, the name
// flush right in 45 characters.
std::string DefaultMessageMinus2(std::string_view sysopName);
