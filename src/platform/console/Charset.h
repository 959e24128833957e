#pragma once
// The terminal's character set, as the locale names it: how each CP437 glyph
// is written to it and what a byte typed on it is. UTF-8 shows every glyph;
// another set shows those it has, and an ASCII look-alike for the rest (the
// frames as + - | =, the shades as #), as a terminal in that set draws them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TerminalCharset {
 public:
  // UTF-8: every glyph as its Unicode character.
  TerminalCharset() = default;
  // The set named by `codeset` (as nl_langinfo(CODESET) gives it).
  static TerminalCharset ForCodeset(std::string_view codeset);
  // The set of the locale's LC_CTYPE, as the environment chooses it.
  static TerminalCharset FromLocale();

  bool IsUtf8() const { return utf8_; }
  // A set without the frames and blocks borrows them from the terminal's
  // line-drawing set (terminfo's acsc: pairs of the VT100 code and the
  // terminal's own), as curses libraries draw their lines. No effect in
  // UTF-8, which has every glyph.
  void UseLineDrawing(std::string_view acsc);
  // The terminal's line-drawing character for a glyph the set lacks; 0 when
  // the glyph is written as Append writes it.
  char LineDrawing(std::uint8_t ch) const { return lineDrawing_[ch]; }
  const std::string& Name() const { return name_; }
  void Append(std::string& out, std::uint8_t ch) const;

  // What a byte 80h-FFh typed on a single-byte set is: the Unicode character
  // (0 when the set has none), or, on plain ASCII, the 8-bit meta form of a
  // key (the byte less its high bit, with Alt).
  struct TypedByte {
    char32_t CodePoint = 0;
    bool Meta = false;
  };
  TypedByte Typed(std::uint8_t byte) const;

 private:
  bool utf8_ = true;
  bool ascii_ = false;
  std::string name_ = "UTF-8";
  // Each glyph's bytes in the set: up to four, zero-padded.
  std::array<std::array<char, 4>, 256> glyphs_{};
  std::array<char32_t, 128> high_{};
  std::array<bool, 256> inSet_{};  // the set itself has the glyph
  std::array<char, 256> lineDrawing_{};
};

// The ASCII look-alike of a CP437 glyph the set cannot show.
char AsciiLookAlike(std::uint8_t ch);
