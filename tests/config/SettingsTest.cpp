// The settings file: sections, keys, values, colour slots, the defaults that
// depend on what was read, and the bad lines that stop the start.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "fixtures/HeldFile.h"
#include "platform/dos/DosText.h"

namespace {

using SettingsTest = ConfigFixture;

// Drives the settings reader along two paths. ReadIni writes the text, resets s to the defaults
// and returns a SettingsFileResult, so nothing carries over between readings and a bad line comes
// back as number and text. ReadSettings runs the whole start instead, filling the global Settings
// and returning a StartupFailure with the report. BadLines is shared by the test on files and the
// one on bytes in memory, which must agree. The last two tests call the colour pair parser and the
// MSG-2 builder directly, without a file.
TEST_F(SettingsTest, MissingFileKeepsTheDefaultsAndAddStaysEnabled) {
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(Settings.InternalViewExts.Str(), ".ANS.ASC.DIZ");
  EXPECT_EQ(Settings.AddEnabled, 1);
  EXPECT_EQ(Settings.CreditFactor, 3);
  EXPECT_EQ(Settings.CreditMessages[4].Str(), Settings.CreditMessages[3].Str());
  EXPECT_EQ(Settings.CreditMessages[3].Str(), ">>>>>>>>>>>> %&x CREDITS GRANTED <<<<<<<<<<<<<<");
  EXPECT_EQ(Settings.CreditMessages[1].Str(), ">>>>>>>>>> %& CREDITS TERMINATED <<<<<<<<<<<<<<");
  EXPECT_TRUE(Settings.CreditMessages[0].Empty());
  EXPECT_EQ(Settings.HomeDir.Str(), ZeroConfigDos(dir.Path()) + "\\");
}

TEST_F(SettingsTest, HomeDirIsTheProgramPathCutAfterItsLastBackslash) {
  SetProgramPath("C:\\TOOLS\\ZIRK\\ZIRK.EXE");
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(Settings.HomeDir.Str(), "C:\\TOOLS\\ZIRK\\");
  SetProgramPath("ZIRK.EXE");
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(Settings.HomeDir.Str(), "") << "no backslash: the current directory";
}

TEST_F(SettingsTest, TheDuplicateCheckIsOnUnlessAddSaysNo) {
  ReadIni("[ADD]\r\nIMPORTDES=no\r\n");
  EXPECT_EQ(s.DupeCheck, 1);
  ReadIni("[ADD]\r\nDUPECHECK=no\r\n");
  EXPECT_EQ(s.DupeCheck, 0);
  ReadIni("[ADD]\r\nDUPECHECK=Yes\r\n");
  EXPECT_EQ(s.DupeCheck, 1);
}

TEST_F(SettingsTest, AddEnabledNeedsAMaintainLineOnceTheFileExists) {
  ReadIni("[ADD]\r\nIMPORTDES=no\r\n");
  // Reading a file takes away the 1 that holds when there is no file, and a MAINTAIN line gives it
  // back.
  EXPECT_EQ(s.AddEnabled, 0);
  EXPECT_EQ(s.ImportDes, 0);

  ReadIni("[ADD]\r\nMAINTAIN=\r\n");
  EXPECT_EQ(s.AddEnabled, 1) << "an empty MAINTAIN still turns it on";
  EXPECT_TRUE(s.MaintainCommand.Empty());

  ReadIni("[ADD]\r\nMAINTAIN=C:\\BBS\\ADD.BAT %1   \r\n");
  EXPECT_EQ(s.MaintainCommand.Str(), "C:\\BBS\\ADD.BAT %1") << "trailing blanks go";
}

TEST_F(SettingsTest, AFileAnotherNodeHoldsIsReadOnceItLetsGo) {
  WriteIni("[ADD]\r\nIMPORTDES=no\r\n");
  HeldFile node(IniDosPath(), AccessRead | ShareCompatibility, 600);
  ASSERT_EQ(node.OpenResult(), 0);
  // ReadIni would write the file again while node holds it, so its remaining steps are spelled out
  // here.
  SetSettingsDefaults(s);
  const SettingsFileResult result = ReadSettingsFile(s, IniDosPath());
  EXPECT_EQ(result.OpenError, DosOk);
  EXPECT_TRUE(result.Opened);
  EXPECT_EQ(s.ImportDes, 0) << "the file was read, not taken for missing";
}

TEST_F(SettingsTest, SectionAndKeyNamesAreReadInAnyCase) {
  EXPECT_EQ(ReadIni("[credit]\r\nfactor=-2\r\n").ErrorLine, 0);
  EXPECT_EQ(s.CreditFactor, -2);
  EXPECT_EQ(ReadIni("[Delete]\r\nDeleteFile=yes\r\ncleanUP=Y\r\n").ErrorLine, 0);
  EXPECT_EQ(s.DeleteFileOnDisk, 1);
  EXPECT_EQ(s.DeleteRecord, 1);
}

TEST_F(SettingsTest, YesMeansAFirstCharacterYAndNothingElse) {
  struct Case {
    const char* value;
    std::uint8_t expected;
    const char* why;
  };
  const Case cases[] = {
      {"yes", 1, "the word"},
      {"Y", 1, "upper-case letter"},
      {"y", 1, "lower-case letter"},
      {"Yonder", 1, "only the first character counts"},
      {"1", 0, "a digit is no"},
      {"No", 0, "the word no"},
      {" yes", 0, "a blank in front is no"},
      {"", 0, "nothing after the equals sign"},
  };
  for (const Case& c : cases) {
    ReadIni(std::string("[CREDIT]\r\nOFFLINE=") + c.value + "\r\n");
    EXPECT_EQ(s.CreditOffline, c.expected) << c.why;
  }
}

TEST_F(SettingsTest, ValuesKeepTheirCaseAndAreCutToTheirFields) {
  std::string longText(90, 'w');
  ReadIni("[SYSTEM]\r\nCONFIGBBS=d:\\Bbs\\\r\nWORKDIR=" + longText + "\r\n[CREDIT]\r\nMSG+2=" + longText +
          "\r\nMSG-1=Bye %&\r\n");
  EXPECT_EQ(s.BbsHome.Str(), "d:\\Bbs\\");
  // ReadIni reads the file and derives nothing from it, so WORKDIR shows the plain cut from 90 to
  // 80 characters, without a closing backslash.
  EXPECT_EQ(s.WorkDir.Str(), std::string(80, 'w'));
  // MSG+2 goes to slot 4, MSG-1 to slot 1 and MSG-2 to slot 2, so the slot is not the number plus
  // a fixed offset.
  EXPECT_EQ(s.CreditMessages[4].Str(), std::string(50, 'w'));
  EXPECT_EQ(s.CreditMessages[1].Str(), "Bye %&");
}

TEST_F(SettingsTest, FactorIsReadByTheForgivingNumberReader) {
  struct Case {
    const char* value;
    std::int16_t expected;
  };
  // A $ introduces hexadecimal, so $10 is 16. Characters that do not fit a number are passed over,
  // which makes 1x2 the number 12 and abc, with no digit left, 0.
  const Case cases[] = {{"5", 5}, {"-7", -7}, {"$10", 16}, {"1x2", 12}, {"abc", 0}, {"", 0}};
  for (const Case& c : cases) {
    ReadIni(std::string("[CREDIT]\r\nFACTOR=") + c.value + "\r\n");
    EXPECT_EQ(s.CreditFactor, c.expected) << "FACTOR=" << c.value;
  }
}

TEST_F(SettingsTest, ExternalViewersFillTheirSlotsInFileOrderAcrossSections) {
  ASSERT_EQ(ReadIni("[EXTERNAL]\r\n.gif.jpg=gview %1\r\n[SYSTEM]\r\nAUTOSNAP=no\r\n"
                    "[external]\r\n.TXT=list %1\r\n.a=a\r\n.b=b\r\n")
                .ErrorLine,
            0);
  // Extensions are stored in upper case. The count runs on over the sections: .TXT in the second
  // [external] takes slot 1, .a slot 2 and .b slot 3.
  EXPECT_EQ(s.ExternalViewers[0].Exts.Str(), ".GIF.JPG");
  EXPECT_EQ(s.ExternalViewers[0].Command.Str(), "gview %1") << "the command as written";
  EXPECT_EQ(s.ExternalViewers[1].Exts.Str(), ".TXT");
  EXPECT_EQ(s.ExternalViewers[3].Exts.Str(), ".B");
  EXPECT_TRUE(s.ExternalViewers[4].Exts.Empty());
  EXPECT_EQ(s.AutoSnap, 0);
}

TEST_F(SettingsTest, ColorLinesSetOneOrTwoSlots) {
  struct Case {
    const char* line;
    std::uint8_t SettingsRecord::*first;
    int firstValue;
    std::uint8_t SettingsRecord::*second;  // null: a one-slot key
    int secondValue;
    const char* why;
  };
  // Numbers are narrowed to a byte: 263 is 0x107 and leaves 0x07, -1 leaves 0xFF. In KEYS the
  // second text is 15,99, read as 1599 or 0x63F, which leaves 0x3F.
  const Case cases[] = {
      {"INFO=112", &SettingsRecord::InfoColor, 0x70, &SettingsRecord::ProgressColor, 0x00,
       "a missing second number is 0"},
      {"EDIT=3,$1F", &SettingsRecord::EditColor, 0x03, &SettingsRecord::EditActiveColor, 0x1F,
       "decimal and hexadecimal"},
      {"ONLINE=7", &SettingsRecord::OnlineColor, 0x07, &SettingsRecord::OnlineBarColor, 0x00,
       "the bar colour is cleared"},
      {"notindir=263,-1", &SettingsRecord::NotInDirColor, 0x07, &SettingsRecord::NotInDirBarColor, 0xFF,
       "only the low 8 bits count"},
      {"KEYS=$30,15,99", &SettingsRecord::KeyLabelColor, 0x30, &SettingsRecord::KeyNumberColor, 0x3F,
       "all text after the comma is the second number: 1599, its stray comma deleted"},
      {"WIN=8,99", &SettingsRecord::FrameColor, 0x08, nullptr, 0, "a one-slot key ignores the second"},
      {"TEXT=$1E", &SettingsRecord::TextColor, 0x1E, nullptr, 0, "hexadecimal"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ReadIni(std::string("[COLOR]\r\n") + c.line + "\r\n").ErrorLine, 0) << c.line;
    EXPECT_EQ(s.*c.first, c.firstValue) << c.why;
    if (c.second) {
      EXPECT_EQ(s.*c.second, c.secondValue) << c.why;
    }
  }
  // The 99 given to a one-slot key must be dropped; comparing TextColor with untouched defaults
  // shows that it was not written there.
  SettingsRecord defaults;
  SetSettingsDefaults(defaults);
  ReadIni("[COLOR]\r\nWIN=8,99\r\n");
  EXPECT_EQ(s.TextColor, defaults.TextColor) << "WIN touches no neighbour";
}

TEST_F(SettingsTest, StatusPairsFollowTheStatusOrder) {
  ReadIni("[COLOR]\r\nONLINE=1,2\r\nNOTONLINE=3,4\r\nDIRECTORY=5,6\r\nNOTFOUND=7,8\r\nNOTINDIR=9,10\r\n");
  // The keys stand in status order with counting values, so status n has 2n - 1 and 2n: DIRECTORY
  // is status 3 and holds 5 and 6.
  for (int status = 1; status <= 5; ++status) {
    EXPECT_EQ(s.StatusPair(status).Normal, 2 * status - 1);
    EXPECT_EQ(s.StatusPair(status).Bar, 2 * status);
  }
  EXPECT_EQ(s.StatusPair(0).Normal, 1) << "an unknown status gets the ONLINE pair";
}

TEST_F(SettingsTest, InternalTakesItsFirstBareLineAsWritten) {
  // The first bare line settles the list: .DOC neither replaces nor extends it, and the line with
  // a key leaves it alone.
  ReadIni("[INTERNAL]\r\n.TXT.NFO\r\n.DOC\r\nKEY=ignored\r\n");
  EXPECT_EQ(s.InternalViewExts.Str(), ".TXT.NFO");
  ReadIni("[INTERNAL]\r\n.txt" + std::string(50, 'x') + "\r\n");
  EXPECT_EQ(s.InternalViewExts.Str(), ".txt" + std::string(36, 'x')) << "case kept, cut to 40";
}

TEST_F(SettingsTest, BeforeTheFirstHeaderKeysAreIgnored) {
  // A line with a key is passed over here, while a bare word in the same place is a bad line, as
  // BadLines has it.
  EXPECT_EQ(ReadIni("FACTOR=9\r\n[CREDIT]\r\n").ErrorLine, 0);
  EXPECT_EQ(s.CreditFactor, 3);
}

TEST_F(SettingsTest, CommentsBlankLinesFillerAndTextAfterTheBracket) {
  // The literal is split behind \x14\x14 because a hex escape takes every hex digit that follows,
  // and the F of FACTOR is one. The reader drops these bytes before it judges the line, so both
  // the key and the comment behind them are recognised.
  EXPECT_EQ(ReadIni("; a comment\r\n\r\n[CREDIT] the credit part\r\n\x14\x14"
                    "FACTOR=4\r\n\x14;comment behind filler\r\n")
                .ErrorLine,
            0);
  EXPECT_EQ(s.CreditFactor, 4);
}

TEST_F(SettingsTest, LinesWithoutLineEndAndWithBareLineFeedsAreRead) {
  EXPECT_EQ(ReadIni("[CREDIT]\nFACTOR=6").ErrorLine, 0);
  EXPECT_EQ(s.CreditFactor, 6);
}

struct BadLine {
  const char* why;
  std::string text;
  // Counted from 1, with comments and empty lines included.
  int line;
  std::string shown;  // the line as the report shows it
};

std::vector<BadLine> BadLines() {
  return {
      {"a blank before the equals sign makes the key unknown", "[SYSTEM]\r\nUSEDOSDESC =yes\r\n", 2, "USEDOSDESC =yes"},
      {"a blank in front of a key is kept", "[CREDIT]\r\n\r\n FACTOR=2\r\n", 3, " FACTOR=2"},
      {"unknown key in SYSTEM", "[SYSTEM]\r\nASK=yes\r\n", 2, "ASK=yes"},
      {"unknown key in ADD", "[ADD]\r\nDELETEFILE=yes\r\n", 2, "DELETEFILE=yes"},
      {"unknown key in CREDIT", "[CREDIT]\r\nMSG-3=x\r\n", 2, "MSG-3=x"},
      {"unknown key in COLOR", "[COLOR]\r\nBACKGROUND=1\r\n", 2, "BACKGROUND=1"},
      {"unknown key in DELETE", "[DELETE]\r\nOFFLINE=yes\r\n", 2, "OFFLINE=yes"},
      {"empty key in SYSTEM", "[SYSTEM]\r\n=x\r\n", 2, "=x"},
      {"the sixth viewer, counted over every EXTERNAL section",
       "[EXTERNAL]\r\n.A=a\r\n.B=b\r\n[ADD]\r\n[EXTERNAL]\r\n.C=c\r\n.D=d\r\n.E=e\r\n.F=f\r\n", 9, ".F=f"},
      {"a viewer without extensions", "[EXTERNAL]\r\n=view\r\n", 2, "=view"},
      {"a header without its bracket", "; start\r\n[SYSTEM\r\n", 2, "[SYSTEM"},
      {"an empty section name", "[]\r\n", 1, "[]"},
      {"a lone bracket", "[\r\n", 1, "["},
      {"an unknown section", "[SYSTEM]\r\n[NETWORK]\r\n", 2, "[NETWORK]"},
      {"a bare word before the first header", "hello\r\n", 1, "hello"},
      {"a bare word in a section other than INTERNAL", "[COLOR]\r\nblue\r\n", 2, "blue"},
      {"a blank in front of a comment is no comment", "[SYSTEM]\r\n ; note\r\n", 2, " ; note"},
      {"the report shows the line as read, cut to 255", "[SYSTEM]\r\n" + std::string(300, 'Q') + "\r\n", 2,
       std::string(255, 'Q')},
      {"the first bad line is the one reported", "[X]\r\n[Y]\r\n", 1, "[X]"},
      {"a carriage return alone ends a line", "[SYSTEM]\rASK=yes\r\n", 2, "ASK=yes"},
      {"a carriage return before CR LF leaves an empty line", "[SYSTEM]\r\r\nbad\r\n", 3, "bad"},
  };
}

TEST_F(SettingsTest, BadLinesAreReportedWithTheirNumberAndText) {
  for (const BadLine& c : BadLines()) {
    SettingsFileResult result = ReadIni(c.text);
    EXPECT_TRUE(result.Opened);
    EXPECT_EQ(result.ErrorLine, c.line) << c.why;
    EXPECT_EQ(result.ErrorText, c.shown) << c.why;
  }
}

// The fuzzer reads settings from bytes in memory; they must be read as the
// file with those bytes is.
TEST_F(SettingsTest, BytesInMemoryAreReadAsTheFile) {
  for (const BadLine& c : BadLines()) {
    SettingsRecord fromBytes;
    SetSettingsDefaults(fromBytes);
    DosTextReader reader;
    reader.OpenBytes(c.text);
    // Goes around the opening by name that ReadSettingsFile does; a reader filled by OpenBytes
    // still has to come back as Opened, like the file.
    SettingsFileResult bytes = ReadSettingsLines(fromBytes, reader);
    SettingsFileResult file = ReadIni(c.text);
    EXPECT_TRUE(bytes.Opened) << c.why;
    EXPECT_EQ(bytes.ErrorLine, file.ErrorLine) << c.why;
    EXPECT_EQ(bytes.ErrorText, file.ErrorText) << c.why;
  }
}

TEST_F(SettingsTest, ABadLineStopsTheStartWithTheTwoLineReport) {
  WriteIni("[SYSTEM]\r\nAUTOSNAP=no\r\nUSEDOSDESC =yes\r\n");
  const std::optional<StartupFailure> failure = ReadSettings();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Report, "Err: " + ZeroConfigDos(dir / "zirk.ini") + "\nLine#3: USEDOSDESC =yes\n");
}

