/*
 * Lets the sysop pass a verdict on the current entry: five fields are edited straight in Settings,
 * and Enter applies them. Applying sets the record's off line marks, writes three notice lines
 * into its description and, where the factor or the user deletion asks for it, goes on to the
 * uploader's account. Fields are numbered from 1 throughout, so the table is read at field - 1.
 * CreditDialog must check the entry and the database before it opens the window, because the later
 * steps use the current entry without asking again.
 */
#include "bbs/CreditDialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "bbs/Users.h"
#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/Listing.h"
#include "platform/console/Keyboard.h"
#include "screen/LineEditor.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr int FieldCount = 5;
constexpr int FactorField = 4;
// Must equal the number of AddCreditLine calls in ApplyVerdict, or the last notice could fall past
// the description.
constexpr int NoticeLines = 3;
constexpr int DescLineCount = 8;
struct DialogField {
  const char* Label;
  int Row;
  int Column;
  int Width;
  bool YesNo;
};

constexpr DialogField Fields[FieldCount] = {
    {"Offline    :", 12, 26, 5, true}, {"Delete File:", 13, 26, 5, true}, {"Delete User:", 14, 26, 5, true},
    {"Factor   :", 16, 24, 4, false},  {"ULMessage:", 17, 24, 45, false},
};

// Gives a reference, so the same function serves to show a setting and to store it. Only fields 1
// to 3 may be passed: any number but 1 and 2 ends at the user deletion.
std::uint8_t& YesNoSetting(int field) {
  switch (field) {
    case 1: return Settings.CreditOffline;
    case 2: return Settings.CreditDeleteFile;
    default: return Settings.CreditDeleteUser;
  }
}

std::string FieldText(int field) {
  if (Fields[field - 1].YesNo) return YesNoSetting(field) ? "Yes" : "No";
  if (field == FactorField) return IntToText(Settings.CreditFactor);
  return Settings.UploaderMessage().Str();
}

void DrawDialog() {
  for (int field = 1; field <= FieldCount; ++field) {
    const DialogField& f = Fields[field - 1];
    WriteAt(13, f.Row, f.Label, Settings.TextColor);
    // A message longer than its field is shown up to the field's end, not
    // over the frame.
    WriteAt(f.Column, f.Row, FieldText(field).substr(0, static_cast<std::size_t>(f.Width)), Settings.EditColor);
  }
}

// The first empty description line (1-based), kept so that the three notice
// lines end at line 8 at the latest.
int NoticeStart(const AreaFileRecord& record) {
  int line = DescLineCount + 1;
  for (int i = 0; i < DescLineCount; ++i) {
    if (record.DescLines[i].Empty()) {
      line = i + 1;
      break;
    }
  }
  return std::min(line, DescLineCount - NoticeLines + 1);
}

Outcome ApplyVerdict(ListerCore& app) {
  app.AreaDirty = 1;
  AreaFileRecord& record = app.CurrentEntry()->Record;
  int line = NoticeStart(record);
  record.Offline = Settings.CreditOffline;
  record.OfflineMark = Settings.CreditOffline;
  // A positive factor takes messages 3 and 4 around the uploader message; zero and negative
  // factors take 1 and 2.
  const bool credit = Settings.CreditFactor > 0;
  AddCreditLine(app, Settings.CreditMessages[credit ? 3 : 1].View(), line);
  AddCreditLine(app, Settings.UploaderMessage().View(), line);
  AddCreditLine(app, Settings.CreditMessages[credit ? 4 : 2].View(), line);
  app.DrawInfoPanel();
  // Without a factor the account is still visited when the user is to be deleted.
  if (Settings.CreditFactor == 0 && !Settings.CreditDeleteUser) return Outcome::Done();
  const CreditOutcome outcome = CreditUploader(app);
  if (outcome == CreditOutcome::Written) app.CreditsNotSaved.push_back(app.CurrentEntry()->Name.Str());
  // A failure here concerns the account only: the marks and notice lines set above stay in the
  // record.
  switch (outcome) {
    case CreditOutcome::NoAccount:
      return Notify(Outcome::Failed({}, "Not credited: no user.lst record for the uploader"));
    case CreditOutcome::Locked: return Notify(Outcome::Failed({}, "Not credited: user.lst record in use"));
    case CreditOutcome::WriteFailed: return Notify(Outcome::Failed({}, "Not credited: user.lst not written"));
    default: return Outcome::Done();
  }
}

