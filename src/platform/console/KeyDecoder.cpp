#include "platform/console/KeyDecoder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/console/Cp437.h"

namespace {

constexpr char Esc = 0x1B;

// Modifier bits as the terminals count them: the parameter minus one.
constexpr unsigned ModShift = 1, ModAlt = 2, ModCtrl = 4, ModCaps = 64, ModNum = 128;

enum KeyId { KUp, KDown, KLeft, KRight, KHome, KEnd, KPgUp, KPgDn, KIns, KDel, KCenter, KF1 };

// PC scan codes of the special keys: plain, with Shift, with Ctrl, with Alt.
struct SpecialScans {
  std::uint8_t Plain, Shifted, Ctrl, Alt;
};
constexpr SpecialScans Specials[] = {
    {0x48, 0x48, 0x8D, 0x98},                                                      // Up
    {0x50, 0x50, 0x91, 0xA0},                                                      // Down
    {0x4B, 0x4B, 0x73, 0x9B},                                                      // Left
    {0x4D, 0x4D, 0x74, 0x9D},                                                      // Right
    {0x47, 0x47, 0x77, 0x97},                                                      // Home
    {0x4F, 0x4F, 0x75, 0x9F},                                                      // End
    {0x49, 0x49, 0x84, 0x99},                                                      // PgUp
    {0x51, 0x51, 0x76, 0xA1},                                                      // PgDn
    {0x52, 0x52, 0x92, 0xA2},                                                      // Ins
    {0x53, 0x53, 0x93, 0xA3},                                                      // Del
    {0x4C, 0x4C, 0x8F, 0x4C},                                                      // keypad 5
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},  // F1-F3
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},  // F4-F6
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},  // F7-F9
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},  // F10-F12
};

// The VT220 `CSI n ~` numbers. The Linux console sends Shift-F3..F10 as the
// numbers of F13..F20.
struct TildeKey {
  int Number;
  int Key;
  unsigned Mods;
};
// clang-format off
constexpr TildeKey TildeKeys[] = {
    {1, KHome, 0},       {2, KIns, 0},        {3, KDel, 0},        {4, KEnd, 0},
    {5, KPgUp, 0},       {6, KPgDn, 0},       {7, KHome, 0},       {8, KEnd, 0},
    {11, KF1, 0},        {12, KF1 + 1, 0},    {13, KF1 + 2, 0},    {14, KF1 + 3, 0},
    {15, KF1 + 4, 0},    {17, KF1 + 5, 0},    {18, KF1 + 6, 0},    {19, KF1 + 7, 0},
    {20, KF1 + 8, 0},    {21, KF1 + 9, 0},    {23, KF1 + 10, 0},   {24, KF1 + 11, 0},
    {25, KF1 + 2, ModShift}, {26, KF1 + 3, ModShift}, {28, KF1 + 4, ModShift}, {29, KF1 + 5, ModShift},
    {31, KF1 + 6, ModShift}, {32, KF1 + 7, ModShift}, {33, KF1 + 8, ModShift}, {34, KF1 + 9, ModShift},
};
// clang-format on

// Final bytes of `CSI 1;m X` and `ESC O X` that name a special key.
struct FinalKey {
  char Final;
  int Key;
};
constexpr FinalKey FinalKeys[] = {
    {'A', KUp},     {'B', KDown},   {'C', KRight}, {'D', KLeft},   {'H', KHome},   {'F', KEnd},
    {'E', KCenter}, {'G', KCenter}, {'P', KF1},    {'Q', KF1 + 1}, {'R', KF1 + 2}, {'S', KF1 + 3},
};

// Scan codes of the Alt combinations of the printable keys (the PC's Alt
// letter, digit and punctuation codes).
std::uint8_t AltScan(char32_t c) {
  static constexpr const char* Rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t RowStart[] = {0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; Rows[r][i] != 0; ++i) {
      if (static_cast<char32_t>(Rows[r][i]) == c) return static_cast<std::uint8_t>(RowStart[r] + i);
    }
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
  switch (c) {
    case '0': return 0x81;
    case '-': return 0x82;
    case '=': return 0x83;
    case '[': return 0x1A;
    case ']': return 0x1B;
    case ';': return 0x27;
    case '\'': return 0x28;
    case '`': return 0x29;
    case '\\': return 0x2B;
    case ',': return 0x33;
    case '.': return 0x34;
    case '/': return 0x35;
    default: return 0;
  }
}

