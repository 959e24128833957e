#pragma once
// The SAUCE record that art tools append to a file after a Ctrl-Z: 128 bytes
// at the very end, starting with "SAUCE00". The viewer takes the title,
// author, group and date from it, and whether the picture wants bright
// backgrounds instead of blinking (the iCE colour flag), and whether it is
// character art, drawn by the art renderers' rules.
#include <string>
#include <string_view>

constexpr std::size_t SauceBytes = 128;

struct SauceRecord {
  std::string Title;   // up to 35 characters
  std::string Author;  // up to 20
  std::string Group;   // up to 20
  std::string Date;    // CCYYMMDD as stored, up to 8
  bool IceColors = false;
  // Character art (ASCII, ANSi or ANSiMation): a picture made with an art
  // tool, whose control bytes are glyphs.
  bool CharacterArt = false;
};

// Reads the record from the last 128 bytes of a file; false when they hold
// none. Fields lose their trailing blanks and NULs.
bool ParseSauce(std::string_view tail, SauceRecord& sauce);
// The date as the sysop reads it: "YYYY-MM-DD" from eight digits, else as stored.
std::string SauceDateText(std::string_view date);
