#include "app/QuickFind.h"

#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/TextHelpers.h"
#include "filelist/Listing.h"
#include "platform/console/Keyboard.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"

namespace {

// Hundredths of a second since the start of the month: enough to measure a
// pause, and it never runs backwards within one.
long long NowHundredths() {
  const DosDateTime t = DosNow();
  return (((static_cast<long long>(t.Day) * 24 + t.Hour) * 60 + t.Minute) * 60 + t.Second) * 100 + t.Hundredths;
}

bool StartsWith(std::string_view name, const std::string& upperText) {
  return name.size() >= upperText.size() && UpperCase(name.substr(0, upperText.size())) == upperText;
}

}  // namespace

bool IsQuickFindChar(std::uint8_t ch) {
  // A blank is a character of some names, but Space tags; the dot is no
  // name alone, but the one between name and extension.
  if (ch <= ' ' || ch >= 0x7F) return false;
  const char c = static_cast<char>(ch);
  return c == '.' || HasDosForm(std::string_view(&c, 1));
}

int QuickFind::Search(const ListerCore& app, const std::string& text, int from) {
  const int count = app.Entries.Count();
  const std::string upper = UpperCase(text);
  for (int step = 0; step < count; ++step) {
    const int i = (from + step) % count;
    if (StartsWith(app.Entries.At(i)->Name.View(), upper)) return i;
  }
  return -1;
}

bool QuickFind::Key(ListerCore& app, std::uint8_t ch) {
  if (ch == Char::Backspace && Active()) {
    if (!text_.empty()) text_.pop_back();
    lastKey_ = NowHundredths();
    if (text_.empty()) End(app);
    else ShowNotice("Find: " + text_);
    return true;
  }
  if (!IsQuickFindChar(ch) || app.Entries.Count() == 0) return false;
  const std::string wanted = text_ + static_cast<char>(ch);
  // Every search starts at the highlighted entry, so typing its name stays
  // on it, and goes down the list from there, wrapping at its end.
  const int found = Search(app, wanted, app.CurrentIndex() < 0 ? 0 : app.CurrentIndex());
  lastKey_ = NowHundredths();
  shown_ = true;
  // A character no name continues with is not taken into the text.
  if (found < 0) {
    ShowNotice("No name starts with " + wanted);
    return true;
  }
  text_ = wanted;
  app.SelectIndex(found);
  app.RepaintNow();
  ShowNotice("Find: " + text_);
  return true;
}

void QuickFind::End(ListerCore& app) {
  if (!Active()) return;
  text_.clear();
  shown_ = false;
  DrawHeader(app);
}

void QuickFind::Idle(ListerCore& app) {
  if (Active() && NowHundredths() - lastKey_ >= PauseHundredths) End(app);
}