TEST_F(SettingsTest, TheReportNamesTheFullPathWithDotsResolved) {
  WriteHostFile(dir / "sub/zirk.ini", "[]\r\n");
  // OTHER is never created, so the .. behind it has to be resolved in the name itself and not on
  // the disk. SUB finds the host's sub in spite of its case.
  SetProgramPath(ZeroConfigDos(dir.Path()) + "\\OTHER\\..\\SUB\\.\\zirk");
  const std::optional<StartupFailure> failure = ReadSettings();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Report, "Err: " + ZeroConfigDos(dir / "sub/zirk.ini") + "\nLine#1: []\n");
}

TEST_F(SettingsTest, AnUnknownSectionStopsTheStart) {
  WriteIni("[NOSUCH]\r\n");
  const std::optional<StartupFailure> failure = ReadSettings();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Report, "Err: " + ZeroConfigDos(dir / "zirk.ini") + "\nLine#1: [NOSUCH]\n");
}

TEST(ColorPairTest, SplitsAtTheFirstComma) {
  struct Case {
    const char* value;
    int first, second;
  };
  // Both halves are read as forgivingly as FACTOR, so an empty half is 0, $1F is 31, and the 2,3
  // behind the first comma becomes 23.
  const Case cases[] = {{"7", 7, 0}, {"3,$1F", 3, 31}, {",5", 0, 5}, {"4,", 4, 0}, {"", 0, 0}, {"1,2,3", 1, 23}};
  for (const Case& c : cases) {
    ColorPair pair = ParseColorPair(c.value);
    EXPECT_EQ(pair.First, c.first) << c.value;
    EXPECT_EQ(pair.Second, c.second) << c.value;
  }
}

TEST(MessageMinus2Test, CaretsThenTheNameFlushRightIn45Characters) {
  auto carets = [](int pairs) {
    std::string text;
    for (int i = 0; i < pairs; ++i) text += "^ ";
    return text;
  };
  // The name leaves 45 - 10 = 35 characters, room for 17 pairs, and the odd one left over is a
  // blank. With no name, 22 pairs and a blank fill the 45; a name of 35 leaves 10, which 5 pairs
  // fill exactly.
  EXPECT_EQ(DefaultMessageMinus2("ANNA SYSOP"), carets(17) + " ANNA SYSOP") << "34 caret characters";
  EXPECT_EQ(DefaultMessageMinus2("ANNA SYSOP").size(), 45u);
  EXPECT_EQ(DefaultMessageMinus2(""), carets(22) + " ") << "no sysop: 44 caret characters and a blank";
  EXPECT_EQ(DefaultMessageMinus2(std::string(35, 'N')), "^ ^ ^ ^ ^ " + std::string(35, 'N'));
}

}  // namespace
