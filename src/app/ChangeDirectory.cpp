// Alt-F1: a one-line dialog over the list panel in which the sysop types
// another drive and/or directory to list.
#include "app/ListerApp.h"
#include "core/SettingsRecord.h"
#include "filelist/Listing.h"
#include "platform/console/Keyboard.h"
#include "screen/LineEditor.h"
#include "screen/Screen.h"

void ListerApp::ChangeDirectory() {
  ScreenRect dialog;
  SetRect(dialog, 10, 13, 70, 16);
  FillRect(dialog, 0x0F00 | ' ');
  DrawFrame(SingleBox, 0x08, dialog);
  WriteAt(12, 14, "Enter new drive and/or path", 0x07);
  LineEditor editor;
  editor.Init(12, 15, 58, Settings.EditActiveColor, Directory.View());
  for (;;) {
    KeyCode key;
    editor.Edit(key);
    if (key.Char == Char::Escape) break;
    if (key.Char == Char::Enter) {
      CountedString<67> before = Directory;
      SetPath(*this, editor.Text.View());
      RepaintNow();
      if (!(Directory == before)) {
        FindCurrentArea(*this);
        LoadListing(*this);
      }
      break;
    }
    // Every other key that ended the editing resumes it with the text kept.
  }
  RequestRepaint();
}