// Kitty's codes for keys that have no character.
constexpr int KittyLeftShift = 57441, KittyRightShift = 57447, KittyModifierLast = 57454;
struct KittyKey {
  int Code;
  int Key;    // a KeyId, or -1
  char Text;  // or the character it types
};
constexpr KittyKey KittyKeys[] = {
    {57399, -1, '0'},     {57400, -1, '1'},  {57401, -1, '2'},  {57402, -1, '3'},    {57403, -1, '4'},
    {57404, -1, '5'},     {57405, -1, '6'},  {57406, -1, '7'},  {57407, -1, '8'},    {57408, -1, '9'},
    {57409, -1, '.'},     {57410, -1, '/'},  {57411, -1, '*'},  {57412, -1, '-'},    {57413, -1, '+'},
    {57414, -1, '\r'},    {57415, -1, '='},  {57416, -1, ','},  {57417, KLeft, 0},   {57418, KRight, 0},
    {57419, KUp, 0},      {57420, KDown, 0}, {57421, KPgUp, 0}, {57422, KPgDn, 0},   {57423, KHome, 0},
    {57424, KEnd, 0},     {57425, KIns, 0},  {57426, KDel, 0},  {57427, KCenter, 0}, {57376, KF1 + 10, 0},
    {57377, KF1 + 11, 0},
};

std::uint8_t BiosShift(unsigned mods) {
  std::uint8_t shift = 0;
  if (mods & ModShift) shift |= ShiftBit::LeftShift;
  if (mods & ModCtrl) shift |= ShiftBit::Ctrl;
  if (mods & ModAlt) shift |= ShiftBit::Alt;
  if (mods & ModCaps) shift |= ShiftBit::CapsLock;
  if (mods & ModNum) shift |= ShiftBit::NumLock;
  return shift;
}

// The modifier parameter (1 = none) as bits; -1 or 0 means none.
unsigned ModBits(int parameter) { return parameter > 1 ? static_cast<unsigned>(parameter - 1) : 0U; }

bool IsRelease(const CsiFields& f) { return f.At(1, 1) == 3; }

// A missed release (focus left the window) must not leave a modifier stuck:
// the report of an ordinary key says what is held.
std::uint8_t HeldWithKey(std::uint8_t held, unsigned mods) {
  held &= ~(ShiftBit::Ctrl | ShiftBit::Alt);
  held |= BiosShift(mods & (ModCtrl | ModAlt));
  if (!(mods & ModShift)) {
    held &= ~(ShiftBit::LeftShift | ShiftBit::RightShift);
  } else if (!(held & (ShiftBit::LeftShift | ShiftBit::RightShift))) {
    held |= ShiftBit::LeftShift;
  }
  return held;
}

// The longest answer kept waiting for its end; past it the bytes are no
// answer of a terminal.
constexpr std::size_t MaxAnswerLength = 256;

// How device control string answers open, after ESC P: the terminal's name
// and version (XTVERSION), its unit id (DECRPTUI), a setting (DECRQSS) and a
// terminfo capability (XTGETTCAP). No key is ESC P and one of these.
constexpr std::string_view DeviceStringOpenings[] = {">|", "!|", "0$r", "1$r", "0+r", "1+r"};

// The length of the opening that body starts with, or 0.
std::size_t DeviceStringOpening(std::string_view body) {
  for (const std::string_view opening : DeviceStringOpenings) {
    if (body.substr(0, opening.size()) == opening) return opening.size();
  }
  return 0;
}

// Whether body falls short of an opening it begins (the empty body too).
bool OpensDeviceString(std::string_view body) {
  for (const std::string_view opening : DeviceStringOpenings) {
    if (body.size() < opening.size() && opening.substr(0, body.size()) == body) return true;
  }
  return false;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
  Tick(nowMs);
  if (bytes.empty()) return;
  const std::size_t oldLength = buffer_.size();
  if (oldLength == 0) pendingSince_ = nowMs;
  buffer_.append(bytes);
  std::size_t pos = 0;
  while (pos < buffer_.size()) {
    const std::size_t n = ParseOne(std::string_view(buffer_).substr(pos), false);
    if (n == 0) break;
    pos += n;
  }
  buffer_.erase(0, pos);
  if (pos >= oldLength) pendingSince_ = nowMs;  // what waits now arrived now
}

