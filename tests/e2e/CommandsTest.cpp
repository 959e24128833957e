// The per-entry commands of the real binary on the demo installation: add a
// file to the BBS, edit a description, view ANSI art; the files on disk
// afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TmuxSession.h"
#include "core/AreaFileRecord.h"
#include "fixtures/TempDir.h"

namespace {

TEST(Commands, AddDescribeAndViewOnTheDemo) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));

  // F5 on a file only on disk: the maintenance batch file runs and its
  // IMPORT.DES lines become the record's description.
  ASSERT_TRUE(Highlight(pane, "newgame.zip"));
  pane.Keys({"F5"});
  ASSERT_TRUE(pane.WaitForText("Uploader: Anna Sysop")) << "the new record shows in the record panel";
  EXPECT_TRUE(pane.WaitForText("newgame.zip, entered by MAINTAIN.BAT"));

  // F1 on qedit.zip: a new description typed into its row.
  ASSERT_TRUE(Highlight(pane, "qedit.zip"));
  pane.Keys({"F1", "End"});
  for (int i = 0; i < 40; ++i) pane.Keys({"BSpace"});
  pane.Type("An editor, retyped");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("An editor, retyped"));

  // F3 on the ANSI logo: the built-in viewer draws it; a key comes back.
  ASSERT_TRUE(Highlight(pane, "logo.ans"));
  pane.Keys({"F3"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return !Contains(rows[9], "ChConf"); }))
      << "the viewer replaced the main screen";
  pane.Keys({"Space"});
  ASSERT_TRUE(pane.WaitForText("ChConf"));

  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));

  auto records = Records(ReadHostFile(dir.Path() + "/BBS/AREAS/NEW.DAT"));
  bool added = false;
  for (const auto& r : records)
    if (r.FileName.Str() == "newgame.zip") {
      added = true;
      EXPECT_EQ(r.Uploader.Str(), "Anna Sysop");
      EXPECT_EQ(r.FileSize.Get(), 31337);
      EXPECT_TRUE(Contains(r.DescLines[0].Str(), "entered by MAINTAIN.BAT"));
    }
  EXPECT_TRUE(added) << "the added record is in the area database";
  EXPECT_TRUE(Contains(ReadHostFile(start + "/DESCRIPT.ION"), "qedit.zip An editor, retyped\r\n"));
}

// F6 on two tagged files of the upload area: the picker chooses Old Files,
// and both files, their records and their description lines move there.
TEST(Commands, MoveTwoTaggedFilesToAnotherAreaOnTheDemo) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  for (const char* name : {"demo.zip", "qedit.zip"}) {
    ASSERT_TRUE(Highlight(pane, name)) << name;
    pane.Keys({"Space"});
  }
  ASSERT_TRUE(pane.WaitForText("[2/"));
  pane.Keys({"F6"});
  ASSERT_TRUE(pane.WaitForText("Old Files"));
  pane.Keys({"Tab", "Down", "Enter"});
  EXPECT_TRUE(pane.WaitForText("Moved to Old Files"));
  EXPECT_TRUE(pane.WaitForText("Moved 2 of 2."));
  pane.Keys({"Enter"});  // closes the run's summary
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));

  const std::string listing = RunCommand("ls " + ShellQuote(dir.Path() + "/FILES/NEW") + " " +
                                         ShellQuote(dir.Path() + "/FILES/OLD") + " | tr A-Z a-z");
  const std::string oldDir = RunCommand("ls " + ShellQuote(dir.Path() + "/FILES/OLD") + " | tr A-Z a-z");
  const std::string newDir = RunCommand("ls " + ShellQuote(dir.Path() + "/FILES/NEW") + " | tr A-Z a-z");
  for (const char* name : {"demo.zip", "qedit.zip"}) {
    EXPECT_TRUE(Contains(oldDir, name)) << listing;
    EXPECT_FALSE(Contains(newDir, std::string(name) + "\n")) << listing;
  }
  auto names = [](const std::string& bytes) {
    std::string all;
    for (const auto& r : Records(bytes)) all += r.FileName.Str() + "@" + r.Path.Str() + " ";
    return all;
  };
  const std::string moved = names(ReadHostFile(dir.Path() + "/BBS/AREAS/OLD.DAT"));
  const std::string left = names(ReadHostFile(dir.Path() + "/BBS/AREAS/NEW.DAT"));
  EXPECT_TRUE(Contains(moved, "demo.zip@C:\\FILES\\OLD\\")) << moved;
  EXPECT_FALSE(Contains(left, "demo.zip@")) << left;
  const std::string oldDescriptions = RunCommand("cat " + ShellQuote(dir.Path() + "/FILES/OLD") + "/[Dd][Ee][Ss]*");
  EXPECT_TRUE(Contains(oldDescriptions, "demo.zip ")) << oldDescriptions;
}

