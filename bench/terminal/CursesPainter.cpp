/*
 * Draws 80x25 frames of character and attribute bytes through curses into a temporary file and
 * takes the file's growth at each refresh as the bytes sent. refresh sends only what differs from
 * the frame before, so the order of the frames decides the counts.
 */
#include "CursesPainter.h"

#include <curses.h>
#include <term.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/Cp437.h"

namespace {

// BIOS colour numbers have blue in bit 0 and red in bit 2; curses the reverse.
short CursesColor(int bios) { return static_cast<short>(((bios & 1) << 2) | (bios & 2) | ((bios & 4) >> 2)); }

void Paint(const std::uint8_t* cells) {
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 80; ++x) {
      const std::uint8_t ch = cells[(y * 80 + x) * 2], attr = cells[(y * 80 + x) * 2 + 1];
      // Pairs run from 1 to 64 because curses keeps pair 0 for itself; init_pair below must number
      // them alike. Attribute 0x1E has background 1 and foreground 6, so pair 15, and its bit 0x08
      // becomes A_BOLD.
      const short pair = static_cast<short>(1 + ((attr >> 4) & 7) * 8 + (attr & 7));
      attr_t look = 0;
      if (attr & 0x08) look |= A_BOLD;
      if (attr & 0x80) look |= A_BLINK;
      wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), 0};
      cchar_t cell;
      setcchar(&cell, text, look, pair, nullptr);
      mvadd_wch(y, x, &cell);
    }
  }
}

}  // namespace

std::vector<std::size_t> CursesBytes(const std::string& term, const std::vector<const std::uint8_t*>& frames) {
  std::vector<std::size_t> counts;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The output is a file, which has no window size to ask for, so curses takes it from these
  // variables.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  if (out == nullptr || in == nullptr) return counts;
  SCREEN* screen = newterm(term.c_str(), out, in);
  if (screen == nullptr) return counts;
  start_color();
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 8; ++fg) init_pair(static_cast<short>(1 + bg * 8 + fg), CursesColor(fg), CursesColor(bg));
  idlok(stdscr, TRUE);
  leaveok(stdscr, TRUE);
  curs_set(0);
  std::fflush(out);
  long at = std::ftell(out);
  const char* enter = tigetstr(const_cast<char*>("smcup"));
  const std::size_t enterBytes = enter != nullptr && enter != reinterpret_cast<char*>(-1) ? std::strlen(enter) : 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Paint(frames[i]);
    refresh();
    std::fflush(out);
    const long now = std::ftell(out);
    counts.push_back(static_cast<std::size_t>(now - at) - (i == 0 ? enterBytes : 0));
    at = now;
  }
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  std::setlocale(LC_CTYPE, "C");
  return counts;
}
