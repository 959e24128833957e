#include "filelist/DescriptionEditor.h"

#include <string>

#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/ListLine.h"
#include "filelist/Listing.h"
#include "filelist/RecordEditor.h"
#include "platform/console/Keyboard.h"
#include "screen/LineEditor.h"
#include "screen/Screen.h"

namespace {

constexpr int FieldColumn = 41;
constexpr int FieldWidth = 40;
constexpr int DescColumn = 36;
constexpr int DescWidth = 45;
constexpr int DescLineCount = 8;

// One editing session of a description; the picking of a record line lives
// beside the field it shows its line in.
class DescriptionSession {
 public:
  DescriptionSession(ListerCore& app, int row) : app_(app), entry_(*app.CurrentEntry()), row_(row) {
    editor_.Init(FieldColumn, row, FieldWidth, Settings.EditActiveColor, entry_.Description);
  }

  // Runs until the sysop saves or cancels.
  void Run() {
    for (bool finished = false; !finished;) {
      KeyCode key;
      editor_.Edit(key);
      if (key.Char == 0) {
        if (key.Scan == Scan::Up) finished = Pick(DescLineCount);
        else if (key.Scan == Scan::Down) finished = Pick(1);
      } else if (key.Char == Char::Enter || key.Char == Char::Tab) {
        entry_.Description = editor_.Text;
        app_.DescriptionsDirty = 1;
        finished = true;
      } else if (key.Char == Char::Escape) {
        app_.StopBatch = 1;
        finished = true;
      }
    }
  }

 private:
  // Picks a record line, starting at line first. True when the editor is
  // finished too (Enter took a line, or Esc).
  bool Pick(int first) {
    bool finished = false;
    int k = first;
    Show(k);
    for (;;) {
      std::uint8_t ch = ReadKey();
      std::uint8_t scan = ch == 0 ? ReadKey() : 0;
      bool ends = false;
      if (ch == 0 && scan == Scan::Up) {
        Show(--k);
      } else if (ch == 0 && scan == Scan::Down) {
        Show(++k);
      } else if (ch == Char::Enter) {
        entry_.Description = entry_.Record.DescLines[k - 1];
        app_.DescriptionsDirty = 1;
        finished = ends = true;
      } else if (ch == Char::Tab) {
        editor_.Text = entry_.Record.DescLines[k - 1];
        ends = true;
      } else if (ch == Char::Escape) {
        app_.StopBatch = 1;
        finished = ends = true;
      } else {
        ends = true;  // the key is dropped
      }
      if (ends || k < 1 || k > DescLineCount) break;
    }
    Show(0);
    return finished;
  }

  // Highlights record line n (1-8) and shows it in the field; any other n
  // shows the entry's description there.
  void Show(int n) {
    if (shown_ >= 1 && shown_ <= DescLineCount) SetAttributes(DescColumn, shown_ + 1, DescWidth, Settings.EditColor);
    if (n >= 1 && n <= DescLineCount) {
      SetAttributes(DescColumn, n + 1, DescWidth, Settings.EditActiveColor);
      WriteAt(FieldColumn, row_, Fit(entry_.Record.DescLines[n - 1].View(), FieldWidth), Settings.EditActiveColor);
    } else {
      WriteAt(FieldColumn, row_, Fit(entry_.Description.View(), FieldWidth), Settings.EditColor);
    }
    shown_ = n;
  }

  ListerCore& app_;
  ListEntry& entry_;
  int row_;
  LineEditor editor_;
  int shown_ = 0;
};

bool AllDescLinesEmpty(const AreaFileRecord& record) {
  for (const auto& line : record.DescLines)
    if (!line.Empty()) return false;
  return true;
}

}  // namespace

Outcome EditDescription(ListerCore& app) {
  ListEntry& entry = *app.CurrentEntry();
  // DESCRIPT.ION holds one line per name: a text given to a case variant
  // that does not own it would never be written.
  if (const ListEntry* owner = NameOwner(app.Entries, entry); owner && owner != &entry && (entry.Flags & OnDisk)) {
    return Notify(Outcome::Refused({}, "One line per name: describe " + owner->HostName));
  }
  const int row = CursorRow();
  DescriptionSession(app, row).Run();
  RenewDescriptionColumn(entry);
  SetCursor(1, row);
  // A record without description lines takes the description the entry
  // ended with: a text typed and then cancelled with Esc is not it, and after
  // a record line was taken the field no longer shows what was saved. An
  // empty description gives the record nothing, so nothing is marked.
  if (Settings.AutoSnap && (entry.Flags & InDatabase) && AllDescLinesEmpty(entry.Record) &&
      !entry.Description.Empty()) {
    if (!RefuseDatabaseChange(app, ListingIncompleteNotice)) {
      entry.Record.DescLines[0] = entry.Description;
      app.AreaDirty = 1;
    }
  }
  app.RequestRepaint();
  app.DrawInfoPanel();
  return app.StopBatch ? Outcome::Refused("left as it was") : Outcome::Done();
}