// Edits one field of the dialog into the settings it shows; answers the key
// that ended it.
KeyCode EditDialogField(LineEditor& editor, int field) {
  const DialogField& f = Fields[field - 1];
  KeyCode key;
  if (f.YesNo) {
    editor.Place(f.Column, f.Row, f.Width, "");
    editor.YesNo = YesNoSetting(field);
    editor.EditYesNo(key);
    YesNoSetting(field) = editor.YesNo ? 1 : 0;
    return key;
  }
  editor.Place(f.Column, f.Row, f.Width, FieldText(field));
  editor.Edit(key);
  if (field == FactorField) Settings.CreditFactor = ParseNumber(editor.Text.View());
  else Settings.UploaderMessage() = editor.Text.View();
  return key;
}

// Up and Left go to the previous field, Down and Right to the next (-1, +1);
// any other key stays (0). The field left loses its highlight.
int FieldStep(LineEditor& editor, int field, const KeyCode& key) {
  // Arrow keys arrive with Char 0 and a scan code, so a key with a character never moves the
  // field.
  if (key.Char != 0) return 0;
  int step = 0;
  if (key.Scan == Scan::Up || key.Scan == Scan::Left) step = -1;
  if (key.Scan == Scan::Down || key.Scan == Scan::Right) step = 1;
  if (step == 0) return 0;
  const DialogField& f = Fields[field - 1];
  SetAttributes(f.Column, f.Row, f.Width, Settings.EditColor);
  // Left asks for a cursor position beyond the width of any field, to enter the previous field
  // from its end; Right enters the next at its first position. Up and Down leave the position
  // alone.
  if (key.Scan == Scan::Left) editor.CursorPos = 255;
  if (key.Scan == Scan::Right) editor.CursorPos = 1;
  return step;
}

}  // namespace

// Replaces each "%&" in the template with the factor without its sign: at -3, "x%&" becomes "x3".
// A "%" followed by anything else, or ending the template, is copied as it is. The line number
// advances even when it lies outside 1 to 8 and nothing is stored.
void AddCreditLine(ListerCore& app, std::string_view messageTemplate, int& line) {
  const std::string factor = IntToText(std::abs(static_cast<int>(Settings.CreditFactor)));
  std::string text;
  for (std::size_t i = 0; i < messageTemplate.size(); ++i) {
    if (messageTemplate[i] == '%' && i + 1 < messageTemplate.size() && messageTemplate[i + 1] == '&') {
      text += factor;
      ++i;
    } else {
      text += messageTemplate[i];
    }
  }
  if (line >= 1 && line <= DescLineCount) app.CurrentEntry()->Record.DescLines[line - 1] = text;
  ++line;
}

Outcome CreditDialog(ListerCore& app) {
  if (!app.CurrentEntry()) return Outcome::Refused("nothing listed");
  // The record changes would be written into a database the listing does
  // not hold whole, or be lost with one that cannot be written; nothing is
  // changed, the user files neither.
  if (RefuseDatabaseChange(app, "Listing incomplete: the record is not changed")) return DatabaseChangeRefused(app);
  ScreenRect rect;
  SetRect(rect, 11, 11, 70, 19);
  ScreenWindow window;
  window.Open(rect, SingleBox, Settings.FrameColor);
  DrawDialog();

  LineEditor editor;
  int field = FactorField;
  editor.Init(Fields[field - 1].Column, Fields[field - 1].Row, Fields[field - 1].Width, Settings.EditActiveColor,
              FieldText(field));
  for (;;) {
    // Stepping back from field 1 gives 0 and wraps to 5; stepping on from 5 gives 6 and wraps to
    // 1.
    if (field < 1) field = FieldCount;
    if (field > FieldCount) field = 1;
    const KeyCode key = EditDialogField(editor, field);
    if (key.Char == Char::Escape) return Outcome::Refused("left without a verdict");
    if (key.Char == Char::Enter) return ApplyVerdict(app);
    // A key that is no arrow adds 0, so the same field is edited again.
    field += FieldStep(editor, field, key);
  }
}
