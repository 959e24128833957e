// The DOSBox wrapper of contrib/dosbox/ as COMSPEC, set up as the README
// says: copied beside zirk as DOSBOX.SH, COMSPEC=C:\ZIRK\DOSBOX.SH. A real
// DOS MAINTAIN.BAT runs headless in DOSBox (Debian's dosbox, which the test
// command installs) and enters a file of the demo; its ERRORLEVEL reaches
// row 1. Without dosbox these tests fail: they are never skipped.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "TmuxSession.h"
#include "core/AreaFileRecord.h"
#include "fixtures/TempDir.h"

namespace {

// A DOSBox run takes under a second here; software emulation on a loaded
// machine may take far longer.
constexpr int DosBoxMilliseconds = 120000;

const std::string Wrapper = std::string(ZIRK_SOURCE_DIR) + "/contrib/dosbox/dosbox.sh";

// DOS text: each line ends in CR LF.
std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// mov ax,4C03h; int 21h: a DOS program that ends with ERRORLEVEL 3.
const std::string Exit3Com("\xB8\x03\x4C\xCD\x21", 5);

void InstallWrapper(const std::string& path) {
  WriteHostFile(path, ReadHostFile(Wrapper));
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

void ExpectDosBoxInstalled() {
  int status = 0;
  RunCommand("command -v dosbox >/dev/null 2>&1", &status);
  ASSERT_EQ(status, 0) << "dosbox is not installed; scripts/test.sh installs it through scripts/deps.sh";
}

struct MaintainCase {
  const char* name;
  std::vector<std::string> batch;  // MAINTAIN.BAT, DOS text
  const char* row1;                // what row 1 says after the run, or "" for the header
  std::vector<std::string> description;
};

void PrintTo(const MaintainCase& c, std::ostream* os) { *os << c.name; }

const MaintainCase MaintainCases[] = {
    {"WritesImportDes",
     {"@ECHO OFF", "REM %1 the file to add, %2 the work directory (ends in a backslash)",
      "ECHO Added through DOSBox> %2IMPORT.DES", "ECHO %1>> %2IMPORT.DES", "CD>> %2IMPORT.DES",
      // zirk erases IMPORT.DES once it is read: a copy shows the bytes DOS wrote.
      "COPY %2IMPORT.DES %2IMPORT.BAK"},
     "",
     // The DOS paths arrive whole, and the listed directory is DOSBox's current one.
     {"Added through DOSBox", "C:\\FILES\\NEW\\newgame.zip", "C:\\FILES\\NEW"}},
    {"ErrorLevelOnRow1", {"@ECHO OFF", "C:\\BBS\\EXIT3.COM"}, "MAINTAIN.BAT ended with status 3", {}},
};

class DosBoxMaintain : public ::testing::TestWithParam<MaintainCase> {};

TEST_P(DosBoxMaintain, EntersTheFileAsTheBatchLeavesIt) {
  const MaintainCase& c = GetParam();
  ExpectDosBoxInstalled();
  TempDir dir;
  int status = 0;
  std::string start = RunCommand(std::string(ZIRK_DEMO) + " " + ShellQuote(dir.Path()) + " " + ZIRK_BINARY, &status);
  ASSERT_EQ(status, 0);
  while (!start.empty() && start.back() == '\n') start.pop_back();
  WriteHostFile(dir.Path() + "/BBS/MAINTAIN.BAT", DosText(c.batch));
  WriteHostFile(dir.Path() + "/BBS/EXIT3.COM", Exit3Com);
  InstallWrapper(dir.Path() + "/ZIRK/DOSBOX.SH");

  TmuxSession pane(dir.Path(), "-u BBSDIR COMSPEC=" + ShellQuote("C:\\ZIRK\\DOSBOX.SH"));
  ASSERT_TRUE(pane.Started());
  pane.Type("cd " + ShellQuote(start) + " && " + ShellQuote(dir.Path() + "/ZIRK/zirk") + "; echo EXIT:$?");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  ASSERT_TRUE(Highlight(pane, "newgame.zip"));
  pane.Keys({"F5"});
  ASSERT_TRUE(pane.WaitForText("Uploader: Anna Sysop", DosBoxMilliseconds)) << "the record is entered";
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return Contains(rows[9], "ChConf"); })) << "the screen is back";
  const auto rows = pane.Screen();
  if (*c.row1 == '\0') {
    EXPECT_TRUE(Contains(rows[0], "Main Board | New Uploads")) << "no failure on row 1: " << rows[0];
  } else {
    EXPECT_TRUE(Contains(rows[0], c.row1)) << rows[0];
  }
  for (std::size_t i = 0; i < c.description.size(); ++i)
    EXPECT_TRUE(pane.WaitForText(std::to_string(i + 1) + ": " + c.description[i])) << "the record panel";

  // In the listing the file is now on line: not in the colours of a file
  // only on disk (red) once the highlight has left it.
  pane.Keys({"Home"});
  const int row = RowOf(pane, "newgame.zip");
  ASSERT_GT(row, 11);
  EXPECT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == 11; }));
  const std::string line = pane.ColouredRow(row);
  EXPECT_FALSE(Contains(line, "31m") || Contains(line, "41m")) << line;

  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
  bool added = false;
  const auto records = Records(ReadHostFile(dir.Path() + "/BBS/AREAS/NEW.DAT"));
  for (const AreaFileRecord& r : records) {
    if (r.FileName.Str() != "newgame.zip") continue;
    added = true;
    EXPECT_EQ(r.Uploader.Str(), "Anna Sysop");
    EXPECT_EQ(r.FileSize.Get(), 31337);
    EXPECT_EQ(r.Path.Str(), "C:\\FILES\\NEW\\");
    for (std::size_t i = 0; i < 8; ++i)
      EXPECT_EQ(r.DescLines[i].Str(), i < c.description.size() ? c.description[i] : "") << "line " << i + 1;
  }
  EXPECT_TRUE(added) << "the record is in the area database";
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/BBS/WORK1/IMPORT.DES")) << "IMPORT.DES is taken away";
  if (!c.description.empty()) {
    EXPECT_EQ(ReadHostFile(dir.Path() + "/BBS/WORK1/IMPORT.BAK"), DosText(c.description)) << "DOS line ends";
  }
}

