#pragma once
// Quick find in the list: typing letters and digits jumps to the next entry
// whose name starts with what was typed (without regard to case). Row 1
// shows the typed text; Backspace shortens it; a pause of about a second, or
// any command key, ends the find.
#include <cstdint>
#include <string>

class ListerCore;

class QuickFind {
 public:
  // How long a pause ends the find, in hundredths of a second.
  static constexpr int PauseHundredths = 100;

  // A typed character: true when the find took it (a letter or a digit, or
  // Backspace while finding), false for a key the main loop handles.
  bool Key(ListerCore& app, std::uint8_t ch);
  // Ends the find and puts the header back on row 1; nothing when none runs.
  void End(ListerCore& app);
  // While no key comes: ends the find once the pause is long enough.
  void Idle(ListerCore& app);
  bool Active() const { return !text_.empty(); }
  const std::string& Text() const { return text_; }

 private:
  // The entry from which the search for text starts, wrapping at the end;
  // -1 when no name starts with it.
  static int Search(const ListerCore& app, const std::string& text, int from);
  std::string text_;
  long long lastKey_ = 0;  // hundredths of a second, when the last key came
};

// Letters and digits start or extend a quick find.
bool IsQuickFindChar(std::uint8_t ch);