void KeyDecoder::Tick(std::int64_t nowMs) {
  if (buffer_.empty() || nowMs - pendingSince_ < PendingTimeoutMs()) return;
  std::size_t pos = 0;
  while (pos < buffer_.size()) pos += ParseOne(std::string_view(buffer_).substr(pos), true);
  buffer_.clear();
}

int KeyDecoder::MsUntilDeadline(std::int64_t nowMs) const {
  if (buffer_.empty()) return -1;
  const std::int64_t left = pendingSince_ + PendingTimeoutMs() - nowMs;
  return left < 0 ? 0 : static_cast<int>(left);
}

bool KeyDecoder::Next(TerminalInput& input) {
  if (out_.empty()) return false;
  input = out_.front();
  out_.pop_front();
  return true;
}

void KeyDecoder::EmitKey(BiosKey key, std::uint8_t shift) {
  TerminalInput input;
  input.What = TerminalInput::Key;
  input.KeyWord = key;
  input.Shift = shift;
  out_.push_back(input);
}

void KeyDecoder::SetHeld(std::uint8_t held) {
  if (held == held_) return;
  held_ = held;
  TerminalInput input;
  input.What = TerminalInput::Modifiers;
  input.Shift = held;
  out_.push_back(input);
}

void KeyDecoder::EmitSpecial(int keyId, unsigned mods) {
  const SpecialScans& s = Specials[keyId];
  const std::uint8_t scan = (mods & ModAlt)     ? s.Alt
                            : (mods & ModCtrl)  ? s.Ctrl
                            : (mods & ModShift) ? s.Shifted
                                                : s.Plain;
  EmitKey(ExtendedKey(scan), BiosShift(mods));
}

// Keys whose Alt, Ctrl and Shift forms are not the character's: what the PC
// gives for each, the strongest modifier first.
struct EditKey {
  char32_t Char;
  BiosKey Alt, Ctrl, Shifted, Plain;
};
constexpr EditKey EditKeys[] = {
    {0x7F, ExtendedKey(0x0E), CharKey(0x7F), CharKey(0x08), CharKey(0x08)},  // Backspace
    {0x08, ExtendedKey(0x0E), CharKey(0x7F), CharKey(0x08), CharKey(0x08)},  // Backspace as BS
    {'\r', ExtendedKey(0x1C), CharKey(0x0A), CharKey(0x0D), CharKey(0x0D)},
    {'\t', ExtendedKey(0xA5), ExtendedKey(0x94), ExtendedKey(0x0F), CharKey(0x09)},
    {0x1B, ExtendedKey(0x01), CharKey(0x1B), CharKey(0x1B), CharKey(0x1B)},
};

// A character key with modifiers, as the PC keyboard gives it.
void KeyDecoder::EmitChar(char32_t c, unsigned mods) {
  const std::uint8_t shift = BiosShift(mods);
  for (const EditKey& k : EditKeys) {
    if (k.Char != c) continue;
    return EmitKey((mods & ModAlt)     ? k.Alt
                   : (mods & ModCtrl)  ? k.Ctrl
                   : (mods & ModShift) ? k.Shifted
                                       : k.Plain,
                   shift);
  }
  if (c < 0x20) return EmitControlByte(c, mods);
  if (c == ' ') return EmitKey(CharKey(' '), shift);
  if (c < 0x7F) return EmitAscii(c, mods);
  // The house glyph is character 7Fh, which the line editor takes as text;
  // no terminal sends it for a key, so it cannot be mistaken for one.
  constexpr char32_t House = 0x2302;
  const int ch = c == House ? 0x7F : UnicodeToCp437(c);
  if (ch >= 0) EmitKey(CharKey(static_cast<std::uint8_t>(ch)), shift);
}