// The colour escapes that stand right before text in a coloured row; empty
// when text is not there.
std::string ColoursBefore(const std::string& row, const std::string& text) {
  const std::size_t at = row.find(text);
  if (at == std::string::npos) return "";
  std::size_t start = at;
  while (start > 0 && row[start - 1] == 'm') {
    const std::size_t escape = row.rfind('\x1b', start - 1);
    if (escape == std::string::npos) break;
    start = escape;
  }
  return row.substr(start, at - start);
}

// F6's picker cannot be taken for F2's: its frame says "Move to", the heading
// of the list with the focus is lit and the other list's choice is marked,
// and the listed area is marked and refused. F2's picker has none of it.
TEST(Commands, F6PickerShowsItsTitleTheFocusAndRefusesTheListedArea) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  ASSERT_TRUE(Highlight(pane, "demo.zip"));

  pane.Keys({"F2"});
  ASSERT_TRUE(pane.WaitForText("Old Files"));
  EXPECT_FALSE(Contains(pane.Screen()[3], "Move to")) << pane.Screen()[3];
  EXPECT_FALSE(Contains(pane.Screen()[4], "Conference")) << "F2's picker keeps its rows";
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return !Contains(rows[5], "Old Files"); }));

  pane.Keys({"F6"});
  ASSERT_TRUE(pane.WaitForText("Move to"));
  auto rows = pane.Screen();
  EXPECT_TRUE(Contains(rows[3], "Move to")) << rows[3];
  EXPECT_TRUE(Contains(rows[5], "New Uploads") && Contains(rows[5], "(listed)")) << rows[5];
  EXPECT_TRUE(Contains(rows[5], "\u25BANew Uploads")) << "the area list's choice is marked: " << rows[5];
  std::string headings = pane.ColouredRow(5);
  const std::string lit = ColoursBefore(headings, "Conference");
  const std::string unlit = ColoursBefore(headings, "File area");
  EXPECT_NE(lit, unlit) << "the focused list's heading is lit";

  // The listed area is refused; the picker stays open.
  pane.Keys({"Tab"});
  ASSERT_TRUE(pane.WaitFor([](const auto& r) { return Contains(r[5], "\u25BAMain Board"); }))
      << "the focus moved: the conference list's choice is marked now";
  headings = pane.ColouredRow(5);
  EXPECT_EQ(ColoursBefore(headings, "File area"), lit) << headings;
  EXPECT_EQ(ColoursBefore(headings, "Conference"), unlit) << headings;
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitForText("listed from this area: choose another"));
  EXPECT_TRUE(Contains(pane.Screen()[3], "Move to")) << "still open";

  pane.Keys({"Down", "Enter"});
  EXPECT_TRUE(pane.WaitForText("Moved to Old Files: demo.zip"));
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
  EXPECT_TRUE(HostFileExists(dir.Path() + "/FILES/OLD/DEMO.ZIP")) << "the host spelling is kept";
}

// Quick find in the real terminal: a name with a dot is found whole, not
// its neighbour of the same stem, and a name that exists nowhere says so.
TEST(Commands, QuickFindTakesTheWholeNameAndSaysWhenNoneMatches) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  WriteHostFile(start + "/tarpack.tgz", "a");
  WriteHostFile(start + "/tarpack.txz", "b");
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("tarpack.txz"));
  const int tgz = RowOf(pane, "tarpack.tgz");
  ASSERT_GE(tgz, 11);
  pane.Keys({"Home"});
  pane.Type("tarpack.tgz");
  EXPECT_TRUE(pane.WaitForText("Find: tarpack.tgz"));
  EXPECT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == tgz; }))
      << "on tarpack.tgz, row " << tgz << ", not row " << pane.CursorRow();
  pane.Type("q");
  EXPECT_TRUE(pane.WaitForText("No name starts with tarpack.tgzq"));
  EXPECT_EQ(pane.CursorRow(), tgz) << "the highlight stays";
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
}

