/*
 * Plays a test's script to the program as its console and keeps the frames the program shows. The
 * Push methods append to one queue, which the key checks and ReadKey consume from the front, so
 * shift changes, resizes and idle moments take effect in order between the keys. Present and the
 * checks share a flag telling whether something new was shown since the last check, which decides
 * if a check counts as sleeping. A script that runs out aborts the process instead of hanging the
 * test.
 */
#include "platform/console/ScriptedConsole.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string ScreenFrame::Row(int y) const {
  std::string text(ScreenColumns, ' ');
  // A row outside the screen reads as all blanks, so the unchecked CharAt never indexes past the
  // cells.
  if (y < 1 || y > ScreenRows) return text;
  for (int x = 1; x <= ScreenColumns; ++x) text[static_cast<std::size_t>(x - 1)] = static_cast<char>(CharAt(x, y));
  return text;
}

void ScriptedConsole::PushKey(BiosKey key) {
  Event event{Event::Key};
  event.KeyWord = key;
  events_.push_back(event);
}

void ScriptedConsole::PushText(const std::string& text) {
  for (char c : text) PushChar(static_cast<std::uint8_t>(c));
}

void ScriptedConsole::PushShift(std::uint8_t shiftState) {
  Event event{Event::Shift};
  event.ShiftByte = shiftState;
  events_.push_back(event);
}

void ScriptedConsole::PushIdle() { events_.push_back(Event{Event::Idle}); }

void ScriptedConsole::PushResize(int columns, int rows) {
  Event event{Event::Resize};
  event.Columns = columns;
  event.Rows = rows;
  events_.push_back(event);
}

// The reference points into the frame list, so a later Present that records a frame may invalidate
// it.
const ScreenFrame& ScriptedConsole::Last() const {
  static const ScreenFrame blank;
  return frames_.empty() ? blank : frames_.back();
}

namespace {
// Terminal size and FullRepaint are not compared, which is why Present tests repaintAll_
// separately: a resize alone leaves the frames equal here.
bool SameFrame(const ScreenFrame& a, const ScreenFrame& b) {
  return std::memcmp(a.Bytes, b.Bytes, sizeof a.Bytes) == 0 && a.CursorX == b.CursorX && a.CursorY == b.CursorY &&
         a.CursorShown == b.CursorShown && a.BrightBackgrounds == b.BrightBackgrounds;
}
}  // namespace

void ScriptedConsole::Present(const VideoMemory& video) {
  ScreenFrame frame;
  std::memcpy(frame.Bytes, video.Bytes, sizeof frame.Bytes);
  frame.CursorX = video.CursorX;
  frame.CursorY = video.CursorY;
  frame.CursorShown = video.CursorShown;
  frame.BrightBackgrounds = video.BrightBackgrounds;
  frame.Columns = columns_;
  frame.Rows = rows_;
  frame.FullRepaint = repaintAll_;
  // A terminal shows something new after a change and after a resize.
  if (repaintAll_ || !SameFrame(shown_, frame)) presented_ = true;
  shown_ = frame;
  if (!RecordFrames) return;
  if (!repaintAll_ && !frames_.empty() && SameFrame(frames_.back(), frame)) return;
  repaintAll_ = false;
  frames_.push_back(frame);
}

bool ScriptedConsole::ApplyNonKey() {
  if (events_.empty() || events_.front().What == Event::Key || events_.front().What == Event::Idle) return false;
  // Copied, because pop_front destroys the queued element.
  const Event event = events_.front();
  events_.pop_front();
  if (event.What == Event::Shift) {
    shift_ = event.ShiftByte;
  } else {
    columns_ = event.Columns;
    rows_ = event.Rows;
    repaintAll_ = true;
  }
  return true;
}

void ScriptedConsole::RanDry() const {
  std::fprintf(stderr,
               "ScriptedConsole: the script ran dry: %d polls found no key and none is queued "
               "(the program waits for a key the test never pushed, or never goes idle)\n",
               IdleLimit);
  std::abort();
}

// Reading the flag also clears it. With an Idle event in front, a waiting check right after a
// changed frame leaves the event queued; if the next Present shows the same frame, the following
// check takes it.
bool ScriptedConsole::Check(bool mayWait) {
  const bool drawing = presented_;
  presented_ = false;
  if (!events_.empty() && events_.front().What == Event::Key) {
    idle_ = 0;
    return true;
  }
  const bool sleeps = mayWait && !drawing;
  if (sleeps) ++idleWaits_;
  if (sleeps && !events_.empty() && events_.front().What == Event::Idle) {
    events_.pop_front();
    idle_ = 0;
    return false;
  }
  // One shift or resize event per poll, so that the program sees every
  // state the script passes through.
  if (ApplyNonKey()) {
    idle_ = 0;
    return false;
  }
  // With a limit of 3, the fourth fruitless check in a row aborts; a key or a consumed event
  // restarts the count.
  if (++idle_ > IdleLimit) RanDry();
  return false;
}

bool ScriptedConsole::KeyWaiting() { return Check(true); }

bool ScriptedConsole::KeyWaitingNow() { return Check(false); }

BiosKey ScriptedConsole::ReadKey() {
  // Reading a key waits for it: idle moments before it pass.
  presented_ = false;
  // The comma expression pops the idle event and yields true to keep looping, so afterwards the
  // queue is empty or has a key in front.
  while (ApplyNonKey() || (!events_.empty() && events_.front().What == Event::Idle && (events_.pop_front(), true))) {}
  if (events_.empty()) {
    std::fprintf(stderr,
                 "ScriptedConsole: ReadKey with no key left in the script "
                 "(the program waits for a key the test never pushed)\n");
    std::abort();
  }
  const BiosKey key = events_.front().KeyWord;
  events_.pop_front();
  idle_ = 0;
  return key;
}

// Makes the next Present count as new even if its contents are unchanged.
void ScriptedConsole::Resume() { repaintAll_ = true; }