// A control byte: Ctrl and a letter or one of @[\]^_.
void KeyDecoder::EmitControlByte(char32_t c, unsigned mods) {
  const std::uint8_t shift = BiosShift(mods);
  if (c == 0) return EmitKey(ExtendedKey(0x03), shift | ShiftBit::Ctrl);
  if (mods & ModAlt) {
    const std::uint8_t scan = AltScan(c + 0x60);
    if (scan != 0) return EmitKey(ExtendedKey(scan), shift);
  }
  EmitKey(CharKey(static_cast<std::uint8_t>(c)), shift | ShiftBit::Ctrl);
}

// A printable ASCII key other than the space bar.
void KeyDecoder::EmitAscii(char32_t c, unsigned mods) {
  const std::uint8_t shift = BiosShift(mods);
  if (mods & ModAlt) {
    const std::uint8_t scan = AltScan(c);
    return EmitKey(scan != 0 ? ExtendedKey(scan) : CharKey(static_cast<std::uint8_t>(c)), shift);
  }
  if (!(mods & ModCtrl)) return EmitKey(CharKey(static_cast<std::uint8_t>(c)), shift);
  const char32_t base = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  if (base >= 'a' && base <= 'z') return EmitKey(CharKey(static_cast<std::uint8_t>(base - 'a' + 1)), shift);
  switch (base) {
    case '@':
    case '2': return EmitKey(ExtendedKey(0x03), shift);
    case '[': return EmitKey(CharKey(0x1B), shift);
    case '\\': return EmitKey(CharKey(0x1C), shift);
    case ']': return EmitKey(CharKey(0x1D), shift);
    case '^':
    case '6': return EmitKey(CharKey(0x1E), shift);
    case '_':
    case '-': return EmitKey(CharKey(0x1F), shift);
    default: return;  // the PC has no Ctrl form of this key
  }
}

std::size_t KeyDecoder::ParseOne(std::string_view s, bool force) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == Esc) return ParseEscape(s, force, false);
  if (b >= 0x80) return ParseTyped(s, force);
  if (b == '\n') {
    EmitKey(CharKey(0x0A), ShiftBit::Ctrl);  // Ctrl-Enter (Ctrl-J)
  } else {
    EmitChar(b, 0);
  }
  return 1;
}

// A byte 80h-FFh: UTF-8 text, or one character of a single-byte set, or on
// plain ASCII the meta key's 8-bit form.
std::size_t KeyDecoder::ParseTyped(std::string_view s, bool force) {
  if (charset_.IsUtf8()) return ParseUtf8(s, force);
  const TerminalCharset::TypedByte typed = charset_.Typed(static_cast<unsigned char>(s[0]));
  if (typed.CodePoint != 0) EmitChar(typed.CodePoint, typed.Meta ? ModAlt : 0);
  return 1;
}

// DCS ... ST (ESC \ or BEL): an answer, when what follows ESC P opens as
// one does; anything else there makes ESC P the Alt key it also is.
std::size_t KeyDecoder::ParseDeviceString(std::string_view s, bool force) {
  const std::size_t opening = DeviceStringOpening(s.substr(2));
  if (opening == 0) {
    if (!force && OpensDeviceString(s.substr(2))) return 0;  // may still become one
    return ParseAltKey(s, force);
  }
  // Every decision below rests on the bytes up to the one looked at, so an
  // answer read in pieces ends as it does read whole.
  std::size_t i = 2 + opening;
  for (; i < s.size() && i < MaxAnswerLength; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == Esc && i + 1 == s.size()) break;  // the ST may be on its way
    const bool st = c == Esc && s[i + 1] == '\\';
    if (c == '\a' || st) {
      TerminalInput input;
      input.What = TerminalInput::DeviceString;
      input.Text = std::string(s.substr(2, i - 2));
      out_.push_back(input);
      return i + (st ? 2 : 1);
    }
    // A byte no answer's text holds: the answer was cut off, and that byte
    // (a key, a new sequence) starts afresh.
    if (c < 0x20 || c == 0x7F) return i;
  }
  // Longer than any answer: what came so far is dropped, so that none of it
  // turns into keys; so is an answer cut off by the timeout.
  if (i >= MaxAnswerLength) return MaxAnswerLength;
  return force ? s.size() : 0;
}

