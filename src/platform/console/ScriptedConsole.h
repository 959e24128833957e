#pragma once
// The console of the tests: a queue of keys, shift-state changes, terminal
// sizes and idle moments, and a record of every frame the program presented.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/console/Console.h"

struct ScreenFrame {
  std::uint8_t Bytes[ScreenColumns * ScreenRows * 2] = {};
  int CursorX = 1, CursorY = 1;
  bool CursorShown = true;
  bool BrightBackgrounds = false;
  // The terminal size the frame was shown on, and whether it was painted
  // whole (the first frame, and the first after a resize).
  int Columns = 80, Rows = 25;
  bool FullRepaint = false;

  std::uint8_t CharAt(int x, int y) const { return Bytes[((y - 1) * ScreenColumns + (x - 1)) * 2]; }
  std::uint8_t AttrAt(int x, int y) const { return Bytes[((y - 1) * ScreenColumns + (x - 1)) * 2 + 1]; }
  // Row y (1-based) as text, columns 1-80.
  std::string Row(int y) const;
};

class ScriptedConsole : public Console {
 public:
  struct Event {
    enum Kind { Key, Shift, Resize, Idle } What;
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
  // The program must go idle here: the event is taken by the first check for
  // a key that would sleep on a terminal (nothing new presented since the
  // check before); checks while the program is still drawing leave it. A
  // program that never goes idle runs the script dry.
  void PushIdle();

  // Every distinct frame presented so far, oldest first, and the newest one.
  // A present that shows exactly what the last recorded frame showed is not
  // recorded again (an idle program presents on every poll); the first
  // present after a resize always is.
  const std::vector<ScreenFrame>& Frames() const { return frames_; }
  const ScreenFrame& Last() const;
  std::size_t PendingEvents() const { return events_.size(); }
  // How many KeyWaiting calls may answer false in a row, with nothing left
  // in the script, before it is taken to have run dry (a test that waits for
  // a key it never queued would otherwise hang): the process then aborts
  // with a message on stderr. ReadKey on an empty script aborts at once.
  int IdleLimit = 200000;
  bool RecordFrames = true;
  // Checks for a key that would have slept on a terminal: no key, nothing
  // new presented since the check before, and one that may wait.
  int IdleWaits() const { return idleWaits_; }

  void Present(const VideoMemory& video) override;
  bool KeyWaiting() override;
  bool KeyWaitingNow() override;
  BiosKey ReadKey() override;
  std::uint8_t ShiftState() override { return shift_; }
  void Suspend() override { ++suspends_; }
  void Resume() override;
  int Suspends() const { return suspends_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  // Applies one shift or resize event at the head of the queue; false when
  // the head is a key, an idle moment or the queue is empty.
  bool ApplyNonKey();
  bool Check(bool mayWait);
  void RanDry() const;
  std::deque<Event> events_;
  std::vector<ScreenFrame> frames_;
  std::uint8_t shift_ = 0;
  int idle_ = 0;
  int columns_ = 80, rows_ = 25;
  bool repaintAll_ = true;
  int suspends_ = 0;
  // The last frame presented, recorded or not, and whether it was new since
  // the last check for a key.
  ScreenFrame shown_;
  bool presented_ = false;
  int idleWaits_ = 0;
};
