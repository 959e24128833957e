#pragma once
// The console of the tests: a queue of keys, shift-state changes and terminal
// sizes, and a record of every frame the program presented.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/Console.h"

struct ScreenFrame {
  std::uint8_t Bytes[ScreenColumns * ScreenRows * 2] = {};
  int CursorX = 1, CursorY = 1;
  bool CursorShown = true;

  std::uint8_t CharAt(int x, int y) const { return Bytes[((y - 1) * ScreenColumns + (x - 1)) * 2]; }
  std::uint8_t AttrAt(int x, int y) const { return Bytes[((y - 1) * ScreenColumns + (x - 1)) * 2 + 1]; }
  // Row y (1-based) as text, columns 1-80.
  std::string Row(int y) const;
};

class ScriptedConsole : public Console {
 public:
  struct Event {
    enum Kind { Key, Shift, Resize } What;
    BiosKey KeyWord = 0;
    std::uint8_t ShiftByte = 0;
    int Columns = 80, Rows = 25;
  };

  // Queue input. Text is typed as character keys (CP437 bytes).
  void PushKey(BiosKey key);
  void PushChar(std::uint8_t ch) { PushKey(CharKey(ch)); }
  void PushExtended(std::uint8_t scan) { PushKey(ExtendedKey(scan)); }
  void PushText(const std::string& text);
  void PushShift(std::uint8_t shiftState);
  void PushResize(int columns, int rows);

  // Everything presented so far, oldest first, and the newest frame.
  const std::vector<ScreenFrame>& Frames() const { return frames_; }
  const ScreenFrame& Last() const;
  std::size_t PendingEvents() const { return events_.size(); }
  // How many KeyWaiting calls answered false in a row may pass before the
  // script is taken to have run dry (a test that waits for a key it never
  // queued would otherwise hang): the process then aborts with a message.
  int IdleLimit = 200000;
  bool RecordFrames = true;

  void Present(const VideoMemory& video) override;
  bool KeyWaiting() override;
  BiosKey ReadKey() override;
  std::uint8_t ShiftState() override { return shift_; }

 private:
  void ApplyNonKeys();
  std::deque<Event> events_;
  std::vector<ScreenFrame> frames_;
  std::uint8_t shift_ = 0;
  int idle_ = 0;
};
