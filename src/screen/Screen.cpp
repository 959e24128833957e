/*
 * Draws text, fills, frames and saved blocks straight into video memory. A 1-based position
 * becomes an index into one linear cell array, so columns are not checked separately. Runs go
 * through ClipRun, which cuts them to the buffer and reports how much was lost in front, while
 * frames go cell by cell through PutCell with the same bounds. The buffer address is shared by all
 * of them and is fetched on first use.
 */
#include "screen/Screen.h"

#include <algorithm>
#include <cstring>

#include "platform/console/Video.h"
#include "screen/Cells.h"

const BoxChars SingleBox = {{0xDA, 0xC4, 0xBF, 0xB3, 0xC3, 0xC0, 0xB4, 0xD9}};
const BoxChars DoubleBox = {{0xC9, 0xCD, 0xBB, 0xBA, 0xC6, 0xC8, 0xB5, 0xBC}};
const BoxChars DoubleSidesBox = {{0xD6, 0xC4, 0xB7, 0xBA, 0xC7, 0xD3, 0xB6, 0xBD}};
const BoxChars DoubleTopBox = {{0xD5, 0xCD, 0xB8, 0xB3, 0xC6, 0xD4, 0xB5, 0xBE}};
const BoxChars BlankBox = {{0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}};

namespace {

constexpr int VideoCells = VideoColumns * VideoRows;
constexpr int MaxRun = 255;  // counts and texts are byte-sized

// Set once by InitVideo; the first use points it at the buffer too, so a
// forgotten InitVideo cannot lead to a write through a null address.
VideoMemory* videoBuffer = nullptr;

VideoMemory& Buffer() {
  if (videoBuffer == nullptr) videoBuffer = &Video();
  return *videoBuffer;
}

// With 80 columns, (1, 1) is 0 and (80, 25) is 1999; (81, 1) is 80, the first cell of row 2.
int CellIndex(int x, int y) { return (y - 1) * VideoColumns + (x - 1); }

// The part of a run of count cells from (x, y) that lies inside video memory:
// the first index and the number of cells; skip is how many cells of the run
// fall before the buffer.
struct Run {
  int First = 0, Count = 0, Skip = 0;
};

// Five cells from (-1, 1) start at index -2, giving First 0, Count 3, Skip 2. Ten cells from (78,
// 25) start at 1997 and keep 3 of the 2000-cell buffer.
Run ClipRun(int x, int y, int count) {
  Run run;
  if (count <= 0) return run;
  int first = CellIndex(x, y);
  int last = first + count;  // exclusive
  int from = std::max(first, 0);
  int to = std::min(last, VideoCells);
  // A run wholly outside stays all zero, so callers may still form the address of cell 0 and then
  // touch nothing.
  if (from >= to) return run;
  run.First = from;
  run.Count = to - from;
  run.Skip = from - first;
  return run;
}

std::uint8_t* CellBytes(int index) { return Buffer().Bytes + index * 2; }

void PutCell(int x, int y, std::uint8_t ch, std::uint8_t attr) {
  int index = CellIndex(x, y);
  if (index < 0 || index >= VideoCells) return;
  std::uint8_t* cell = CellBytes(index);
  cell[0] = ch;
  cell[1] = attr;
}

std::uint16_t CellValue(std::uint8_t ch, std::uint8_t attr) { return static_cast<std::uint16_t>(attr << 8 | ch); }

}  // namespace

void InitVideo() { videoBuffer = &Video(); }

void ClearScreen() { FillWords(Buffer().Bytes, VideoCells, CellValue(' ', 0x0F)); }

void WriteAt(int x, int y, std::string_view text, std::uint8_t attr) {
  // The limit is applied before narrowing to int, so a huge size cannot turn negative.
  int length = static_cast<int>(std::min<std::size_t>(text.size(), MaxRun));
  Run run = ClipRun(x, y, length);
  std::uint8_t* cell = CellBytes(run.First);
  for (int i = 0; i < run.Count; ++i) {
    // Skip drops the characters that fall before the buffer, so the rest keep their places.
    cell[2 * i] = static_cast<std::uint8_t>(text[static_cast<std::size_t>(run.Skip + i)]);
    cell[2 * i + 1] = attr;
  }
}