bool KeyDecoder::AnswerUnderway(std::string_view s) const {
  if (s.size() > 1 && s[0] == Esc && s[1] == Esc) s.remove_prefix(1);  // after Escape
  if (s.size() < 3 || s[0] != Esc) return false;
  if (s[1] == 'P') return DeviceStringOpening(s.substr(2)) != 0 || OpensDeviceString(s.substr(2));
  if (s[1] != '[') return false;
  if (s[2] == '?' || s[2] == '>') return true;
  return reportsExpected_ > 0 && s[2] >= '0' && s[2] <= '9';
}

int KeyDecoder::PendingTimeoutMs() const {
  if (!AnswerUnderway(buffer_)) return escTimeoutMs_;
  return escTimeoutMs_ > AnswerTimeoutMs ? escTimeoutMs_ : AnswerTimeoutMs;
}

void KeyDecoder::ForgetHeld() {
  heldKeys_ = 0;
  SetHeld(0);
}

std::size_t KeyDecoder::ParseUtf8(std::string_view s, bool force) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead >= 0xF8) length = 0;
  if (length == 0) return 1;  // not a lead byte: dropped
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return force ? s.size() : 0;
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return i;  // broken: drop what came so far
    cp = (cp << 6) | (c & 0x3F);
  }
  EmitChar(cp, 0);
  return length;
}

// ESC and what follows it. Each Parse step answers the bytes it takes, or 0
// while the rest may still come (never when force is set).
std::size_t KeyDecoder::ParseEscape(std::string_view s, bool force, bool alt) {
  if (s.size() == 1) {
    if (!force) return 0;
    EmitChar(0x1B, alt ? ModAlt : 0);
    return 1;
  }
  if (s[1] == '[' && s.size() >= 3 && s[2] == '[') return ParseLinuxFunctionKey(s, force, alt);
  if (s[1] == '[' || s[1] == 'O') return ParseControlSequence(s, force, alt);
  if (s[1] == Esc) return ParseDoubleEscape(s, force, alt);
  if (s[1] == 'P' && !alt) return ParseDeviceString(s, force);
  return ParseAltKey(s, force);
}

// The Linux console's ESC [ [ A..E for F1-F5.
std::size_t KeyDecoder::ParseLinuxFunctionKey(std::string_view s, bool force, bool alt) {
  if (s.size() < 4) return force ? s.size() : 0;
  if (s[3] >= 'A' && s[3] <= 'E') EmitSpecial(KF1 + (s[3] - 'A'), alt ? ModAlt : 0);
  return 4;
}

std::size_t KeyDecoder::ParseControlSequence(std::string_view s, bool force, bool alt) {
  const ControlSequence seq = ScanControlSequence(s);
  switch (seq.Shape) {
    case ControlSequence::Broken: return seq.Length;
    case ControlSequence::Unfinished:
      if (!force) return 0;
      if (s.size() == 2) {  // ESC [ or ESC O alone: Alt and that key
        EmitChar(static_cast<unsigned char>(seq.Introducer), ModAlt);
        return 2;
      }
      return s.size();
    case ControlSequence::Complete: break;
  }
  if (seq.Introducer == '[') {
    DecodeCsi(seq, alt);
  } else {
    DecodeSs3(seq, alt);
  }
  return seq.Length;
}

// ESC ESC [ ...: Alt with a special key, as some terminals send it; any
// other ESC ESC is Escape, and the second ESC starts afresh. A sequence
// there that is no key (an answer that came just after Escape) leaves the
// first ESC the Escape key.
std::size_t KeyDecoder::ParseDoubleEscape(std::string_view s, bool force, bool alt) {
  if (s.size() == 2 && !force) return 0;
  if (s.size() > 2 && !alt && (s[2] == '[' || s[2] == 'O')) {
    const std::size_t before = out_.size();
    const std::size_t n = ParseEscape(s.substr(1), force, true);
    if (n == 0) return 0;
    const bool key = std::any_of(out_.begin() + static_cast<std::ptrdiff_t>(before), out_.end(),
                                 [](const TerminalInput& input) { return input.What == TerminalInput::Key; });
    if (!key) {
      EmitChar(0x1B, 0);
      std::rotate(out_.begin() + static_cast<std::ptrdiff_t>(before), out_.end() - 1, out_.end());
    }
    return n + 1;
  }
  EmitChar(0x1B, 0);
  return 1;
}

