#pragma once
// Code page 437, the character set of the PC's text screen, and its meeting
// with UTF-8 on the terminal.
#include <cstdint>
#include <string>

// The Unicode code point the terminal shows for a CP437 byte. 00h shows as a
// blank; 01h-1Fh and 7Fh are the screen's graphic characters, not controls.
char32_t Cp437ToUnicode(std::uint8_t ch);

// Appends the UTF-8 form of a code point of the Basic Multilingual Plane.
void AppendUtf8(std::string& out, char32_t codePoint);
// Appends the UTF-8 form of a CP437 byte.
void AppendCp437AsUtf8(std::string& out, std::uint8_t ch);
// Bytes the UTF-8 form of a CP437 byte takes.
int Utf8LengthOfCp437(std::uint8_t ch);

// The CP437 byte for a character the sysop typed, or -1 when the code page
// has none. Only printable characters are mapped (20h-7Eh and 80h-FFh): a
// typed graphic character must never turn into a control key.
int UnicodeToCp437(char32_t codePoint);
// Like UnicodeToCp437 but for any character the screen can show, graphic
// characters 01h-1Fh and 7Fh included (reading a screen back).
int ScreenUnicodeToCp437(char32_t codePoint);
