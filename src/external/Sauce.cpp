/*
 * Checks a file's tail for size and signature, cuts its text fields at fixed offsets through one
 * trimming helper, and derives two picture flags from the type bytes; the date stays as stored
 * until it is formatted for display.
 */
#include "external/Sauce.h"

#include <algorithm>

namespace {

// Byte offsets from the record's start; the text fields adjoin, so Title's 7 + 35 gives Author's
// 42.
constexpr std::size_t TitleAt = 7, AuthorAt = 42, GroupAt = 62, DateAt = 82, DataTypeAt = 94, FileTypeAt = 95,
                      FlagsAt = 105;
constexpr unsigned char DataTypeCharacter = 1, DataTypeBinaryText = 5;
constexpr unsigned char FileTypeAscii = 0, FileTypeAnsi = 1, FileTypeAnsiMation = 2;

std::string Field(std::string_view tail, std::size_t at, std::size_t size) {
  std::string text(tail.substr(at, size));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  // A NUL inside a field ends it: what follows is filler, not text.
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

}  // namespace

bool ParseSauce(std::string_view tail, SauceRecord& sauce) {
  // The size test guards every fixed offset below; on false, sauce is left untouched.
  if (tail.size() != SauceBytes || tail.substr(0, 7) != "SAUCE00") return false;
  sauce.Title = Field(tail, TitleAt, 35);
  sauce.Author = Field(tail, AuthorAt, 20);
  sauce.Group = Field(tail, GroupAt, 20);
  sauce.Date = Field(tail, DateAt, 8);
  const auto dataType = static_cast<unsigned char>(tail[DataTypeAt]);
  const auto fileType = static_cast<unsigned char>(tail[FileTypeAt]);
  // The flag byte means iCE colours for character art and binary text only.
  const bool characterArt = dataType == DataTypeCharacter &&
                            (fileType == FileTypeAscii || fileType == FileTypeAnsi || fileType == FileTypeAnsiMation);
  sauce.CharacterArt = characterArt;
  // Only the lowest flag bit counts: 0x03 sets IceColors, 0x02 does not.
  sauce.IceColors = (characterArt || dataType == DataTypeBinaryText) && (tail[FlagsAt] & 0x01);
  return true;
}

std::string SauceDateText(std::string_view date) {
  // Digits are checked, not the calendar: "19961399" still becomes "1996-13-99".
  if (date.size() != 8 || !std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(date);
  return std::string(date.substr(0, 4)) + "-" + std::string(date.substr(4, 2)) + "-" + std::string(date.substr(6, 2));
}
