/*
 * Turns CP437 glyphs into bytes for the terminal's character set, and high bytes typed on it into
 * characters. ForCodeset does the conversion work up front and fills lookup tables, so Append and
 * Typed need no iconv afterwards. FromLocale finds the set's name and hands it to ForCodeset.
 * UseLineDrawing relies on the table of glyphs the set has, so it must be called on the object
 * ForCodeset or FromLocale returned.
 */
#include "platform/console/Charset.h"

// ---- host locale and character conversion: setlocale, nl_langinfo, iconv -
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/AsciiCase.h"
#include "platform/console/Cp437.h"

namespace {

// Case, hyphens and underscores are ignored, so "utf-8", "UTF_8" and "utf8" all match.
bool IsUtf8Name(std::string_view name) {
  std::string plain;
  for (char c : name)
    if (c != '-' && c != '_') plain.push_back(UpperAscii(c));
  return plain == "UTF8";
}

// glibc reports the C locale's set as ANSI_X3.4-1968. The match is exact; another spelling takes
// the iconv route in ForCodeset.
bool IsAsciiName(std::string_view name) { return name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII"; }

// Converts text with an open converter; false when any of it has no form.
bool Convert(iconv_t cd, const std::string& in, std::string& out) {
  // One converter serves many calls, so any shift state left by the previous text, or by a failed
  // call, is cleared first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[16];
  char* from = const_cast<char*>(in.data());
  std::size_t fromLeft = in.size();
  char* to = buffer;
  std::size_t toLeft = sizeof buffer;
  if (iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1)) return false;
  // Flushes the sequence that returns a stateful set to its initial state, so that the bytes stand
  // on their own wherever they are written.
  if (iconv(cd, nullptr, nullptr, &to, &toLeft) == static_cast<std::size_t>(-1)) return false;
  out.assign(buffer, static_cast<std::size_t>(to - buffer));
  return true;
}

std::string Utf8Of(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

// Gives 0 for empty text and for a multi-byte lead whose length is not the whole string's, so two
// characters are not taken for one.
char32_t DecodeUtf8(const std::string& s) {
  if (s.empty()) return 0;
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) return lead;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (s.size() != length) return 0;
  // The shift leaves just the lead's payload bits: for C3 A9 the mask is 1Fh, giving 3, and the
  // next byte makes it E9h.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

}  // namespace

char AsciiLookAlike(std::uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
  if (ch == 0x00 || ch == 0xFF) return ' ';
  // The accented letters without their accents.
  static constexpr char Letters[] = "CueaaaaceeeiiiAAE??ooouuyOUc?Y?faiounN";
  // Letters holds 38 entries, one for each byte 80h-A5h; 82h, for example, picks index 2, 'e'.
  if (ch >= 0x80 && ch <= 0xA5) return Letters[ch - 0x80];
  if (ch == 0xE1) return 's';
  if (ch >= 0xB0 && ch <= 0xB2) return '#';  // shades
  if (ch >= 0xDB && ch <= 0xDF) return '#';  // blocks
  if (ch == 0xFE) return '#';
  switch (ch) {
    case 0xB3:
    case 0xBA: return '|';
    case 0xC4: return '-';
    case 0xCD: return '=';
    case 0x10:
    case 0x1A: return '>';
    case 0x11:
    case 0x1B: return '<';
    case 0x18:
    case 0x1E: return '^';
    case 0x19:
    case 0x1F: return 'v';
    case 0x07:
    case 0xF9:
    case 0xFA: return '.';
    case 0xF8: return 'o';
    case 0xF1: return '+';
    case 0xF6: return '/';
    case 0xFB: return 'v';
    default: break;
  }
  // The rest of the frame pieces: corners, tees and crossings.
  if (ch >= 0xB4 && ch <= 0xDA) return '+';
  return '?';
}

TerminalCharset TerminalCharset::ForCodeset(std::string_view codeset) {
  TerminalCharset set;
  if (codeset.empty() || IsUtf8Name(codeset)) return set;
  set.utf8_ = false;
  set.ascii_ = IsAsciiName(codeset);
  set.name_ = std::string(codeset);
  // ASCII opens no converter, and a set iconv does not know fails to open; either way the glyphs
  // outside printable ASCII fall back to look-alikes.
  const iconv_t out = set.ascii_ ? reinterpret_cast<iconv_t>(-1) : iconv_open(set.name_.c_str(), "UTF-8");
  const iconv_t in = set.ascii_ ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-8", set.name_.c_str());
  const bool haveOut = out != reinterpret_cast<iconv_t>(-1), haveIn = in != reinterpret_cast<iconv_t>(-1);
  for (int ch = 0; ch < 256; ++ch) {
    auto& glyph = set.glyphs_[static_cast<std::size_t>(ch)];
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(ch));
    std::string bytes;
    // Controls are never written as glyphs: a byte under 20h or 7Fh-9Fh in
    // the set would be one on the terminal.
    const bool converted = cp >= 0xA0 && haveOut && Convert(out, Utf8Of(cp), bytes) && !bytes.empty() &&
                           bytes.size() <= glyph.size() && static_cast<unsigned char>(bytes[0]) >= 0x20;
    set.inSet_[static_cast<std::size_t>(ch)] = converted || (cp >= 0x20 && cp < 0x7F);
    if (cp >= 0x20 && cp < 0x7F) bytes.assign(1, static_cast<char>(cp));
    else if (!converted) bytes.assign(1, AsciiLookAlike(static_cast<std::uint8_t>(ch)));
    // At most four bytes reach this copy, and the untouched rest of the entry stays zero, which
    // marks the end for Append.
    std::memcpy(glyph.data(), bytes.data(), bytes.size());
  }
  // Each byte is converted alone, so the lead byte of a multi-byte set fails and keeps 0. In
  // ISO-8859-1, E9h becomes U+00E9 at index 69h.
  for (int b = 0x80; b < 0x100 && haveIn; ++b) {
    std::string text;
    if (Convert(in, std::string(1, static_cast<char>(b)), text))
      set.high_[static_cast<std::size_t>(b - 0x80)] = DecodeUtf8(text);
  }
  if (haveOut) iconv_close(out);
  if (haveIn) iconv_close(in);
  return set;
}

