#pragma once
// Quick find in the list: typing the characters of a name jumps to the
// first entry, from the highlighted one down (wrapping), whose name starts
// with what was typed (without regard to case). Row 1 shows the typed text,
// or that no name starts with it; Backspace shortens it; a pause of about a
// second, or any command key, ends the find.
#include <cstdint>
#include <string>

class ListerCore;

class QuickFind {
 public:
  // How long a pause ends the find, in hundredths of a second.
  static constexpr int PauseHundredths = 100;

  // A typed character: true when the find took it (a character of a name,
  // or Backspace while finding), false for a key the main loop handles.
  bool Key(ListerCore& app, std::uint8_t ch);
  // Ends the find and puts the header back on row 1; nothing when none runs.
  void End(ListerCore& app);
  // While no key comes: ends the find once the pause is long enough.
  void Idle(ListerCore& app);
  // Row 1 shows the find: its text, or that nothing matched.
  bool Active() const { return shown_; }
  const std::string& Text() const { return text_; }

 private:
  // The entry from which the search for text starts, wrapping at the end;
  // -1 when no name starts with it.
  static int Search(const ListerCore& app, const std::string& text, int from);
  std::string text_;
  bool shown_ = false;
  long long lastKey_ = 0;  // hundredths of a second, when the last key came
};

// The characters that start or extend a quick find: every printable one a
// name with a DOS form can hold, the blank excepted (Space tags).
bool IsQuickFindChar(std::uint8_t ch);
