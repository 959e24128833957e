#pragma once
// Every screen test starts on zeroed video memory with a fresh scripted
// console installed, and reads back cells from the buffer or the frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console/Console.h"
#include "platform/console/Keyboard.h"
#include "platform/console/ScriptedConsole.h"
#include "platform/console/Video.h"
#include "screen/Screen.h"

class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(Video().Bytes, 0, sizeof Video().Bytes);
    Video().CursorX = 1;
    Video().CursorY = 1;
    Video().CursorShown = true;
    InitVideo();
    SetConsole(&console);
  }
  void TearDown() override { SetConsole(nullptr); }

  // Columns x .. x + count - 1 of row y of the buffer, as text.
  static std::string Text(int x, int y, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(Video().CharAt(x + i, y));
    return s;
  }
  // True when every cell of the run carries attr.
  static bool AllAttr(int x, int y, int count, std::uint8_t attr) {
    for (int i = 0; i < count; ++i)
      if (Video().AttrAt(x + i, y) != attr) return false;
    return true;
  }
  // Fills the whole of video memory with a pattern that differs cell by cell.
  static void Scribble() {
    for (int i = 0; i < VideoBytes; ++i) Video().Bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }

  ScriptedConsole console;
};
