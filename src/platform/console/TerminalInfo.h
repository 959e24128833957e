#pragma once
// What the terminal's terminfo entry says about it, read once at the start:
// whether it can run the program at all, and how it erases.
#include <string>
#include <string_view>

struct TerminalInfo {
  // The entry was found; when not, the rest says what an ANSI terminal has.
  bool Known = false;
  bool Hardcopy = false;       // hc: paper, no screen to draw on
  bool Addressable = true;     // cup: the cursor can be put anywhere
  int Colors = 8;              // colors; -1 when it has none
  bool BackColorErase = true;  // bce: erased cells take the current background
  std::string LineDrawing;     // acsc: pairs of VT100 line-drawing code and the terminal's own
  std::string LineDrawingOn, LineDrawingOff, LineDrawingEnable;  // smacs, rmacs, enacs
};

// The entry for `term` (the TERM value); an empty name is no entry.
TerminalInfo ReadTerminalInfo(const std::string& term);

// Why the program cannot draw its screen on this terminal (to say before the
// screen is touched), or empty when it can.
std::string UnfitTerminalReason(std::string_view term, const TerminalInfo& info);
