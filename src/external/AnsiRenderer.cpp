#include "external/AnsiRenderer.h"

#include <algorithm>
#include <string_view>

#include "screen/Screen.h"

namespace {

constexpr std::string_view FinalLetters = "HfABCDnsuJKmLM";

constexpr std::uint8_t Bel = 0x07, Bs = 0x08, Tab = 0x09, Lf = 0x0A, Ff = 0x0C, Cr = 0x0D, Dc4 = 0x14, Sub = 0x1A,
                       Esc = 0x1B;

// ANSI colour number to PC colour: the red and blue bits swap.
constexpr std::uint8_t PcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The sixteen colours of the VGA text palette, in PC numbering.
constexpr std::uint8_t VgaPalette[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                            {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                            {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                            {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// The palette colour closest to r, g, b (by the sum of squared differences).
std::uint8_t NearestOfSixteen(int r, int g, int b) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int dr = r - VgaPalette[i][0], dg = g - VgaPalette[i][1], db = b - VgaPalette[i][2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// A colour of the 256-colour table: the sixteen ANSI colours, a 6x6x6 cube
// and 24 greys.
std::uint8_t NearestOfSixteen(std::uint8_t index) {
  if (index < 16) return static_cast<std::uint8_t>(PcColor[index & 7] | (index & 8));
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return NearestOfSixteen(grey, grey, grey);
  }
  constexpr int Level[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return NearestOfSixteen(Level[cube / 36], Level[cube / 6 % 6], Level[cube % 6]);
}

bool IsFinalLetter(std::uint8_t b) { return FinalLetters.find(static_cast<char>(b)) != std::string_view::npos; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// From the third byte of a sequence on: parameter bytes (30h-3Fh) and
// intermediate bytes (20h-2Fh) go on, a final byte (40h-7Eh) ends it.
bool IsFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

AnsiRenderer::AnsiRenderer() : Cells(BufferBytes) { ClearAll(); }

void AnsiRenderer::Draw(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && !Ended; ++i) {
    if (PendingEscape.Empty()) Ground(bytes[i]);
    else Collect(bytes[i]);
    if (Position >= BufferBytes) ScrollUp();
  }
}

void AnsiRenderer::Write(const std::uint8_t* bytes, std::uint16_t count) {
  Draw(bytes, count);
  Show();
}

void AnsiRenderer::Show() {
  WriteCells(1, 1, BufferBytes / 2, ScreenCells());
  CursorColumn = static_cast<std::uint8_t>(Position % RowBytes / 2);
  CursorRow = static_cast<std::uint8_t>(Position / RowBytes);
  SetCursor(CursorColumn + 1, CursorRow + 1);
}

void AnsiRenderer::ShowCanvas(int firstRow) const {
  std::vector<std::uint8_t> screen(BufferBytes);
  for (std::size_t i = 0; i < screen.size(); i += 2) {
    screen[i] = ' ';
    screen[i + 1] = 0x07;
  }
  const std::size_t from = static_cast<std::size_t>(std::max(firstRow, 0)) * RowBytes;
  if (from < Cells.size())
    std::copy_n(Cells.begin() + static_cast<std::ptrdiff_t>(from),
                std::min<std::size_t>(BufferBytes, Cells.size() - from), screen.begin());
  WriteCells(1, 1, BufferBytes / 2, screen.data());
}

void AnsiRenderer::ClearAll() {
  // A cleared screen starts a new picture: what scrolled off before belongs
  // to the old one and is dropped with it.
  Cells.erase(Cells.begin(), Cells.begin() + static_cast<std::ptrdiff_t>(Top) * RowBytes);
  Top = 0;
  Position = 0;
  Drawn = false;
  BlankCells(0, BufferBytes);
}

void AnsiRenderer::NewScreen() {
  // A screen with nothing drawn on it is blanked where it is: the screens
  // above stay, and FF FF gives one new screen, not two.
  if (Drawn) {
    for (int i = 0; i < Rows; ++i) AddRow();
  } else {
    BlankCells(0, BufferBytes);
  }
  Position = 0;
  Drawn = false;
}

void AnsiRenderer::ClearToEndOfLine() {
  const std::size_t rowStart = Position - Position % RowBytes;
  BlankCells(Position, rowStart + RowBytes);
}

void AnsiRenderer::InsertLine() {
  std::uint8_t* screen = ScreenCells();
  const std::size_t rowStart = Position - Position % RowBytes;
  std::copy_backward(screen + rowStart, screen + BufferBytes - RowBytes, screen + BufferBytes);
  BlankCells(rowStart, rowStart + RowBytes);
}

void AnsiRenderer::DeleteLine() {
  std::uint8_t* screen = ScreenCells();
  const std::size_t rowStart = Position - Position % RowBytes;
  std::copy(screen + rowStart + RowBytes, screen + BufferBytes, screen + rowStart);
  BlankCells(BufferBytes - RowBytes, BufferBytes);
}

void AnsiRenderer::ScrollUp() {
  // The top row stays in the canvas; the screen moves down onto a new row.
  AddRow();
  while (Position >= BufferBytes) Position = static_cast<std::uint16_t>(Position - RowBytes);
}

void AnsiRenderer::AddRow() {
  if (CanvasRows() >= MaxCanvasRows) {
    // Drop the oldest half in one go: the rows move once per 16384 new
    // ones, so a file of any length draws at memory speed.
    const int drop = MaxCanvasRows / 2;
    Cells.erase(Cells.begin(), Cells.begin() + static_cast<std::ptrdiff_t>(drop) * RowBytes);
    Top -= drop;
  }
  ++Top;
  Cells.resize(Cells.size() + RowBytes);
  BlankCells(BufferBytes - RowBytes, BufferBytes);
}

void AnsiRenderer::Ground(std::uint8_t b) {
  const std::uint16_t column = Position % RowBytes;
  switch (b) {
    case Bel:
    case Bs:
    case Tab:
      if (ControlGlyphs) PutChar(b);
      break;
    case Dc4:
      if (ControlGlyphs) PutChar(b);
      // One cell back, across the start of a row too; the first cell stays.
      else if (Position >= 2) Position = static_cast<std::uint16_t>(Position - 2);
      break;
    case Sub: Ended = true; break;
    // A line feed starts the next row at its first cell: files made on
    // Unix or the Amiga end their lines with it alone, and after a CR the
    // column is the first one anyway.
    case Lf: Position = static_cast<std::uint16_t>(Position - column + RowBytes); break;
    // The BBS convention: a display file clears the screen with FF at the
    // start of the file or right after a line end. Anywhere else (inside a
    // row, after a colour code, and anywhere in character art) it is the
    // glyph of its code, as art draws it.
    case Ff:
      if (column == 0 && !ControlGlyphs && (Previous == Lf || Previous == Cr || Previous == Ff)) NewScreen();
      else PutChar(b);
      break;
    case Cr: Position = static_cast<std::uint16_t>(Position - column); break;
    case Esc: PendingEscape = std::string_view(reinterpret_cast<const char*>(&b), 1); break;
    default: PutChar(b);
  }
  Previous = b;
}

void AnsiRenderer::Collect(std::uint8_t b) {
  // An ESC inside a sequence abandons it and starts the next one.
  if (b == Esc) {
    PendingEscape = std::string_view(reinterpret_cast<const char*>(&b), 1);
    return;
  }
  // Never full here: a sequence is dropped as soon as it reaches 20 characters.
  PendingEscape.Chars[PendingEscape.Size()] = static_cast<char>(b);
  ++PendingEscape.Length;
  // The byte after ESC is not checked (ESC[ has its '[' there); any byte
  // after it in 40h-7Eh ends the sequence, which is carried out when the
  // renderer knows it and skipped whole when it does not (ESC[?7h).
  const bool second = PendingEscape.Size() == 2;
  if (second ? IsFinalLetter(b) : IsFinalByte(b)) {
    if (IsFinalLetter(b)) Execute();
    PendingEscape = "";
  } else if (PendingEscape.Size() == PendingEscape.Capacity()) {
    // No end within 20 characters: dropped, and what follows is text.
    PendingEscape = "";
  }
}

std::uint8_t AnsiRenderer::ReadParameter(std::size_t& k) const {
  const std::string_view text = PendingEscape.View();
  std::uint8_t value = 1;
  if (k <= text.size() && IsDigit(text[k - 1])) {
    value = 0;
    while (k <= text.size() && IsDigit(text[k - 1])) {
      value = static_cast<std::uint8_t>(value * 10 + (text[k - 1] - '0'));
      ++k;
    }
  }
  if (k < text.size()) ++k;  // past the separator
  return value;
}

void AnsiRenderer::Execute() {
  const char letter = PendingEscape.View().back();
  std::size_t k = 3;
  switch (letter) {
    case 'H':
    case 'f': {
      // Column 0 is the cell before column 1 (the last cell of the row
      // above), as the offset falls; only a place before the first cell
      // stops at the edge: row 0 on the first row, column 0 of row 1 on the
      // first cell.
      const int row = ReadParameter(k);
      const int column = ReadParameter(k);
      int offset = (row - 1) * RowBytes + (column - 1) * 2;
      if (offset < 0 && row == 0) offset += RowBytes;
      Position = static_cast<std::uint16_t>(std::max(offset, 0));
      break;
    }
    case 'A': MoveUp(ReadParameter(k)); break;
    case 'B': MoveDown(ReadParameter(k)); break;
    case 'C': MoveRight(ReadParameter(k)); break;
    case 'D': MoveLeft(ReadParameter(k)); break;
    case 's': SavedPosition = Position; break;
    case 'u': Position = SavedPosition; break;
    case 'J': ClearAll(); break;
    case 'K': ClearToEndOfLine(); break;
    case 'L': {
      // More insertions than rows change nothing further.
      const int n = std::min<int>(ReadParameter(k), Rows);
      for (int i = 0; i < n; ++i) InsertLine();
      break;
    }
    case 'M': {
      const int n = std::min<int>(ReadParameter(k), Rows);
      for (int i = 0; i < n; ++i) DeleteLine();
      break;
    }
    case 'm': SetRendition(); break;
    default: break;  // 'n': no status report is sent anywhere
  }
}

void AnsiRenderer::SetRendition() {
  const std::size_t length = PendingEscape.Size();
  std::size_t k = 3;
  while (k < length) {
    const std::uint8_t v = ReadParameter(k);
    std::uint8_t a = Attribute;
    if (v == 0) {
      a = 0x07;
    } else if (v == 1) {
      a |= 0x08;
    } else if (v == 5) {
      a |= 0x80;
    } else if (v == 7) {
      a = static_cast<std::uint8_t>((a & 0x80) | (a & 0x07) << 4 | (a & 0x70) >> 4);
    } else if (v == 8) {
      a = 0x00;
    } else if (v == 22) {
      a &= 0xF7;
    } else if (v == 25) {
      a &= 0x7F;
    } else if (v >= 30 && v <= 37) {
      a = static_cast<std::uint8_t>((a & 0xF8) | PcColor[v - 30]);
    } else if (v == 38 || v == 48) {
      SetExtendedColor(k, v == 48);
      continue;
    } else if (v == 39) {
      a = static_cast<std::uint8_t>((a & 0xF0) | 0x07);
    } else if (v >= 40 && v <= 47) {
      a = static_cast<std::uint8_t>((a & 0x8F) | PcColor[v - 40] << 4);
    } else if (v == 49) {
      a &= 0x0F;
    } else if (v >= 90 && v <= 97) {
      a = static_cast<std::uint8_t>((a & 0xF0) | 0x08 | PcColor[v - 90]);
    } else if (v >= 100 && v <= 107) {
      a = static_cast<std::uint8_t>((a & 0x0F) | 0x80 | PcColor[v - 100] << 4);
      BrightBackgrounds = true;
    }
    Attribute = a;
  }
}

void AnsiRenderer::SetExtendedColor(std::size_t& k, bool background) {
  const std::size_t length = PendingEscape.Size();
  if (k >= length) return;
  const std::uint8_t kind = ReadParameter(k);
  std::uint8_t color = 0;
  if (kind == 5 && k < length) {
    color = NearestOfSixteen(ReadParameter(k));
  } else if (kind == 2) {
    std::uint8_t rgb[3] = {};
    for (std::uint8_t& c : rgb)
      if (k < length) c = ReadParameter(k);
    color = NearestOfSixteen(rgb[0], rgb[1], rgb[2]);
  } else {
    return;
  }
  if (!background) {
    Attribute = static_cast<std::uint8_t>((Attribute & 0xF0) | color);
  } else {
    Attribute = static_cast<std::uint8_t>((Attribute & 0x0F) | color << 4);
    if (color & 0x08) BrightBackgrounds = true;
  }
}

void AnsiRenderer::PutChar(std::uint8_t b) {
  std::uint8_t* cell = ScreenCells() + Position;
  cell[0] = b;
  cell[1] = Attribute;
  Drawn = true;
  Position = static_cast<std::uint16_t>(Position + 2);
}

void AnsiRenderer::BlankCells(std::size_t from, std::size_t to) {
  std::uint8_t* screen = ScreenCells();
  for (std::size_t i = from; i + 1 < to; i += 2) {
    screen[i] = ' ';
    screen[i + 1] = Attribute;
  }
}

void AnsiRenderer::MoveUp(int rows) {
  const int delta = rows * RowBytes;
  if (delta > Position) Position = static_cast<std::uint16_t>(Position % RowBytes);
  else Position = static_cast<std::uint16_t>(Position - delta);
}

void AnsiRenderer::MoveDown(int rows) {
  const int row = std::min(Position / RowBytes + rows, Rows - 1);
  Position = static_cast<std::uint16_t>(row * RowBytes + Position % RowBytes);
}

void AnsiRenderer::MoveLeft(int cells) {
  const int column = std::max(Position % RowBytes / 2 - cells, 0);
  Position = static_cast<std::uint16_t>(Position - Position % RowBytes + column * 2);
}

void AnsiRenderer::MoveRight(int cells) {
  const int column = std::min(Position % RowBytes / 2 + cells, RowBytes / 2 - 1);
  Position = static_cast<std::uint16_t>(Position - Position % RowBytes + column * 2);
}
