// Archives on the demo with the real binary: the built-in viewer lists one,
// F3 in the record editor and F5 take the uploader's FILE_ID.DIZ; the area
// database afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TmuxSession.h"
#include "core/AreaFileRecord.h"
#include "fixtures/TempDir.h"

namespace {

AreaFileRecord RecordOf(const std::string& bytes, const std::string& name) {
  AreaFileRecord record;
  for (std::size_t at = 0; at + AreaFileRecordSize <= bytes.size(); at += AreaFileRecordSize) {
    std::memcpy(&record, bytes.data() + at, AreaFileRecordSize);
    if (record.FileName.Str() == name) return record;
  }
  return AreaFileRecord();
}

TEST(Archives, ListedInTheViewerAndDescribedByTheirFileIdDiz) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));

  // F3 on demo.zip: its extension is no built-in one, so the menu asks;
  // " INTERNAL" lists the members after the archive's comment.
  ASSERT_TRUE(Highlight(pane, "demo.zip"));
  pane.Keys({"F3"});
  ASSERT_TRUE(pane.WaitForText(" INTERNAL"));
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("ZIRKDEMO.EXE"));
  auto rows = pane.Screen();
  EXPECT_TRUE(Contains(rows[0], "C:\\FILES\\NEW\\DEMO.ZIP")) << rows[0];
  EXPECT_TRUE(Contains(rows[1], "Downloaded from the zirk demo BBS")) << rows[1];
  EXPECT_TRUE(pane.WaitForText("DOCS\\MANUAL.TXT"));
  EXPECT_TRUE(pane.WaitForText("5 members"));
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ChConf"));

  // F4, then F3: the record's lines come from the archive's FILE_ID.DIZ.
  ASSERT_TRUE(Highlight(pane, "demo.zip"));
  pane.Keys({"F4"});
  ASSERT_TRUE(pane.WaitFor([](const auto& r) { return Contains(r[9], "DIZ"); })) << "the editor's key bar";
  pane.Keys({"F3"});
  ASSERT_TRUE(pane.WaitForText("Description from FILE_ID.DIZ of demo.zip"));
  ASSERT_TRUE(pane.WaitForText("ZIRK DEMO ARCHIVE"));
  pane.Keys({"F2"});
  ASSERT_TRUE(pane.WaitForText("ChConf"));

  // F5 on an upload whose maintenance leaves no IMPORT.DES: its FILE_ID.DIZ.
  ASSERT_TRUE(Highlight(pane, "coolgame.zip"));
  pane.Keys({"F5"});
  ASSERT_TRUE(pane.WaitForText("COOL GAME v1.0 - a maze of rooms"));

  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
  const std::string database = ReadHostFile(dir.Path() + "/BBS/AREAS/NEW.DAT");
  const AreaFileRecord demo = RecordOf(database, "demo.zip");
  EXPECT_EQ(demo.DescLines[0].Str(), "\xC9\xCD\xCD\xCD\xCD\xCD ZIRK DEMO ARCHIVE \xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(demo.DescLines[1].Str(), "\xBA Everything the demo BBS     \xBA");
  EXPECT_TRUE(demo.DescLines[4].Empty());
  const AreaFileRecord cool = RecordOf(database, "coolgame.zip");
  EXPECT_EQ(cool.DescLines[0].Str(), "COOL GAME v1.0 - a maze of rooms");
  EXPECT_EQ(cool.DescLines[1].Str(), "Shareware, one player, EGA");
  EXPECT_EQ(cool.Uploader.Str(), "Anna Sysop");
}

// Enter on a member of the archive list views it, and Escape comes back to
// the list at that member; an ARJ made by arj is listed through unar.
TEST(Archives, MembersOpenFromTheListAndArjIsListed) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  int status = 0;
  const std::string area = dir.Path() + "/FILES/NEW";
  WriteHostFile(dir.Path() + "/FILE_ID.DIZ", "OLD PACKER UPLOAD\r\n");
  RunCommand("cd " + ShellQuote(dir.Path()) + " && arj a -e " + ShellQuote(area + "/upload.arj") + " FILE_ID.DIZ",
             &status);
  ASSERT_EQ(status, 0) << "arj is among the test command's packages";
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));

  // Each key, and what the screen shows once it is taken.
  struct Step {
    const char* Key;
    const char* Shown;
    const char* Why;
  };
  const auto walk = [&pane](const std::string& file, const std::vector<Step>& steps) {
    ASSERT_TRUE(Highlight(pane, file));
    for (const Step& step : steps) {
      pane.Keys({step.Key});
      ASSERT_TRUE(pane.WaitForText(step.Shown)) << file << ": " << step.Why;
    }
  };
  walk("demo.zip", {{"F3", " INTERNAL", "no viewer names .ZIP: the menu"},
                    {"Enter", "5 members", "the list, the bar on FILE_ID.DIZ"},
                    {"Down", "5 members", "the bar on README.TXT"},
                    {"Enter", "Read the manual in DOCS first.", "README.TXT in the built-in viewer"},
                    {"Escape", "5 members", "back to the list"},
                    {"Enter", "Read the manual in DOCS first.", "the bar stayed on README.TXT"},
                    {"Escape", "5 members", "back to the list again"},
                    {"Escape", "ChConf", "back to the file list"}});
  walk("upload.arj", {{"F3", " INTERNAL", "the menu"},
                      {"Enter", "1 member", "listed through lsar"},
                      {"Enter", "OLD PACKER UPLOAD", "FILE_ID.DIZ unpacked by unar"},
                      {"Escape", "1 member", "back to the list"},
                      {"Escape", "ChConf", "back to the file list"}});
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
}

}  // namespace
