#pragma once
// The colour text video buffer of the PC (segment B800h): 80 columns by 50
// rows of cells, each a code page 437 character byte and an attribute byte,
// laid out linearly. Rows 1 to 25 are the visible screen. The hardware cursor
// lives beside it.
#include <cstdint>

constexpr int VideoColumns = 80;
constexpr int VideoRows = 50;
constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int VideoBytes = VideoColumns * VideoRows * 2;

struct VideoMemory {
  std::uint8_t Bytes[VideoBytes] = {};
  int CursorX = 1;  // 1-based column
  int CursorY = 1;  // 1-based row
  bool CursorShown = true;
  // The VGA's blink bit: off, attribute bit 7 is a bright background.
  bool BrightBackgrounds = false;

  std::uint8_t CharAt(int x, int y) const { return Bytes[((y - 1) * VideoColumns + (x - 1)) * 2]; }
  std::uint8_t AttrAt(int x, int y) const { return Bytes[((y - 1) * VideoColumns + (x - 1)) * 2 + 1]; }
};

// The one buffer of the machine.
VideoMemory& Video();

// BIOS video service: cursor position on page 0 (1-based, as the toolkit uses).
void BiosSetCursor(int x, int y);
// BIOS video service 10h, AX=1003h: attribute bit 7 as blink (true, the
// default) or as a bright background.
void BiosSetBlink(bool blink);