// ESC and a character: the Alt key of that character.
std::size_t KeyDecoder::ParseAltKey(std::string_view s, bool force) {
  const auto c = static_cast<unsigned char>(s[1]);
  if (c >= 0x80) {  // Alt with a character the PC has no Alt key for: the character
    const std::size_t n = ParseTyped(s.substr(1), force);
    return n == 0 ? 0 : n + 1;
  }
  EmitChar(c, ModAlt);
  return 2;
}

namespace {

// The bytes between the introducer and the final byte: an optional private
// marker, the parameters, the intermediates.
void SplitBody(std::string_view body, ControlSequence& seq) {
  if (!body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '<' || body[0] == '=')) {
    seq.Private = body[0];
    body.remove_prefix(1);
  }
  std::size_t end = 0;
  while (end < body.size() && body[end] >= 0x30 && body[end] <= 0x3F) ++end;
  seq.Parameters = body.substr(0, end);
  seq.Intermediates = body.substr(end);
}

}  // namespace

ControlSequence ScanControlSequence(std::string_view s) {
  ControlSequence seq;
  seq.Introducer = s.size() > 1 ? s[1] : 0;
  // An answer (its private marker says so) may carry many parameters: the
  // primary attributes list every feature of the terminal.
  const bool answer = seq.Introducer == '[' && s.size() > 2 && (s[2] == '?' || s[2] == '>');
  const std::size_t longest = answer ? MaxAnswerLength : 40;
  std::size_t i = 2;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7E) break;
    // rxvt ends its Shift forms with '$', which is no final byte elsewhere
    if (c == '$' && seq.Introducer == '[' && !answer && i > 2 && s[i - 1] >= '0' && s[i - 1] <= '9') break;
    if (c < 0x20 || c > 0x3F || i > longest) {
      seq.Shape = ControlSequence::Broken;
      seq.Length = i;  // dropped up to the byte that broke it
      return seq;
    }
  }
  if (i >= s.size()) {
    seq.Length = s.size();
    return seq;
  }
  seq.Shape = ControlSequence::Complete;
  seq.Final = s[i];
  seq.Length = i + 1;
  SplitBody(s.substr(2, i - 2), seq);
  return seq;
}

bool ParseCsiFields(const ControlSequence& seq, CsiFields& f) {
  f = CsiFields{};
  if (!seq.Intermediates.empty()) return false;
  // A kitty key or a VT220 key always has its first field, even when empty.
  if (!seq.Parameters.empty() || seq.Final == 'u' || seq.Final == '~') {
    f.Count = 1;
    f.SubCount[0] = 1;
    f.Value[0][0] = -1;
  }
  for (const char c : seq.Parameters) {
    auto field = static_cast<std::size_t>(f.Count - 1);
    if (c >= '0' && c <= '9') {
      int& v = f.Value[field][static_cast<std::size_t>(f.SubCount[field] - 1)];
      v = (v < 0 ? 0 : v);
      if (v < 10000000) v = v * 10 + (c - '0');
    } else if (c == ';') {
      if (f.Count == CsiFields::MaxFields) break;  // fields past the last we read are ignored
      field = static_cast<std::size_t>(f.Count++);
      f.SubCount[field] = 1;
      f.Value[field][0] = -1;
    } else if (c == ':') {
      if (f.SubCount[field] < CsiFields::MaxSub) f.Value[field][static_cast<std::size_t>(f.SubCount[field]++)] = -1;
    } else {
      return false;  // a private marker out of place
    }
  }
  return true;
}

