// Archives on the demo with the real binary: the built-in viewer lists one,
// F3 in the record editor and F5 take the uploader's FILE_ID.DIZ; the area
// database afterwards. The variants only unar unpacks, made by the real
// packers, work as a zip does.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "TmuxSession.h"
#include "core/AreaFileRecord.h"
#include "fixtures/RealPackers.h"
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
// the list at that member; an ARJ made by arj is listed through unar, and
// an encrypted one is called encrypted.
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
  RunCommand(
      "cd " + ShellQuote(dir.Path()) + " && arj a -e -gsecret " + ShellQuote(area + "/locked.arj") + " FILE_ID.DIZ",
      &status);
  ASSERT_EQ(status, 0);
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
  // An ARJ garbled with a password: its member is marked and called
  // encrypted by the list, Enter and F5, never damaged.
  walk("locked.arj", {{"F3", " INTERNAL", "the menu"},
                      {"Enter", "* encrypted: it needs a password", "listed through lsar, the member marked"},
                      {"Enter", "FILE_ID.DIZ is encrypted", "not unpacked"},
                      {"Escape", "ChConf", "back to the file list"},
                      {"F5", "FILE_ID.DIZ of locked.arj is encrypted", "F5 names it encrypted"}});
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
}

// The size column's text of a size below 1,000,000: "8,893".
std::string Grouped(std::size_t size) {
  const std::string low = std::to_string(size % 1000);
  return size < 1000 ? low : std::to_string(size / 1000) + "," + std::string(3 - low.size(), '0') + low;
}

// Moves the highlight to the entry of that name with quick find, which
// scrolls the list as far as needed, and waits for the find to end.
bool Found(TmuxSession& pane, const std::string& name) {
  pane.Type(name);
  return pane.WaitFor([&](const auto& rows) {
    const int row = pane.CursorRow();
    return row >= 11 && row <= 25 && Contains(rows[row - 1], name) && !Contains(rows[0], "Find: ");
  });
}

// LZH's older methods, Deflate64 and the formats libarchive does not know,
// as arj, arc, 7zz and the Java LHA packer make them: the list (sizes as the
// file list shows them), Enter on a member, F5's FILE_ID.DIZ, and F3 DIZ in
// the record editor.
TEST(Archives, VariantsOnlyUnarUnpacksWorkAsAZipDoes) {
  std::vector<RealArchive> archives;
  for (const RealArchive& archive : ArchivesOnlyUnarUnpacks()) {
    if (!archive.Missing.empty()) GTEST_SKIP() << archive.Variant << ": " << archive.Missing;
    archives.push_back(archive);
  }
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  std::vector<std::string> names;
  for (const RealArchive& archive : archives) {
    std::string name = archive.FileName;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    WriteHostFile(dir.Path() + "/FILES/NEW/" + name, archive.Bytes);
    names.push_back(name);
  }
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));

  const std::string readmeSize = Grouped(RealPackerReadme.size());
  for (std::size_t i = 0; i < archives.size(); ++i) {
    const std::string& name = names[i];
    SCOPED_TRACE(archives[i].Variant);
    ASSERT_TRUE(Found(pane, name));
    pane.Keys({"F3"});
    ASSERT_TRUE(pane.WaitForText(" INTERNAL")) << "no viewer names the extension: the menu";
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitForText("2 members"));
    const std::vector<std::string> rows = pane.Screen();
    EXPECT_TRUE(Contains(rows[0], " " + archives[i].Format)) << rows[0];
    EXPECT_TRUE(Contains(rows[4], "READ.ME") && Contains(rows[4], " " + readmeSize + "  ")) << rows[4];
    pane.Keys({"Down", "Enter"});
    ASSERT_TRUE(pane.WaitForText("Line 1 of the manual")) << "READ.ME unpacked into the built-in viewer";
    pane.Keys({"Escape"});
    ASSERT_TRUE(pane.WaitForText("2 members")) << "back to the list";
    pane.Keys({"Escape"});
    ASSERT_TRUE(pane.WaitForText("ChConf"));

    // F5 adds it to the BBS; the demo's maintenance leaves an archive that
    // names its FILE_ID.DIZ to zirk (7-Zip stores its names packed, so the
    // maintenance describes that one itself).
    pane.Keys({"F5"});
    const bool namesInClear = archives[i].Format != "7-ZIP";
    ASSERT_TRUE(pane.WaitFor([&](const auto& shown) {
      for (const std::string& row : shown)
        if (Contains(row, name) && Contains(row, namesInClear ? "UNPACKED BY UNAR ONLY" : "entered by MAINTAIN"))
          return true;
      return false;
    })) << "F5: the description on the entry's line";

    // F4, then F3: the record's lines from the archive's FILE_ID.DIZ.
    ASSERT_TRUE(Found(pane, name));
    pane.Keys({"F4"});
    ASSERT_TRUE(pane.WaitFor([](const auto& r) { return Contains(r[9], "DIZ"); })) << "the editor's key bar";
    pane.Keys({"F3"});
    ASSERT_TRUE(pane.WaitForText("Description from FILE_ID.DIZ of " + name));
    pane.Keys({"F2"});
    ASSERT_TRUE(pane.WaitForText("ChConf"));
  }
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
  const std::string database = ReadHostFile(dir.Path() + "/BBS/AREAS/NEW.DAT");
  for (const std::string& name : names) {
    const AreaFileRecord record = RecordOf(database, name);
    EXPECT_EQ(record.DescLines[0].Str(), "UNPACKED BY UNAR ONLY v1.0") << name;
    EXPECT_EQ(record.DescLines[2].Str(), "\xB3 old packers, new boards" + std::string(19, ' ') + "\xB3") << name;
    EXPECT_TRUE(record.DescLines[4].Empty()) << name;
  }
}

}  // namespace