// An upload whose host name climbs out of the area with backslashes: listed
// with its mark, and F8 with DELETEFILE=yes refuses it by name; the file the
// name would reach, outside the area, is still there afterwards.
TEST(Commands, F8RefusesAHostNameThatClimbsOutOfTheArea) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  // From the New Uploads area the name reaches FILES\VICTIM.TXT.
  const std::string victim = dir.Path() + "/FILES/VICTIM.TXT";
  const std::string upload = start + "/a\\..\\..\\VICTIM.TXT";
  WriteHostFile(victim, "outside the area");
  WriteHostFile(upload, "the upload");
  const std::string ini = dir.Path() + "/ZIRK/zirk.ini";
  WriteHostFile(ini, ReadHostFile(ini) + "[DELETE]\r\nDELETEFILE=yes\r\nCLEANUP=yes\r\n");
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  ASSERT_TRUE(pane.WaitForText("a\\..\\..\\vict  <NO DOS>"));
  ASSERT_TRUE(Highlight(pane, "<NO DOS>"));
  pane.Keys({"F8"});
  EXPECT_TRUE(pane.WaitForText("No DOS form, refused: a\\..\\..\\victim.txt"));
  EXPECT_GT(RowOf(pane, "<NO DOS>"), 0) << "still listed";
  // The settings do erase: F8 on an ordinary upload removes it.
  ASSERT_TRUE(Highlight(pane, "newgame.zip"));
  pane.Keys({"F8"});
  EXPECT_TRUE(pane.WaitFor([](const auto& rows) {
    for (const std::string& row : rows)
      if (Contains(row, "newgame.zip")) return false;
    return true;
  }));
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
  EXPECT_EQ(ReadHostFile(victim), "outside the area");
  EXPECT_EQ(ReadHostFile(upload), "the upload");
  EXPECT_FALSE(HostFileExists(start + "/newgame.zip"));
}

// F8 over three tagged entries, erasing files: the directory "." and the
// name with no DOS form are refused, the upload erased; a window then says
// how many were deleted and names each refusal, until a key.
TEST(Commands, TaggedF8SumsUpTheRefusalsInAWindow) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  WriteHostFile(start + "/a\\b.txt", "no DOS form");
  const std::string ini = dir.Path() + "/ZIRK/zirk.ini";
  WriteHostFile(ini, ReadHostFile(ini) + "[DELETE]\r\nDELETEFILE=yes\r\n");
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  for (const char* name : {"<CURRENT>", "<NO DOS>", "newgame.zip"}) {
    ASSERT_TRUE(Highlight(pane, name)) << name;
    pane.Keys({"Space"});
  }
  ASSERT_TRUE(pane.WaitForText("[3/"));
  pane.Keys({"F8"});
  ASSERT_TRUE(pane.WaitForText("Deleted 1 of 3."));
  const std::vector<std::string> summary = pane.Screen();
  ASSERT_GE(summary.size(), 9u);
  EXPECT_TRUE(Contains(summary[5], "Deleted 1 of 3.")) << summary[5];
  EXPECT_TRUE(Contains(summary[6], ".: a directory")) << "each refusal under the count: " << summary[6];
  EXPECT_TRUE(Contains(summary[7], "a\\b.txt: no DOS form")) << summary[7];
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) {
    for (const std::string& row : rows)
      if (Contains(row, "Deleted 1 of 3.")) return false;
    return true;
  })) << "any key closes the window";
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
  EXPECT_FALSE(HostFileExists(start + "/newgame.zip"));
  EXPECT_TRUE(HostFileExists(start + "/a\\b.txt"));
}

// F8 over three tagged uploads, erasing file and record: by the time the
// run's window shows, the area database and DESCRIPT.ION are written
// without them, before any quit; the quit leaves them so.
TEST(Commands, TaggedF8WritesTheDatabaseAndDescriptIonByTheEndOfTheRun) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  const std::string ini = dir.Path() + "/ZIRK/zirk.ini";
  WriteHostFile(ini, ReadHostFile(ini) + "[DELETE]\r\nDELETEFILE=yes\r\nCLEANUP=yes\r\n");
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  for (const char* name : {"demo.zip", "qedit.zip", "newgame.zip"}) {
    ASSERT_TRUE(Highlight(pane, name)) << name;
    pane.Keys({"Space"});
  }
  ASSERT_TRUE(pane.WaitForText("[3/"));
  pane.Keys({"F8"});
  ASSERT_TRUE(pane.WaitForText("Deleted 3 of 3."));
  const auto written = [&] {
    std::string names;
    for (const auto& r : Records(ReadHostFile(dir.Path() + "/BBS/AREAS/NEW.DAT")))
      names += LowerCase(r.FileName.View()) + " ";
    return names;
  };
  const std::string during = written();
  EXPECT_FALSE(Contains(during, "demo.zip ")) << during;
  EXPECT_FALSE(Contains(during, "qedit.zip ")) << during;
  EXPECT_TRUE(Contains(during, "lost.zip ")) << during;
  EXPECT_TRUE(Contains(during, "file_id.diz ")) << during;
  const std::string descriptions = ReadHostFile(start + "/DESCRIPT.ION");
  EXPECT_FALSE(Contains(descriptions, "demo.zip ")) << descriptions;
  EXPECT_FALSE(Contains(descriptions, "newgame.zip ")) << descriptions;
  EXPECT_TRUE(Contains(descriptions, "INCOMING ")) << descriptions;
  for (const char* name : {"DEMO.ZIP", "qedit.zip", "newgame.zip"})
    EXPECT_FALSE(HostFileExists(start + "/" + name)) << name;
  pane.Keys({"Escape"});
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
  EXPECT_EQ(written(), during);
}

}  // namespace
