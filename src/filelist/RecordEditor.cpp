#include "filelist/RecordEditor.h"

#include <string>
#include <vector>

#include "archives/ArchiveDescription.h"
#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/Descriptions.h"
#include "filelist/ListLine.h"
#include "filelist/Listing.h"
#include "platform/console/Keyboard.h"
#include "screen/LineEditor.h"
#include "screen/Screen.h"

namespace {

enum class FieldKind { Text, Date, Number, YesNo };

// Where a field sits in the record panel and how it is edited.
struct FieldPlace {
  int X, Y, Width;
  FieldKind Kind;
};

constexpr int FieldCount = 18;
constexpr int FirstDescField = 11;
constexpr int DescLineCount = 8;
constexpr int DescColumn = 36;
constexpr int DescWidth = 45;

// Fields 1-18; [0] is unused so the numbers stand as the sysop counts them.
constexpr FieldPlace Fields[FieldCount + 1] = {
    {0, 0, 0, FieldKind::Text},    {11, 2, 21, FieldKind::Text},  // Path
    {11, 3, 21, FieldKind::Text},                                 // FileName
    {11, 4, 21, FieldKind::Date},                                 // WhenUp
    {11, 5, 21, FieldKind::Text},                                 // Uploader
    {11, 6, 21, FieldKind::Text},                                 // Password
    {11, 7, 21, FieldKind::Text},                                 // SendTo
    {11, 8, 5, FieldKind::Number},                                // Downloads
    {27, 8, 5, FieldKind::Number},                                // Points
    {11, 9, 5, FieldKind::YesNo},                                 // FreeFile
    {27, 9, 5, FieldKind::YesNo},                                 // Offline
    {36, 2, 45, FieldKind::Text},  {36, 3, 45, FieldKind::Text}, {36, 4, 45, FieldKind::Text},
    {36, 5, 45, FieldKind::Text},  {36, 6, 45, FieldKind::Text}, {36, 7, 45, FieldKind::Text},
    {36, 8, 45, FieldKind::Text},  {36, 9, 45, FieldKind::Text},  // DescLines 1-8
};

constexpr int PasswordField = 5;
constexpr int RecordEditorKeys = 4;

std::string FieldText(const AreaFileRecord& r, int field) {
  switch (field) {
    case 1: return r.Path.Str();
    case 2: return r.FileName.Str();
    case 3: return FormatDateTime(r.WhenUp);
    case 4: return r.Uploader.Str();
    case 5: return r.Password.Str();
    case 6: return r.SendTo.Str();
    case 7: return IntToText(r.Downloads);
    case 8: return IntToText(r.Points);
    case 9:
    case 10: return std::string();
    default: return r.DescLines[field - FirstDescField].Str();
  }
}

std::uint8_t& YesNoOf(AreaFileRecord& r, int field) { return field == 9 ? r.FreeFile : r.Offline; }

// Each text is cut to its field's capacity by the assignment; the numbers
// wrap to the width of the record's field. WhenUp is shown only: what is
// typed over it is never a date.
void StoreField(AreaFileRecord& r, int field, const LineEditor& editor) {
  std::string_view text = editor.Text.View();
  switch (field) {
    case 1: r.Path = text; break;
    case 2: r.FileName = text; break;
    case 3: break;
    case 4: r.Uploader = text; break;
    case 5: r.Password = text; break;
    case 6: r.SendTo = text; break;
    case 7: r.Downloads = static_cast<std::uint8_t>(ParseNumber(text) & 0xFF); break;
    case 8: r.Points = ParseNumber(text); break;
    case 9:
    case 10: YesNoOf(r, field) = editor.YesNo; break;
    default: r.DescLines[field - FirstDescField] = text; break;
  }
}

void DrawDescLine(const AreaFileRecord& r, int line) {
  std::string text = r.DescLines[line - 1].Str();
  text.resize(DescWidth, ' ');
  WriteAt(DescColumn, line + 1, text, Settings.EditColor);
}

// The field as the panel shows it when the editor moves off it. Only the
// password is written anew: the panel shows it masked, and leaving the field
// must not leave the secret standing on the screen.
void LeaveField(const AreaFileRecord& r, int field) {
  const FieldPlace& f = Fields[field];
  if (field == PasswordField) {
    std::string masked(r.Password.Size(), '*');
    masked.resize(static_cast<std::size_t>(f.Width), ' ');
    WriteAt(f.X, f.Y, masked, Settings.EditColor);
    return;
  }
  SetAttributes(f.X, f.Y, f.Width, Settings.EditColor);
}

// F6 on a description line: it and the lines below move one down (the last
// line is lost) and it becomes empty.
void InsertDescLine(AreaFileRecord& buffer, int field) {
  if (field < FirstDescField) return;
  const int k = field - FirstDescField + 1;
  for (int line = DescLineCount; line > k; --line) {
    buffer.DescLines[line - 1] = buffer.DescLines[line - 2];
    DrawDescLine(buffer, line);
  }
  buffer.DescLines[k - 1] = "";
}

// F8 on a description line: the lines below it move one up and the last
// becomes empty. (The line itself was emptied before, as F8 does in any field.)
void DeleteDescLine(AreaFileRecord& buffer, int field) {
  if (field < FirstDescField) return;
  const int k = field - FirstDescField + 1;
  for (int line = k; line < DescLineCount; ++line) {
    buffer.DescLines[line - 1] = buffer.DescLines[line];
    DrawDescLine(buffer, line);
  }
  buffer.DescLines[DescLineCount - 1] = "";
  DrawDescLine(buffer, DescLineCount);
}

// Enter and F2 keep the edited record. Enter also gives an entry without a
// description one derived from the record, when AUTOSNAP is on.
void KeepRecord(ListerCore& app, ListEntry& entry, const AreaFileRecord& buffer, bool snap) {
  entry.Record = buffer;
  app.AreaDirty = 1;
  if (!snap || !Settings.AutoSnap || !entry.Description.Empty()) return;
  entry.Description = DeriveDescription(buffer);
  RenewDescriptionColumn(entry);
  app.DescriptionsDirty = 1;
  app.RequestRepaint();
}

// An extended key that neither keeps nor leaves: moving between fields, and
// inserting or deleting a description line.
void MoveOrEditLines(AreaFileRecord& buffer, int& field, LineEditor& editor, std::uint8_t scan) {
  switch (scan) {
    case Scan::Down:
    case Scan::Right:
      LeaveField(buffer, field);
      ++field;
      if (scan == Scan::Right) editor.CursorPos = 1;
      break;
    case Scan::Up:
    case Scan::Left:
      LeaveField(buffer, field);
      --field;
      // The line editor pulls this back to the end of the text.
      if (scan == Scan::Left) editor.CursorPos = 255;
      break;
    case Scan::F6: InsertDescLine(buffer, field); break;
    case Scan::F8: DeleteDescLine(buffer, field); break;
    default: break;
  }
}

// F3: the description lines from the description packed into the entry's
// file. All eight lines are replaced, so no line of the old text is left
// standing among the new ones; when nothing can be taken the lines stay and
// row 1 says why.
void FillFromPackedDescription(const ListerCore& app, const ListEntry& entry, AreaFileRecord& buffer) {
  std::string path;
  if (!EntryPath(app.Directory.View(), entry, path)) return;
  const ArchiveDescription description = ReadArchiveDescription(path, entry.Name.View());
  ShowNotice(description.Report);
  if (description.Outcome != DescriptionOutcome::Taken) return;
  const std::vector<std::string>& lines = description.Lines;
  for (int line = 1; line <= DescLineCount; ++line) {
    const auto index = static_cast<std::size_t>(line - 1);
    buffer.DescLines[index] = index < lines.size() ? std::string_view(lines[index]) : std::string_view();
    DrawDescLine(buffer, line);
  }
}

// Edits one field of the buffer and answers the key that ended it.
KeyCode EditField(AreaFileRecord& buffer, int field, LineEditor& editor) {
  const FieldPlace& f = Fields[field];
  editor.Place(f.X, f.Y, f.Width, FieldText(buffer, field));
  KeyCode key;
  if (f.Kind == FieldKind::YesNo) {
    editor.YesNo = YesNoOf(buffer, field);
    editor.EditYesNo(key);
  } else {
    editor.Edit(key);
  }
  // F8 empties the field it is pressed in, whatever else it does.
  if (key.Char == 0 && key.Scan == Scan::F8) editor.Text = "";
  StoreField(buffer, field, editor);
  return key;
}

}  // namespace

