#include "bbs/DuplicateCheck.h"

#include <algorithm>
#include <vector>

#include "bbs/AreaIndex.h"
#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/ListLine.h"
#include "platform/console/Keyboard.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr int TextWidth = 74;

enum class Answer { Yes, No, Stop };

// The question over as many rows as it needs, Yes and No below it.
Answer Ask(const std::string& question) {
  // The question itself ("Add it anyway?") on a row of its own, below
  // what is known of the other copies.
  std::vector<std::string> rows;
  const std::size_t sentence = question.rfind(". ");
  std::string rest = question.substr(0, sentence == std::string::npos ? question.size() : sentence + 1);
  const std::string ask = sentence == std::string::npos ? std::string() : question.substr(sentence + 2);
  while (rest.size() > TextWidth) {
    std::size_t cut = rest.rfind(' ', TextWidth);
    if (cut == std::string::npos || cut == 0) cut = TextWidth;
    rows.push_back(rest.substr(0, cut));
    rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
  }
  rows.push_back(rest);
  constexpr std::size_t MaxRows = 12;
  if (rows.size() > MaxRows) {
    rows.resize(MaxRows);
    rows.back() = Fit(rows.back(), TextWidth - 4) + " ...";
  }
  if (!ask.empty()) rows.push_back(ask);
  const int height = static_cast<int>(rows.size()) + 4;
  const int top = std::max(2, 12 - height / 2);
  ScreenRect rect;
  SetRect(rect, 2, top, 2 + TextWidth + 3, top + height);
  ScreenWindow window;
  window.Open(rect, DoubleTopBox, Settings.FrameColor);
  for (std::size_t i = 0; i < rows.size(); ++i)
    WriteAt(4, top + 1 + static_cast<int>(i), Fit(rows[i], TextWidth), Settings.TextColor);
  const int buttons = top + height - 2;
  bool yes = false;
  for (;;) {
    WriteAt(33, buttons, " Yes ", yes ? Settings.EditActiveColor : Settings.EditColor);
    WriteAt(40, buttons, " No ", yes ? Settings.EditColor : Settings.EditActiveColor);
    const std::uint8_t ch = ReadKey();
    if (ch == 0) {
      const std::uint8_t scan = ReadKey();
      if (scan == Scan::Left || scan == Scan::Right) yes = !yes;
    } else if (ch == Char::Tab) {
      yes = !yes;
    } else if (ch == Char::Enter) {
      return yes ? Answer::Yes : Answer::No;
    } else if (ch == Char::Escape) {
      return Answer::Stop;
    }
  }
}

}  // namespace

std::string DuplicateQuestion(std::string_view name, const std::vector<IndexHit>& hits, std::string_view verb) {
  std::string text = "Duplicate: " + Printable(name) + " is in ";
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (i > 0) text += ", ";
    text += Printable(hits[i].Area->AreaName()) + " (" + GroupedNumber(hits[i].Record->Size) + " bytes, " +
            FormatDateTime(hits[i].Record->Time).substr(0, 9) + ")";
  }
  return text + ". " + std::string(verb) + " it anyway?";
}

bool PassesDuplicateCheck(ListerCore& app, AreaIndex& index, std::string_view verb) {
  if (!Settings.DupeCheck || !app.CurrentEntry) return true;
  index.Renew(app.Conferences);
  std::vector<IndexHit> hits = index.Lookup(app.CurrentEntry->Name.View());
  // The listed area's own records are this listing's: the entry itself.
  std::erase_if(hits, [&](const IndexHit& hit) { return hit.Area->Area == app.CurrentArea; });
  if (hits.empty()) return true;
  const Answer answer = Ask(DuplicateQuestion(app.CurrentEntry->Name.View(), hits, verb));
  app.DrawList();
  if (answer == Answer::Stop) app.StopBatch = true;
  return answer == Answer::Yes;
}
