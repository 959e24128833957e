#include "app/QuickFind.h"

#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/TextHelpers.h"
#include "filelist/Listing.h"
#include "platform/console/Keyboard.h"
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
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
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
    text_.pop_back();
    lastKey_ = NowHundredths();
    if (!Active()) End(app);
    else ShowNotice("Find: " + text_);
    return true;
  }
  if (!IsQuickFindChar(ch) || app.Entries.Count() == 0) return false;
  const std::string wanted = text_ + static_cast<char>(ch);
  // A new find looks from the entry after the highlight on; a longer text
  // first tries the highlighted entry itself.
  const int from = Active() ? app.CurrentIndex() : app.CurrentIndex() + 1;
  const int found = Search(app, wanted, from < 0 ? 0 : from);
  lastKey_ = NowHundredths();
  // A character no name continues with is not taken into the text.
  if (found >= 0) {
    text_ = wanted;
    app.SelectIndex(found);
    app.RepaintNow();
  }
  if (Active()) ShowNotice("Find: " + text_);
  return true;
}

void QuickFind::End(ListerCore& app) {
  if (!Active()) return;
  text_.clear();
  DrawHeader(app);
}

void QuickFind::Idle(ListerCore& app) {
  if (Active() && NowHundredths() - lastKey_ >= PauseHundredths) End(app);
}