void KeyDecoder::DecodeCsi(const ControlSequence& seq, bool alt) {
  CsiFields f;
  if (!ParseCsiFields(seq, f)) return;  // nothing we know
  if (seq.Private == '?') return DecodeAnswer(f, seq.Final);
  if (seq.Private == '>' && seq.Final == 'c') {
    TerminalInput input;
    input.What = TerminalInput::SecondaryAttributes;
    input.Flags = f.At(0, 0, 0);
    input.Column = f.At(1, 0, 0);
    out_.push_back(input);
    return;
  }
  if (seq.Private != 0) return;  // mouse reports and other answers we never asked for
  if (seq.Final == 'u') return DecodeKitty(f, alt);
  if (seq.Final == 'R' && DecodeCursorReport(f)) return;
  if (IsRelease(f)) return;
  const unsigned mods = ModBits(f.At(1, 0)) | (alt ? ModAlt : 0);
  if (seq.Final == '~' || seq.Final == '^' || seq.Final == '@' || seq.Final == '$') {
    return DecodeNumberedKey(f, seq.Final, mods);
  }
  if (seq.Final == 'Z') return EmitKey(ExtendedKey(0x0F), BiosShift(mods | ModShift));
  for (const FinalKey& k : FinalKeys) {
    if (k.Final == seq.Final) return EmitSpecial(k.Key, mods);
  }
}

// The answers to our queries: the kitty keyboard flags and the device
// attributes.
void KeyDecoder::DecodeAnswer(const CsiFields& f, char final) {
  TerminalInput input;
  if (final == 'u') {
    input.What = TerminalInput::KeyboardFlags;
    input.Flags = f.At(0, 0, 0);
    out_.push_back(input);
  } else if (final == 'c') {
    input.What = TerminalInput::DeviceAttributes;
    out_.push_back(input);
  }
}

// CSI row;col R is a cursor report when we asked for one or when it cannot be
// a key; false leaves it to be the key (Ctrl-F3 and its kin).
bool KeyDecoder::DecodeCursorReport(const CsiFields& f) {
  const bool keyShaped = f.Count <= 2 && f.At(0, 0, 1) == 1 && f.At(1, 0, 1) <= 16;
  if (reportsExpected_ == 0 && keyShaped) return false;
  if (reportsExpected_ > 0) --reportsExpected_;
  TerminalInput input;
  input.What = TerminalInput::CursorReport;
  input.Row = f.At(0, 0, 1);
  input.Column = f.At(1, 0, 1);
  out_.push_back(input);
  return true;
}

// CSI n ~ and rxvt's forms of it, whose final byte carries the modifiers
// (^ Ctrl, @ Ctrl-Shift, $ Shift); xterm's modifyOtherKeys is CSI 27;m;k~.
void KeyDecoder::DecodeNumberedKey(const CsiFields& f, char final, unsigned mods) {
  const int number = f.At(0, 0);
  const unsigned extra = final == '^' ? ModCtrl : final == '@' ? ModCtrl | ModShift : final == '$' ? ModShift : 0U;
  if (number == 27) {
    const int key = f.At(2, 0);
    if (key > 0) EmitChar(static_cast<char32_t>(key), mods | extra);
    return;
  }
  for (const TildeKey& t : TildeKeys) {
    if (t.Number == number) return EmitSpecial(t.Key, mods | extra | t.Mods);
  }
}

void KeyDecoder::DecodeSs3(const ControlSequence& seq, bool alt) {
  if (seq.Private != 0 || !seq.Intermediates.empty()) return;
  // Old forms carry the modifier as the only number (ESC O 5 P).
  unsigned mods = alt ? ModAlt : 0;
  int number = -1, last = -1;
  for (char c : seq.Parameters) {
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number) * 10 + (c - '0');
      if (number > 1000) return;
    } else if (c == ';') {
      number = -1;
    } else {
      return;
    }
    last = number;
  }
  mods |= ModBits(last);
  for (const FinalKey& k : FinalKeys) {
    if (k.Final == seq.Final) return EmitSpecial(k.Key, mods);
  }
  // The keypad in application mode.
  static constexpr const char* KeypadFinals = "jklmnopqrstuvwxyXM";
  static constexpr const char* KeypadText = "*+,-./0123456789=\r";
  for (int j = 0; KeypadFinals[j] != 0; ++j) {
    if (KeypadFinals[j] == seq.Final) return EmitChar(static_cast<unsigned char>(KeypadText[j]), mods);
  }
}