INSTANTIATE_TEST_SUITE_P(OnTheDemo, DosBoxMaintain, ::testing::ValuesIn(MaintainCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Without a zirk.ini beside the wrapper, C: is the host root, as in zirk
// without configuration: a batch named by its path from / runs.
TEST(DosBoxWrapper, WithoutSettingsCIsTheHostRoot) {
  ExpectDosBoxInstalled();
  // 8.3 names all the way down: DOSBox shows longer ones only shortened.
  std::string pattern = "/tmp/ZKXXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string host = pattern;
  std::string dos = "C:" + host;
  for (char& ch : dos) ch = ch == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  WriteHostFile(host + "/T.BAT", DosText({"@ECHO OFF", "CD> %1", dos + "\\EXIT3.COM"}));
  WriteHostFile(host + "/EXIT3.COM", Exit3Com);
  InstallWrapper(host + "/DOSBOX.SH");
  int status = 0;
  const std::string output =
      RunCommand("cd " + ShellQuote(host) + " && timeout -s KILL 120 ./DOSBOX.SH /C " + ShellQuote(dos + "\\T.BAT") +
                     " " + ShellQuote(dos + "\\OUT.TXT") + " </dev/null 2>&1",
                 &status);
  EXPECT_EQ(status, 3) << "the batch's ERRORLEVEL is the wrapper's exit status\n" << output;
  EXPECT_EQ(ReadHostFile(host + "/OUT.TXT"), DosText({dos})) << "the start directory is DOSBox's current one";
  std::filesystem::remove_all(host);
}

}  // namespace