void SetCursor(int x, int y) { BiosSetCursor(x, y); }

void FillCells(int x, int y, int count, std::uint8_t ch, std::uint8_t attr) {
  Run run = ClipRun(x, y, std::min(count, MaxRun));
  FillWords(CellBytes(run.First), run.Count, CellValue(ch, attr));
}

void SetAttributes(int x, int y, int count, std::uint8_t attr) {
  Run run = ClipRun(x, y, std::min(count, MaxRun));
  std::uint8_t* cell = CellBytes(run.First);
  // Only the second byte of each cell changes; the characters stay.
  for (int i = 0; i < run.Count; ++i) cell[2 * i + 1] = attr;
}

void SetRect(ScreenRect& rect, int x1, int y1, int x2, int y2) {
  rect.X1 = static_cast<std::uint8_t>(x1);
  rect.Y1 = static_cast<std::uint8_t>(y1);
  rect.X2 = static_cast<std::uint8_t>(x2);
  rect.Y2 = static_cast<std::uint8_t>(y2);
  // Both corners are inside the rectangle: columns 10 to 20 give a width of 11. A full 80 by 25
  // screen needs 4000 bytes.
  rect.Width = static_cast<std::uint8_t>(x2 - x1 + 1);
  rect.Height = static_cast<std::uint8_t>(y2 - y1 + 1);
  rect.CellBytes = static_cast<std::uint16_t>(rect.Width * rect.Height * 2);
}

void FillRect(const ScreenRect& rect, std::uint16_t cell) {
  for (int row = 0; row < rect.Height; ++row) {
    // Each row is clipped by itself, so a rectangle reaching below the screen loses only its lower
    // rows.
    Run run = ClipRun(rect.X1, rect.Y1 + row, rect.Width);
    FillWords(CellBytes(run.First), run.Count, cell);
  }
}

void DrawFrame(const BoxChars& boxChars, std::uint8_t attr, const ScreenRect& rect) {
  const std::uint8_t* c = boxChars.Chars;
  // Edges leave out the corners. The tees, entries 4 and 6, are not drawn here.
  for (int x = rect.X1 + 1; x <= rect.X2 - 1; ++x) PutCell(x, rect.Y1, c[1], attr);
  for (int x = rect.X1 + 1; x <= rect.X2 - 1; ++x) PutCell(x, rect.Y2, c[1], attr);
  for (int y = rect.Y1 + 1; y <= rect.Y2 - 1; ++y) PutCell(rect.X1, y, c[3], attr);
  for (int y = rect.Y1 + 1; y <= rect.Y2 - 1; ++y) PutCell(rect.X2, y, c[3], attr);
  // Corners last: they win where edges and corners share a cell.
  PutCell(rect.X1, rect.Y1, c[0], attr);
  PutCell(rect.X2, rect.Y1, c[2], attr);
  PutCell(rect.X1, rect.Y2, c[5], attr);
  PutCell(rect.X2, rect.Y2, c[7], attr);
}

void ReadCells(int x, int y, int count, std::uint8_t* destination) {
  if (count <= 0) return;
  // Zeroed first, because clipped cells are not copied. destination must hold count * 2 bytes,
  // even if part of the run is off the buffer.
  std::memset(destination, 0, static_cast<std::size_t>(count) * 2);
  Run run = ClipRun(x, y, count);
  // The offset keeps each cell at its place in the run, so WriteCells with the same position and
  // count puts it back where it was.
  CopyWords(CellBytes(run.First), destination + run.Skip * 2, run.Count);
}

void WriteCells(int x, int y, int count, const std::uint8_t* source) {
  Run run = ClipRun(x, y, count);
  CopyWords(source + run.Skip * 2, CellBytes(run.First), run.Count);
}

int CursorColumn() { return Buffer().CursorX; }
int CursorRow() { return Buffer().CursorY; }