TerminalCharset TerminalCharset::FromLocale() {
  // Only LC_CTYPE, and only while its set is read: the program's own text
  // handling stays in the C locale it was written for.
  const char* current = setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale may overwrite the returned string.
  const std::string previous = current != nullptr ? current : "C";
  // A failed call leaves the locale as it was, so there is nothing to restore on this path.
  if (setlocale(LC_CTYPE, "") == nullptr) return ForCodeset("ANSI_X3.4-1968");
  const char* codeset = nl_langinfo(CODESET);
  // Copied before the locale is put back, which may invalidate the string nl_langinfo returned.
  const std::string name = codeset != nullptr ? codeset : "";
  setlocale(LC_CTYPE, previous.c_str());
  return ForCodeset(name);
}

namespace {

// The VT100 line-drawing code for a CP437 glyph: the double lines become
// single ones, the shades the checkerboard, the blocks the solid block.
char Vt100LineDrawing(std::uint8_t ch) {
  struct Piece {
    const char* Glyphs;
    char Code;
  };
  static constexpr Piece Pieces[] = {
      {"\xC4\xCD", 'q'},
      {"\xB3\xBA", 'x'},
      {"\xDA\xC9\xD5\xD6", 'l'},
      {"\xBF\xBB\xB8\xB7", 'k'},
      {"\xC0\xC8\xD4\xD3", 'm'},
      {"\xD9\xBC\xBE\xBD", 'j'},
      {"\xC3\xCC\xC6\xC7", 't'},
      {"\xB4\xB9\xB5\xB6", 'u'},
      {"\xC1\xCA\xCF\xD0", 'v'},
      {"\xC2\xCB\xD1\xD2", 'w'},
      {"\xC5\xCE\xD8\xD7", 'n'},
      {"\xB0\xB1\xB2", 'a'},
      {"\xDB\xDC\xDD\xDE\xDF", '0'},
      {"\xF8", 'f'},
      {"\xF1", 'g'},
      {"\xF9\xFA\x07", '~'},
      {"\xF3", 'y'},
      {"\xF2", 'z'},
      {"\xE3", '{'},
      {"\x9C", '}'},
      {"\x04", '`'},
      {"\x1A\x10", '+'},
      {"\x1B\x11", ','},
      {"\x18\x1E", '-'},
      {"\x19\x1F", '.'},
  };
  // The table's bytes are compared as unsigned, since a plain char may be negative from 80h up.
  // Byte 00h ends each string and so can never match.
  for (const Piece& piece : Pieces) {
    for (const char* g = piece.Glyphs; *g != 0; ++g)
      if (static_cast<std::uint8_t>(*g) == ch) return piece.Code;
  }
  return 0;
}

}  // namespace

void TerminalCharset::UseLineDrawing(std::string_view acsc) {
  // Clears the result of an earlier call, so glyphs the new acsc does not name fall back to
  // Append.
  lineDrawing_.fill(0);
  if (utf8_) return;
  for (int ch = 0; ch < 256; ++ch) {
    if (inSet_[static_cast<std::size_t>(ch)]) continue;
    const char code = Vt100LineDrawing(static_cast<std::uint8_t>(ch));
    if (code == 0) continue;
    // Steps over whole pairs and ignores an odd last character. With "qaxb", C4h (code q) gets 'a'
    // and B3h (code x) gets 'b'; a repeated code takes its last pair.
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
      if (acsc[i] == code) lineDrawing_[static_cast<std::size_t>(ch)] = acsc[i + 1];
    }
  }
}

// Does not consult the line-drawing table: a caller that wants those characters must ask
// LineDrawing first.
void TerminalCharset::Append(std::string& out, std::uint8_t ch) const {
  if (utf8_) return AppendCp437AsUtf8(out, ch);
  const auto& glyph = glyphs_[ch];
  // A four-byte glyph has no terminating zero; the end of the array stops it.
  for (char c : glyph) {
    if (c == 0) break;
    out.push_back(c);
  }
}

// The first test also keeps the table index from going below zero. On ASCII, E1h gives 61h with
// Meta set, which KeyDecoder turns into Alt-a; a code point of 0 makes it drop the byte.
// KeyDecoder decodes UTF-8 itself and does not ask here.
TerminalCharset::TypedByte TerminalCharset::Typed(std::uint8_t byte) const {
  if (byte < 0x80) return {byte, false};
  if (ascii_) return {static_cast<char32_t>(byte & 0x7F), true};
  return {high_[byte - 0x80], false};
}
