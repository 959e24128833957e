/*
 * Replays terminal output into a grid of cells and compares that grid with an 80x25 frame. Feed
 * splits the bytes into control sequences, line controls and UTF-8 characters; Csi moves the
 * cursor, changes the pen or edits the grid, and Put writes a character in the pen's colours at
 * the cursor. Cursor, pen, scroll region and grid carry over from one Feed call to the next, but a
 * half-received sequence does not, so callers pass whole sequences. Input it does not recognise is
 * noted in unknown_ while the replay goes on where it can.
 */
#include "platform/console/TermInterpreter.h"

#include <algorithm>
#include <cstdio>

#include "platform/console/Cp437.h"

namespace {
// ANSI numbers colours with red in bit 0 and blue in bit 2, the BIOS the other way round, so the
// outer bits swap: ANSI 1 (red) becomes 4, ANSI 3 becomes 6. The bright bit is dropped here and
// added by the caller.
int Bios(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }
// These three codes draw no ink in CP437, so only their background can be seen.
bool IsBlank(std::uint8_t ch) { return ch == 0 || ch == ' ' || ch == 0xFF; }
}  // namespace

TermInterpreter::TermInterpreter(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)), bottom_(rows) {}

// An erased cell takes the pen's background; without back-colour-erase it gets -1, which matches
// no frame attribute in Compare.
TermInterpreter::Cell TermInterpreter::Blank() const {
  Cell c = pen_;
  c.Ch = ' ';
  if (!backColorErase_) c.Bg = -1;
  return c;
}

void TermInterpreter::ShiftRows(int from, int to, int n) {
  auto row = [&](int y) { return cells_.begin() + (y - 1) * columns_; };
  // A count larger than the region is cut to its height, which blanks the whole region instead of
  // reaching rows outside it.
  const int lines = std::min(n < 0 ? -n : n, to - from + 1);
  if (n > 0) {
    // Copying runs from the top so that a row is read before it is overwritten: for rows 2 to 5
    // and n = 1, rows 3, 4, 5 go to 2, 3, 4 and row 5 is blanked.
    for (int y = from; y <= to - lines; ++y) std::copy_n(row(y + lines), columns_, row(y));
    for (int y = to - lines + 1; y <= to; ++y) std::fill_n(row(y), columns_, Blank());
  } else {
    // Downward moves start at the bottom for the same reason.
    for (int y = to; y >= from + lines; --y) std::copy_n(row(y - lines), columns_, row(y));
    for (int y = from; y < from + lines; ++y) std::fill_n(row(y), columns_, Blank());
  }
}

// At the bottom of the scroll region a line feed scrolls the region.
void TermInterpreter::LineFeed() {
  // Only the region's last row scrolls; below the region the cursor just steps down and stops at
  // the screen's last row. The column is kept, as a carriage return is a separate byte.
  if (y_ == bottom_) ShiftRows(top_, bottom_, 1);
  else if (y_ < rows_) ++y_;
}

void TermInterpreter::Put(std::uint8_t ch) {
  // Absolute moves set the cursor unchecked, so a position off the grid is possible here and its
  // character is dropped.
  if (x_ >= 1 && x_ <= columns_ && y_ >= 1 && y_ <= rows_) {
    Cell c = pen_;
    c.Ch = ch;
    cells_[static_cast<std::size_t>((y_ - 1) * columns_ + (x_ - 1))] = c;
  }
  if (x_ < columns_) ++x_;  // autowrap is off: the last column holds the cursor
}

void TermInterpreter::Feed(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        // Parameters run up to the first byte from 0x40 to 0x7E, which names the command: ESC [
        // 1;31m gives \"1;31\" and 'm'.
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        if (j >= bytes.size()) {
          unknown_.push_back("unfinished CSI");
          return;
        }
        Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else {
        // Any other escape counts as two bytes; whatever follows is read as ordinary text.
        unknown_.push_back("ESC " + bytes.substr(i + 1, 1));
        i += 2;
      }
    } else if (b == '\r') {
      x_ = 1;
      ++i;
    } else if (b == '\n') {
      LineFeed();
      ++i;
    } else if (b < 0x20) {
      unknown_.push_back("control " + std::to_string(b));
      ++i;
    } else {
      // The lead byte gives the length and the top bits, and each following byte adds six: E2 95
      // 94 goes 0x02, 0x95, 0x2554.
      char32_t cp = b;
      std::size_t length = 1;
      if (b >= 0xF0) {
        cp = b & 0x07, length = 4;
      } else if (b >= 0xE0) {
        cp = b & 0x0F, length = 3;
      } else if (b >= 0xC0) {
        cp = b & 0x1F, length = 2;
      }
      for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
      const int ch = ScreenUnicodeToCp437(cp);
      if (ch < 0) unknown_.push_back("character U+" + std::to_string(static_cast<unsigned>(cp)));
      // A character without a CP437 code still takes a cell, so the text after it stays in its
      // columns.
      Put(static_cast<std::uint8_t>(ch < 0 ? '?' : ch));
      i += length;
    }
  }
}

