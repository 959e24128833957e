#include "platform/console/AnsiWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/console/Cp437.h"

namespace {

constexpr std::uint16_t Unknown = 0xFFFF;

// BIOS colour numbers have blue in bit 0 and red in bit 2; ANSI the reverse.
int Ansi(int biosColor) { return ((biosColor & 1) << 2) | (biosColor & 2) | ((biosColor & 4) >> 2); }

bool IsBlank(std::uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

// What a cell looks like: a blank shows only its background. Attribute bit 7
// is blink, so the background has eight colours; with bright backgrounds
// (the VGA's blink bit turned off) it is the background's bright half.
std::uint16_t Look(std::uint8_t ch, std::uint8_t attr, bool brightBackgrounds) {
  const std::uint8_t background = brightBackgrounds ? 0xF0 : 0x70;
  if (IsBlank(ch)) return static_cast<std::uint16_t>(' ' | ((attr & background) << 8));
  return static_cast<std::uint16_t>(ch | (attr << 8));
}

// The SGR code of a background; a bright one needs sixteen colours.
int BackgroundCode(int bg, ColorDepth depth) {
  if (bg < 8) return 40 + Ansi(bg);
  return depth == ColorDepth::Sixteen ? 100 + Ansi(bg & 7) : 40 + Ansi(bg & 7);
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out.push_back(digits[--count]);
}

void AppendCsi(std::string& out, int n, char final, bool omitOne) {
  out += "\x1b[";
  if (!(omitOne && n == 1)) AppendNumber(out, n);
  out.push_back(final);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// CUP, leaving out what defaults to 1.
std::string AbsoluteMove(int x, int y) {
  if (x == 1 && y == 1) return "\x1b[H";
  std::string s = "\x1b[";
  AppendNumber(s, y);
  if (x != 1) {
    s.push_back(';');
    AppendNumber(s, x);
  }
  s.push_back('H');
  return s;
}

// From row fromY (known) to row y in the same column.
std::string VerticalMove(int fromY, int y) {
  std::string s;
  if (fromY == y) return s;
  if (y == fromY + 1) {
    s += "\n";  // output processing is off: a line feed keeps the column
  } else if (y > fromY) {
    AppendCsi(s, y - fromY, 'B', true);
  } else if (fromY - y < y) {
    AppendCsi(s, fromY - y, 'A', true);
  } else {
    AppendCsi(s, y, 'd', true);
  }
  return s;
}

// From column fromX (0 when unknown) to column x in the same row.
std::string HorizontalMove(int fromX, int x) {
  std::string s;
  if (fromX == x) return s;
  if (x == 1) {
    s += "\r";
  } else if (fromX > 0 && x > fromX) {
    AppendCsi(s, x - fromX, 'C', true);
  } else if (fromX > 0 && x < fromX && fromX - x < x) {
    AppendCsi(s, fromX - x, 'D', true);
  } else {
    AppendCsi(s, x, 'G', true);
  }
  return s;
}

// What a cell needs the terminal to be in, each field as State keeps it; -1
// where it does not matter. With sixteen colours bold is never used.
struct SgrTarget {
  int Fg, Bg, Blink, Bold;
};

SgrTarget TargetFor(int fg, int bg, int blink, ColorDepth depth) {
  if (depth == ColorDepth::Sixteen) return {fg, bg, blink, -1};
  // Eight colours: the bright half of the foregrounds is bold.
  return {fg < 0 ? -1 : fg & 7, bg, blink, fg < 0 ? -1 : fg >> 3};
}

int ForegroundCode(int color) { return color < 8 ? 30 + Ansi(color) : 90 + Ansi(color & 7); }

// The parameters of one SGR sequence: a reset and one per attribute at most.
struct SgrParams {
  int Value[5] = {};
  int Count = 0;
  void Add(int v) { Value[Count++] = v; }
  // Bytes of the parameters with their separators.
  int Length() const {
    int length = Count - 1;
    for (int i = 0; i < Count; ++i) length += Value[i] >= 100 ? 3 : Value[i] >= 10 ? 2 : 1;
    return length;
  }
};

// Only what differs from the known state.
SgrParams Difference(const SgrTarget& t, const AnsiWriter::State& st, ColorDepth depth) {
  SgrParams p;
  if (t.Fg >= 0 && t.Fg != st.Fg) p.Add(ForegroundCode(t.Fg));
  if (t.Bg != st.Bg) p.Add(BackgroundCode(t.Bg, depth));
  if (t.Blink >= 0 && t.Blink != st.Blink) p.Add(t.Blink ? 5 : 25);
  if (t.Bold >= 0 && t.Bold != st.Bold) p.Add(t.Bold ? 1 : 22);
  return p;
}

// A reset, then what the reset does not already give.
SgrParams FromReset(const SgrTarget& t, ColorDepth depth) {
  SgrParams p;
  p.Add(0);
  if (t.Fg >= 0) p.Add(ForegroundCode(t.Fg));
  p.Add(BackgroundCode(t.Bg, depth));
  if (t.Blink > 0) p.Add(5);
  if (t.Bold > 0) p.Add(1);
  return p;
}

void AppendSgr(const SgrParams& p, std::string& out) {
  out += "\x1b[";
  for (int i = 0; i < p.Count; ++i) {
    if (i > 0) out.push_back(';');
    AppendNumber(out, p.Value[i]);
  }
  out.push_back('m');
}

// The state after the sequence. A reset gives the terminal's own default
// foreground, which is none of ours, and turns blink and bold off.
void Remember(const SgrTarget& t, bool reset, AnsiWriter::State& st) {
  if (reset) {
    st.Fg = -1;
    st.Blink = 0;
    st.Bold = 0;
  }
  if (t.Fg >= 0) st.Fg = t.Fg;
  st.Bg = t.Bg;
  if (t.Blink >= 0) st.Blink = t.Blink;
  if (t.Bold >= 0) st.Bold = t.Bold;
}

// A block of rows the new frame shows shifted from where the terminal shows
// them, worth trying with the line operations: the rows it would not have to
// paint again, the more the better.
struct ShiftCandidate {
  AnsiWriter::RowShift Shift;
  int Saved = 0;
};

constexpr int ShiftCandidates = 4;

bool SameRow(const std::uint16_t* looks, int y, const std::uint16_t* shown, int z) {
  return std::memcmp(looks + (y - 1) * ScreenColumns, shown + (z - 1) * ScreenColumns,
                     ScreenColumns * sizeof(std::uint16_t)) == 0;
}

// Keeps the candidates with the most rows saved, best first.
void Consider(const ShiftCandidate& c, ShiftCandidate (&best)[ShiftCandidates], int& count) {
  int at = count < ShiftCandidates ? count++ : ShiftCandidates - 1;
  if (at == ShiftCandidates - 1 && count == ShiftCandidates && best[at].Saved >= c.Saved) return;
  best[at] = c;
  for (; at > 0 && best[at - 1].Saved < best[at].Saved; --at) std::swap(best[at - 1], best[at]);
}

// Every maximal run of rows y that the terminal shows at row y + lines,
// with the changed rows it holds.
void RunsAtShift(const std::uint16_t* looks, const std::uint16_t* shown, const bool* changed, int lines,
                 ShiftCandidate (&best)[ShiftCandidates], int& count) {
  const int first = std::max(1, 1 - lines), last = std::min(ScreenRows, ScreenRows - lines);
  for (int y = first; y <= last; ++y) {
    if (!SameRow(looks, y, shown, y + lines)) continue;
    const int a = y;
    int saved = 0;
    for (; y <= last && SameRow(looks, y, shown, y + lines); ++y) saved += changed[y] ? 1 : 0;
    const int b = y - 1;
    // Shifted up, the rows below the run come in blank; shifted down, those above it.
    if (saved > 0) Consider({{lines > 0 ? a : a + lines, lines > 0 ? b + lines : b, lines}, saved}, best, count);
  }
}

int FindShifts(const std::uint16_t* looks, const std::uint16_t* shown, ShiftCandidate (&best)[ShiftCandidates]) {
  bool changed[ScreenRows + 1] = {};
  bool any = false;
  for (int y = 1; y <= ScreenRows; ++y) {
    changed[y] = !SameRow(looks, y, shown, y);
    any = any || changed[y];
  }
  int count = 0;
  if (!any) return 0;
  for (int lines = 1; lines < ScreenRows; ++lines) {
    RunsAtShift(looks, shown, changed, lines, best, count);
    RunsAtShift(looks, shown, changed, -lines, best, count);
  }
  return count;
}

int BackgroundOfLook(std::uint16_t look, bool brightBackgrounds) { return (look >> 12) & (brightBackgrounds ? 15 : 7); }

}  // namespace

bool LineOperationsFor(std::string_view term) {
  if (term.empty() || term == "dumb") return false;
  return term.substr(0, 5) != "vt100" && term.substr(0, 4) != "vt52";
}

ColorDepth ColorDepthFor(std::string_view term, std::string_view colorTerm) {
  if (!colorTerm.empty()) return ColorDepth::Sixteen;
  if (Contains(term, "256color") || Contains(term, "16color") || Contains(term, "direct")) {
    return ColorDepth::Sixteen;
  }
  static constexpr std::string_view Sixteen[] = {"xterm", "kitty",   "alacritty", "foot",    "tmux",  "screen",
                                                 "rxvt",  "wezterm", "st",        "konsole", "gnome", "vte",
                                                 "iterm", "putty",   "contour",   "ghostty"};
  for (std::string_view prefix : Sixteen) {
    if (term.substr(0, prefix.size()) == prefix) return ColorDepth::Sixteen;
  }
  return ColorDepth::Eight;  // linux, vt100/vt220, ansi, cons25, unknown
}

std::string SgrForAttribute(std::uint8_t attr, ColorDepth depth) {
  std::string out = "\x1b[0;";
  const int fg = attr & 0x0F;
  if (fg >= 8 && depth == ColorDepth::Eight) out += "1;";
  AppendNumber(out, (fg >= 8 && depth == ColorDepth::Sixteen ? 90 : 30) + Ansi(fg & 7));
  out.push_back(';');
  AppendNumber(out, 40 + Ansi((attr >> 4) & 7));
  if (attr & 0x80) out += ";5";
  out.push_back('m');
  return out;
}

void AnsiWriter::SetTerminalSize(int columns, int rows) {
  if (columns != columns_ || rows != rows_) invalid_ = true;
  columns_ = columns;
  rows_ = rows;
}

void AnsiWriter::SetBackColorErase(bool on) {
  if (on == backColorErase_) return;
  backColorErase_ = on;
  Invalidate();
}

void AnsiWriter::SetCharset(const TerminalCharset& charset) {
  charset_ = charset;
  Invalidate();
}

void AnsiWriter::SetLineDrawingSwitch(const std::string& on, const std::string& off, const std::string& enable) {
  lineDrawingOn_ = on;
  lineDrawingOff_ = off;
  lineDrawingEnable_ = enable;
  Invalidate();
}

void AnsiWriter::SetBrightBackgrounds(bool on) {
  if (on == brightBackgrounds_) return;
  brightBackgrounds_ = on;
  // Every cell with bit 7 looks different now.
  Invalidate();
}

void AnsiWriter::Invalidate() {
  invalid_ = true;
  shown_.St = State{};
  std::fill(std::begin(shown_.Cells), std::end(shown_.Cells), Unknown);
}

// Sets the colours: fg, blink -1 when they do not matter (a blank cell).
// The difference from the known state, or a reset and the full set when
// that is shorter.
void AnsiWriter::Sgr(int fg, int bg, int blink, State& st, std::string& out) const {
  const SgrTarget target = TargetFor(fg, bg, blink, depth_);
  const SgrParams diff = Difference(target, st, depth_);
  if (diff.Count == 0) return;
  const SgrParams reset = FromReset(target, depth_);
  const bool useReset = reset.Length() < diff.Length();
  AppendSgr(useReset ? reset : diff, out);
  Remember(target, useReset, st);
}

// The shortest way from where the cursor is to (x, y).
void AnsiWriter::Move(int x, int y, State& st, std::string& out) const {
  if (st.X == x && st.Y == y) return;
  std::string best = AbsoluteMove(x, y);
  if (st.Y > 0) {
    const std::string v = VerticalMove(st.Y, y);
    const std::string h = HorizontalMove(st.X, x);
    // A carriage return first lets the line feed land in column 1.
    const std::string relative = x == 1 && st.X != 1 ? h + v : v + h;
    if (relative.size() < best.size()) best = relative;
  }
  out += best;
  st.X = x;
  st.Y = y;
}

void AnsiWriter::WriteCell(std::uint8_t ch, std::uint8_t attr, State& st, std::string& out) const {
  if (IsBlank(ch)) {
    // A blank needs only its background; but when the colours must change
    // anyway, its whole attribute goes along, as its neighbours likely share it.
    if (st.Bg != BackgroundOf(attr)) Sgr(attr & 0x0F, BackgroundOf(attr), BlinkOf(attr), st, out);
    out.push_back(' ');
  } else {
    Sgr(attr & 0x0F, BackgroundOf(attr), BlinkOf(attr), st, out);
    const char lineDrawing = lineDrawingOn_.empty() || lineDrawingOff_.empty() ? 0 : charset_.LineDrawing(ch);
    if (lineDrawing != 0) {
      if (!st.LineDrawing) out += lineDrawingOn_;
      st.LineDrawing = true;
      out.push_back(lineDrawing);
    } else {
      if (st.LineDrawing) out += lineDrawingOff_;
      st.LineDrawing = false;
      charset_.Append(out, ch);
    }
  }
  // With autowrap off the cursor stays in the last column of the terminal;
  // on a wider one it moves on. Either way column 80 leaves it unknown.
  st.X = st.X >= ScreenColumns ? 0 : st.X + 1;
}

// Writes the changed cells of [from, to] of row y, bridging a gap of
// unchanged cells by rewriting it when that is shorter than moving over it.
void AnsiWriter::WriteCells(const std::uint8_t* cells, int y, int from, int to, const bool* changed, State& st,
                            std::string& out) const {
  auto cell = [&](int x) { return cells + ((y - 1) * ScreenColumns + (x - 1)) * 2; };
  int x = from;
  while (x <= to && !changed[x]) ++x;
  while (x <= to) {
    Move(x, y, st, out);
    WriteCell(cell(x)[0], cell(x)[1], st, out);
    int next = x + 1;
    while (next <= to && !changed[next]) ++next;
    if (next > to) break;
    if (next > x + 1) {
      State bridged = st, moved = st;
      std::string viaText, viaMove;
      for (int g = x + 1; g < next; ++g) WriteCell(cell(g)[0], cell(g)[1], bridged, viaText);
      Move(next, y, moved, viaMove);
      if (viaText.size() <= viaMove.size() && bridged.X == next) {
        out += viaText;
        st = bridged;
      }
    }
    x = next;
  }
}

void AnsiWriter::PaintRow(const std::uint8_t* cells, const std::uint16_t* looks, int y, Shown& shown,
                          std::string& out) const {
  bool changed[ScreenColumns + 2] = {};
  std::uint16_t look[ScreenColumns + 2] = {};
  std::uint16_t* shadow = shown.Cells + (y - 1) * ScreenColumns;
  bool any = false;
  for (int x = 1; x <= ScreenColumns; ++x) {
    look[x] = looks[(y - 1) * ScreenColumns + (x - 1)];
    changed[x] = look[x] != shadow[x - 1];
    any = any || changed[x];
  }
  if (!any) return;
  // The blank tail of the row, all in one background.
  int tail = ScreenColumns + 1;
  while (tail > 1 && (look[tail - 1] & 0xFF) == ' ' && (tail > ScreenColumns || look[tail - 1] == look[ScreenColumns]))
    --tail;
  int firstTailChange = tail;
  while (firstTailChange <= ScreenColumns && !changed[firstTailChange]) ++firstTailChange;

  State plain = shown.St;
  std::string viaCells;
  WriteCells(cells, y, 1, ScreenColumns, changed, plain, viaCells);

  if (firstTailChange <= ScreenColumns && backColorErase_) {
    State erased = shown.St;
    std::string viaErase;
    WriteCells(cells, y, 1, tail - 1, changed, erased, viaErase);
    // Erasing may start anywhere in the tail before its first change.
    const bool inTail = erased.Y == y && erased.X >= tail && erased.X <= firstTailChange;
    const int eraseFrom = inTail ? erased.X : firstTailChange;
    Move(eraseFrom, y, erased, viaErase);
    Sgr(-1, (look[ScreenColumns] >> 12) & 15, -1, erased, viaErase);
    if (columns_ == ScreenColumns) {
      viaErase += "\x1b[K";
    } else {
      AppendCsi(viaErase, ScreenColumns + 1 - eraseFrom, 'X', true);
    }
    if (viaErase.size() < viaCells.size()) {
      out += viaErase;
      shown.St = erased;
      for (int x = 1; x <= ScreenColumns; ++x) shadow[x - 1] = look[x];
      return;
    }
  }
  out += viaCells;
  shown.St = plain;
  for (int x = 1; x <= ScreenColumns; ++x) shadow[x - 1] = look[x];
}

void AnsiWriter::PaintRows(const std::uint8_t* cells, const std::uint16_t* looks, Shown& shown,
                           std::string& out) const {
  for (int y = 1; y <= ScreenRows; ++y) PaintRow(cells, looks, y, shown, out);
}

// Delete line (or insert line) at the block's top row moves the rows below it
// up (or down) to the block's bottom row, which must then be the bottom of
// the scroll region: the terminal's last row, or a region set for the move
// and reset at once (a line feed in our cursor moves must never scroll).
// Setting and resetting the region leave the cursor where we cannot be sure.
void AnsiWriter::ShiftRows(const RowShift& shift, int fillBg, Shown& shown, std::string& out) const {
  State& st = shown.St;
  // No colour past column 80, nor where erasing gives none.
  if (columns_ > ScreenColumns || !backColorErase_) fillBg = DefaultBg;
  if (fillBg == DefaultBg && st.Bg != DefaultBg) {
    out += "\x1b[49m";
    st.Bg = DefaultBg;
  } else if (fillBg >= 0 && fillBg != DefaultBg) {
    Sgr(-1, fillBg, -1, st, out);
  }
  const int fill = st.Bg;
  const int lines = shift.Lines > 0 ? shift.Lines : -shift.Lines;
  const bool region = shift.Bottom != rows_;
  if (region) {
    out += "\x1b[";
    AppendNumber(out, shift.Top);
    out.push_back(';');
    AppendNumber(out, shift.Bottom);
    out.push_back('r');
    st.X = st.Y = 0;
  }
  Move(1, shift.Top, st, out);
  AppendCsi(out, lines, shift.Lines > 0 ? 'M' : 'L', true);
  if (region) {
    out += "\x1b[r";
    st.X = st.Y = 0;
  }
  // The rows as the terminal now shows them; those that came in are blank
  // in the background the terminal was in.
  const std::uint16_t blank = fill >= 0 && fill != DefaultBg ? static_cast<std::uint16_t>(' ' | (fill << 12)) : Unknown;
  auto row = [&](int y) { return shown.Cells + (y - 1) * ScreenColumns; };
  if (shift.Lines > 0) {
    for (int y = shift.Top; y <= shift.Bottom - lines; ++y) std::copy_n(row(y + lines), ScreenColumns, row(y));
    for (int y = shift.Bottom - lines + 1; y <= shift.Bottom; ++y) std::fill_n(row(y), ScreenColumns, blank);
  } else {
    for (int y = shift.Bottom; y >= shift.Top + lines; --y) std::copy_n(row(y - lines), ScreenColumns, row(y));
    for (int y = shift.Top; y < shift.Top + lines; ++y) std::fill_n(row(y), ScreenColumns, blank);
  }
}

void AnsiWriter::PaintWithShift(const std::uint8_t* cells, const std::uint16_t* looks, std::string& out) {
  ShiftCandidate candidates[ShiftCandidates];
  const int count = FindShifts(looks, shown_.Cells, candidates);
  if (count == 0) return PaintRows(cells, looks, shown_, out);
  Shown best = shown_;
  std::string bestBytes;
  PaintRows(cells, looks, best, bestBytes);
  for (int i = 0; i < count; ++i) {
    const RowShift& shift = candidates[i].Shift;
    // The rows that come in blank: in the background the terminal is in,
    // or in the one the first of them shows at its end.
    const int firstIn = shift.Lines > 0 ? shift.Bottom - shift.Lines + 1 : shift.Top;
    const int fills[] = {
        -1, BackgroundOfLook(looks[(firstIn - 1) * ScreenColumns + ScreenColumns - 1], brightBackgrounds_)};
    for (int fill : fills) {
      if (fill < 0 && (shown_.St.Bg < 0 || shown_.St.Bg == DefaultBg)) continue;
      Shown trial = shown_;
      std::string bytes;
      ShiftRows(shift, fill, trial, bytes);
      PaintRows(cells, looks, trial, bytes);
      if (bytes.size() < bestBytes.size()) {
        bestBytes.swap(bytes);
        best = trial;
      }
    }
  }
  out += bestBytes;
  shown_ = best;
}

void AnsiWriter::Render(const std::uint8_t* cells, int cursorX, int cursorY, bool cursorShown, std::string& out) {
  State& st = shown_.St;
  const bool repaint = invalid_;
  if (invalid_) {
    invalid_ = false;
    st = State{};
    if (!lineDrawingOn_.empty()) out += lineDrawingEnable_;
    if (columns_ == ScreenColumns && rows_ == ScreenRows && backColorErase_) {
      // Clear in the background most blank cells have: they are then done.
      int count[16] = {};
      for (int i = 0; i < ScreenColumns * ScreenRows; ++i) {
        if (IsBlank(cells[i * 2])) ++count[BackgroundOf(cells[i * 2 + 1])];
      }
      const int bg = static_cast<int>(std::max_element(count, count + 16) - count);
      // A reset first: the shell may have left reverse or underline on. A
      // scroll region left behind would make our line feeds scroll.
      out += "\x1b[0;";
      AppendNumber(out, BackgroundCode(bg, depth_));
      out += "m\x1b[r\x1b[2J";
      st.Bg = bg;
      st.Blink = 0;
      st.Bold = 0;
      std::fill(std::begin(shown_.Cells), std::end(shown_.Cells), static_cast<std::uint16_t>(' ' | (bg << 12)));
    } else {
      out += "\x1b[0m\x1b[r\x1b[2J";
      st.Bg = DefaultBg;
      st.Blink = 0;
      st.Bold = 0;
      std::fill(std::begin(shown_.Cells), std::end(shown_.Cells), Unknown);
    }
  }
  std::uint16_t looks[ScreenColumns * ScreenRows];
  for (int i = 0; i < ScreenColumns * ScreenRows; ++i)
    looks[i] = Look(cells[i * 2], cells[i * 2 + 1], brightBackgrounds_);
  if (lineOperations_ && !repaint) PaintWithShift(cells, looks, out);
  else PaintRows(cells, looks, shown_, out);
  // Whatever comes after the frame (a message, the exit) is in the normal set.
  if (st.LineDrawing) out += lineDrawingOff_;
  st.LineDrawing = false;
  const bool show = cursorShown && cursorX >= 1 && cursorX <= ScreenColumns && cursorY >= 1 && cursorY <= ScreenRows;
  if (show) {
    Move(cursorX, cursorY, st, out);
    if (st.CursorVisible != 1) out += "\x1b[?25h";
    st.CursorVisible = 1;
  } else if (st.CursorVisible != 0) {
    out += "\x1b[?25l";
    st.CursorVisible = 0;
  }
}
