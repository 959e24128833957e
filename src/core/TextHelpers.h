#pragma once
// Small text and number routines shared by the whole program.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h"
#include "platform/dos/DosTypes.h"

// Exactly width characters: text cut, or padded with blanks.
std::string Fit(std::string_view text, std::size_t width);
// A blank of a command line: space or tab.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A name of a file in one directory: not empty, no drive, no separator,
// not "." or "..". Names from the BBS's files must be so before a path is
// made of them, or a record could point the program at any file.
bool IsPlainFileName(std::string_view name);
// The full DOS path of path, in capitals; path in capitals when it cannot be
// expanded (a report must still name something).
std::string FullUpperPath(std::string_view path);
// A DOS result code in words ("access denied"); for a 5 the cause given
// (the answer's own, where the message names it), when it is known ("is a
// directory").
const char* DosErrorText(DosResult code, DosCause cause = DosCause::None);
// A forgiving signed 16-bit reader: decimal, optionally signed, or "$" and
// hexadecimal; a character that spoils the reading is deleted and the reading
// retried. A text that holds no digit gives 0.
std::int16_t ParseNumber(std::string_view s);
std::string IntToText(std::int32_t n);
// Decimal with a comma between groups of three digits: 2,345,678.
std::string GroupedNumber(std::int64_t n);
// Exactly width characters: the last width decimal digits, zero-padded.
std::string ZeroPad(std::uint32_t value, int width);
PackedTime CurrentPackedTime();