void KeyDecoder::DecodeKitty(const CsiFields& f, bool alt) {
  const int code = f.At(0, 0);
  const int modsParameter = f.At(1, 0);
  const unsigned mods = ModBits(modsParameter) | (alt ? ModAlt : 0);
  const bool release = IsRelease(f);
  // Every report carries the lock states and the modifiers held with it.
  std::uint8_t held = held_ & ~(ShiftBit::CapsLock | ShiftBit::NumLock);
  held |= BiosShift(mods & (ModCaps | ModNum));
  if (code >= KittyLeftShift && code <= KittyModifierLast) return SetHeld(HeldAfterModifierKey(code, release, held));
  if (modsParameter > 0) held = HeldWithKey(held, mods);
  SetHeld(held);
  if (release || code < 0) return;
  EmitKittyKey(f, code, mods);
}

// A modifier key went down or up: the held bits follow the keys down.
std::uint8_t KeyDecoder::HeldAfterModifierKey(int code, bool release, std::uint8_t held) {
  const unsigned bit = 1U << (code - KittyLeftShift);
  heldKeys_ = release ? heldKeys_ & ~bit : heldKeys_ | bit;
  held &= ~(ShiftBit::LeftShift | ShiftBit::RightShift | ShiftBit::Ctrl | ShiftBit::Alt);
  const auto down = [this](int key) { return (heldKeys_ & (1U << (key - KittyLeftShift))) != 0; };
  if (down(KittyLeftShift)) held |= ShiftBit::LeftShift;
  if (down(KittyRightShift)) held |= ShiftBit::RightShift;
  if (down(57442) || down(57448)) held |= ShiftBit::Ctrl;
  if (down(57443) || down(57449)) held |= ShiftBit::Alt;
  return held;
}

// The key of a kitty report that is no modifier and no release.
void KeyDecoder::EmitKittyKey(const CsiFields& f, int code, unsigned mods) {
  if (code == 57358 || code == 57359 || code == 57360) return;  // lock keys: state only
  for (const KittyKey& k : KittyKeys) {
    if (k.Code != code) continue;
    if (k.Key >= 0) return EmitSpecial(k.Key, mods);
    return EmitChar(static_cast<unsigned char>(k.Text), mods);
  }
  if (code >= 57344) return;  // other keys of the protocol's private range
  const bool withText = f.At(2, 0) > 0 && !(mods & (ModCtrl | ModAlt));
  if (withText) {
    for (int sub = 0; sub < f.SubCount[2] && sub < CsiFields::MaxSub; ++sub) {
      const int cp = f.At(2, sub);
      if (cp > 0) EmitChar(static_cast<char32_t>(cp), mods & ~ModShift);
    }
    return;
  }
  EmitKittyCharacter(f, static_cast<char32_t>(code), mods);
}

// A character key the report carries no text for: Shift picks the shifted
// character, and only Tab keeps Shift as a modifier.
void KeyDecoder::EmitKittyCharacter(const CsiFields& f, char32_t c, unsigned mods) {
  // Ctrl and Alt combinations on a non-Latin layout go by the key's place on
  // the base layout, as the PC's scan codes do.
  const int baseLayout = f.At(0, 2);
  if ((mods & (ModCtrl | ModAlt)) && c >= 0x80 && baseLayout > 0) c = static_cast<char32_t>(baseLayout);
  const int shifted = f.At(0, 1);
  if ((mods & ModShift) && shifted > 0) {
    c = static_cast<char32_t>(shifted);
  } else if ((mods & ModShift) && c >= 'a' && c <= 'z') {
    c = c - 'a' + 'A';
  }
  if ((mods & ModShift) && c != '\t') mods &= ~ModShift;
  EmitChar(c, mods);
}

bool PrimaryAttributesWatch::Seen(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size && !seen_; ++i) {
    const char c = bytes[i];
    if (c == Esc) {
      state_ = Escape;
    } else if (state_ == Escape) {
      state_ = c == '[' ? Introducer : None;
    } else if (state_ == Introducer) {
      state_ = c == '?' ? Parameters : None;
    } else if (state_ == Parameters) {
      seen_ = c == 'c';
      if (c < 0x30 || c > 0x3F) state_ = None;
    }
  }
  return seen_;
}
