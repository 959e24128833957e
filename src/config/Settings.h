#pragma once
// Reading the settings file (and, at its end, CONFIG.BBS) into the settings
// record, and the pieces of that reading the tests and fuzzer reach.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/SettingsRecord.h"

// Reads zirk.ini (and, at its end, CONFIG.BBS) into Settings; ends the
// program with exit code 2 on a bad line or an unreadable CONFIG.BBS.
void ReadSettings();

// A COLOR value: one number, or two separated by the first comma; a missing
// second number is 0.
struct ColorPair {
  std::int16_t First = 0;
  std::int16_t Second = 0;
};
ColorPair ParseColorPair(std::string_view value);

// Ends the start-up with a report on standard output and exit code 2, as
// every start-up error does: the terminal is given back first, so the report
// stays on the normal screen.
[[noreturn]] void StartupError(std::string_view report);
// Text with its control bytes shown as <XX>, so a report never sends them to
// the terminal.
std::string VisibleText(std::string_view text);

// Writes "Err: " and the settings file's full path, then "Line#", the line
// number, ": " and the line, to standard output; ends with exit code 2.
[[noreturn]] void SettingsError(int lineNumber, std::string_view line);

// The text of the MSG-2 default for a sysop name: carets, a blank, the name
// flush right in 45 characters.
std::string DefaultMessageMinus2(std::string_view sysopName);
