#pragma once
// A small terminal for tests: it interprets what the ANSI writer sends
// (cursor moves, SGR, erases, the scroll region and the line operations,
// UTF-8 text) into a grid of CP437 cells, so a test can compare what a real
// terminal would show with the frame.
#include <cstdint>
#include <string>
#include <vector>

class TermInterpreter {
 public:
  struct Cell {
    std::uint8_t Ch = 'Z';  // the screen starts out full of leftovers
    int Fg = 3, Bg = 5;     // ANSI colour numbers, -1 the terminal's default
    bool Bold = true, Blink = true;
  };

  TermInterpreter(int columns = 80, int rows = 25);
  // A terminal without back-colour-erase (GNU screen's default): erased
  // cells and the rows a line operation brings in show its own background.
  void SetBackColorErase(bool on) { backColorErase_ = on; }
  void Feed(const std::string& bytes);

  // "" when the top-left 80x25 cells look like the frame (character then
  // attribute per cell); else where and how they differ.
  std::string Compare(const std::uint8_t* frame) const;
  const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>((y - 1) * columns_ + (x - 1))]; }
  int CursorX() const { return x_; }
  int CursorY() const { return y_; }
  bool CursorVisible() const { return cursorVisible_; }
  // The scroll region, 1-based rows; the whole screen unless one is set.
  int RegionTop() const { return top_; }
  int RegionBottom() const { return bottom_; }
  // Sequences it did not understand, for the test to fail on.
  const std::vector<std::string>& Unknown() const { return unknown_; }

 private:
  void Csi(const std::string& params, char final);
  void Put(std::uint8_t ch);
  Cell Blank() const;
  // Moves rows from..to of the grid up by n (down when negative) within
  // them; the rows that come in are blank in the pen's background.
  void ShiftRows(int from, int to, int n);
  void LineFeed();

  int columns_, rows_;
  bool backColorErase_ = true;
  std::vector<Cell> cells_;
  int x_ = 1, y_ = 1;
  Cell pen_{' ', -1, -1, false, false};
  bool cursorVisible_ = true;
  int top_ = 1, bottom_;
  std::vector<std::string> unknown_;
};