void TermInterpreter::Csi(const std::string& params, char final) {
  const bool isPrivate = !params.empty() && params[0] == '?';
  std::vector<int> p;
  std::string number;
  // The added semicolon flushes the last number. An omitted one is stored as -1: \"1;31\" gives 1
  // and 31, an empty string gives a single -1, and arg then supplies the command's own default.
  for (char c : (isPrivate ? params.substr(1) : params) + ";") {
    if (c == ';') {
      p.push_back(number.empty() ? -1 : std::stoi(number));
      number.clear();
    } else {
      number.push_back(c);
    }
  }
  auto arg = [&](std::size_t k, int missing) { return k < p.size() && p[k] >= 0 ? p[k] : missing; };
  if (isPrivate) {
    // Mode 25 shows or hides the cursor. Modes 7 (autowrap) and 1049 (alternate screen) are
    // accepted without effect; Put never wraps anyway.
    if ((final == 'h' || final == 'l') && arg(0, 0) == 25) cursorVisible_ = final == 'h';
    else if (!((final == 'h' || final == 'l') && (arg(0, 0) == 7 || arg(0, 0) == 1049)))
      unknown_.push_back("CSI ?" + params + final);
    return;
  }
  switch (final) {
    // The row comes first, then the column.
    case 'H': y_ = arg(0, 1), x_ = arg(1, 1); break;
    case 'A': y_ = std::max(1, y_ - arg(0, 1)); break;
    case 'B': y_ = std::min(rows_, y_ + arg(0, 1)); break;
    case 'C': x_ = std::min(columns_, x_ + arg(0, 1)); break;
    case 'D': x_ = std::max(1, x_ - arg(0, 1)); break;
    case 'G': x_ = arg(0, 1); break;
    case 'd': y_ = arg(0, 1); break;
    case 'K':
      if (arg(0, 0) != 0) unknown_.push_back("EL " + params);
      for (int x = x_; x <= columns_; ++x) cells_[static_cast<std::size_t>((y_ - 1) * columns_ + (x - 1))] = Blank();
      break;
    case 'X':
      for (int x = x_; x < x_ + arg(0, 1) && x <= columns_; ++x)
        cells_[static_cast<std::size_t>((y_ - 1) * columns_ + (x - 1))] = Blank();
      break;
    case 'J':
      if (arg(0, 0) != 2) unknown_.push_back("ED " + params);
      std::fill(cells_.begin(), cells_.end(), Blank());
      break;
    case 'r': {
      // A region of at least two rows; the cursor goes home.
      const int top = arg(0, 1), bottom = arg(1, rows_);
      // A region that does not fit leaves the old one in place, though the cursor still goes home.
      if (top < bottom && bottom <= rows_) top_ = top, bottom_ = bottom;
      x_ = 1, y_ = 1;
      break;
    }
    case 'L':
    case 'M':
      // Outside the region the line operations do nothing.
      if (y_ >= top_ && y_ <= bottom_) ShiftRows(y_, bottom_, final == 'M' ? arg(0, 1) : -arg(0, 1));
      x_ = 1;
      break;
    case 'S': ShiftRows(top_, bottom_, arg(0, 1)); break;
    case 'T': ShiftRows(top_, bottom_, -arg(0, 1)); break;
    case 'm':
      if (p.empty()) p.push_back(0);
      for (int v : p) {
        // An omitted number resets like 0, so a bare ESC [ m clears the pen.
        if (v <= 0) pen_ = Cell{' ', -1, -1, false, false};
        else if (v == 1) pen_.Bold = true;
        else if (v == 22) pen_.Bold = false;
        else if (v == 5) pen_.Blink = true;
        else if (v == 25) pen_.Blink = false;
        else if (v == 39) pen_.Fg = -1;
        else if (v == 49) pen_.Bg = -1;
        else if (v >= 30 && v <= 37) pen_.Fg = v - 30;
        else if (v >= 90 && v <= 97) pen_.Fg = v - 90 + 8;
        else if (v >= 40 && v <= 47) pen_.Bg = v - 40;
        else unknown_.push_back("SGR " + std::to_string(v));
      }
      break;
    default: unknown_.push_back("CSI " + params + final);
  }
}

// Stops at the first cell that differs. The grid must be at least 80x25, since At does not check
// its arguments.
std::string TermInterpreter::Compare(const std::uint8_t* frame) const {
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const std::uint8_t ch = frame[((y - 1) * 80 + (x - 1)) * 2];
      const std::uint8_t attr = frame[((y - 1) * 80 + (x - 1)) * 2 + 1];
      const Cell& c = At(x, y);
      const int bg = c.Bg < 0 ? -1 : Bios(c.Bg);
      // Brightness may come from a bright colour number or from bold. Yellow on blue sent as
      // 1;33;44 has Fg 3 and Bg 4: the foreground is 6 | 8 = 14 and the background 1, matching
      // attribute 0x1E.
      const int fg = c.Fg < 0 ? -1 : (Bios(c.Fg & 7) | (c.Fg & 8) | (c.Bold ? 8 : 0));
      bool same = bg == ((attr >> 4) & 7);
      // Attribute bits 0 to 3 are the foreground, 4 to 6 the background and 7 blink. For a blank,
      // foreground and blink are ignored, but the terminal must hold a real space, so leftovers
      // are caught.
      if (!IsBlank(ch)) same = same && c.Ch == ch && fg == (attr & 0x0F) && c.Blink == ((attr & 0x80) != 0);
      else same = same && c.Ch == ' ';
      if (!same) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "cell %d,%d: frame has %02Xh in %02Xh, terminal shows %02Xh fg %d bg %d bold %d blink %d", x, y,
                      ch, attr, c.Ch, c.Fg, c.Bg, c.Bold, c.Blink);
        return text;
      }
    }
  }
  return "";
}