Outcome EditRecord(ListerCore& app) {
  ListEntry& entry = *app.CurrentEntry();
  // The listing lacks records of the database (a save would write the
  // database without them), or the database cannot be written (the edit
  // would be lost): nothing is edited at all.
  if (RefuseDatabaseChange(app, ListingIncompleteNotice)) return DatabaseChangeRefused(app);
  app.DrawKeyBar(RecordEditorKeys);
  const int cursorRow = CursorRow();
  AreaFileRecord buffer = entry.Record;
  int field = FirstDescField;
  LineEditor editor;
  editor.Init(DescColumn, 2, DescWidth, Settings.EditActiveColor, "");

  bool leaving = false;
  bool kept = false;
  while (!leaving) {
    if (field < 1) field = FieldCount;
    if (field > FieldCount) field = 1;
    const KeyCode key = EditField(buffer, field, editor);
    const bool keep = key.Char == Char::Enter || (key.Char == 0 && key.Scan == Scan::F2);
    leaving = keep || key.Char == Char::Escape || (key.Char == 0 && key.Scan == Scan::F10);
    if (keep) KeepRecord(app, entry, buffer, key.Char == Char::Enter);
    kept = kept || keep;
    if (key.Char == Char::Escape) app.StopBatch = 1;
    if (key.Char == Char::Tab) {
      LeaveField(buffer, field);
      ++field;
    } else if (key.Char == 0 && key.Scan == Scan::F3) {
      FillFromPackedDescription(app, entry, buffer);
    } else if (key.Char == 0 && !leaving) {
      MoveOrEditLines(buffer, field, editor, key.Scan);
    }
  }
  app.DrawInfoPanel();
  SetCursor(1, cursorRow);
  return kept ? Outcome::Done() : Outcome::Refused("left as it was");
}
