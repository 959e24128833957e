/*
 * Gates the adding or moving of the current entry: the index is renewed, asked for the entry's
 * name, and the listed area's own hits are dropped. What is left becomes one text, wrapped into
 * the rows of a window with Yes and No below. The answer goes back as a bool, while Escape also
 * reaches the caller's run through StopBatch.
 */
#include "bbs/DuplicateCheck.h"

#include <algorithm>
#include <vector>

#include "bbs/AreaIndex.h"
#include "bbs/Users.h"
#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/ListLine.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr int TextWidth = 74;

// The question's rows: what is known of the other copies, wrapped at blanks
// and cut after MaxRows, then the question itself ("Add it anyway?") on a
// row of its own.
std::vector<std::string> QuestionRows(const std::string& question) {
  constexpr std::size_t MaxRows = 12;
  std::vector<std::string> rows;
  // The last ". " divides the text, so one inside an area name does not split it. Without the
  // split a long list of areas could push the question itself past MaxRows.
  const std::size_t sentence = question.rfind(". ");
  std::string rest = question.substr(0, sentence == std::string::npos ? question.size() : sentence + 1);
  while (rest.size() > TextWidth) {
    std::size_t cut = rest.rfind(' ', TextWidth);
    // A word longer than a row is cut hard at 74 with no character lost; a blank at 0 would give
    // an empty row.
    if (cut == std::string::npos || cut == 0) cut = TextWidth;
    rows.push_back(rest.substr(0, cut));
    rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
  }
  rows.push_back(rest);
  if (rows.size() > MaxRows) {
    rows.resize(MaxRows);
    // 70 columns of text and the 4 characters of " ..." make a full row of 74.
    rows.back() = Fit(rows.back(), TextWidth - 4) + " ...";
  }
  if (sentence != std::string::npos) rows.push_back(question.substr(sentence + 2));
  return rows;
}

// The question in a window, Yes and No below it.
ButtonAnswer Ask(const std::string& question) {
  const std::vector<std::string> rows = QuestionRows(question);
  // Two rows give a height of 6 and a top of 9: text on rows 10 and 11, the buttons on 13.
  const int height = static_cast<int>(rows.size()) + 4;
  const int top = std::max(2, 12 - height / 2);
  ScreenRect rect;
  SetRect(rect, 2, top, 2 + TextWidth + 3, top + height);
  ScreenWindow window;
  window.Open(rect, DoubleTopBox, Settings.FrameColor);
  for (std::size_t i = 0; i < rows.size(); ++i)
    WriteAt(4, top + 1 + static_cast<int>(i), Fit(rows[i], TextWidth), Settings.TextColor);
  return ReadYesNoButtons(33, 40, top + height - 2, false, true);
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
  if (!Settings.DupeCheck || !app.CurrentEntry()) return true;
  index.Renew(app.Conferences);
  std::vector<IndexHit> hits = index.Lookup(app.CurrentEntry()->Name.View());
  // The listed area's own records are this listing's: the entry itself.
  std::erase_if(hits, [&](const IndexHit& hit) { return hit.Area->Area == app.CurrentArea; });
  if (hits.empty()) return true;
  const ButtonAnswer answer = Ask(DuplicateQuestion(app.CurrentEntry()->Name.View(), hits, verb));
  app.RepaintNow();
  if (answer == ButtonAnswer::Escape) app.StopBatch = true;
  return answer == ButtonAnswer::Yes;
}
