// The conference tree from Conf.f and the AreaDir.<n> files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Conferences.h"
#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "fixtures/BbsInstallation.h"
#include "fixtures/StartedCore.h"
#include "fixtures/TempDir.h"
#include "platform/console/ScriptedConsole.h"
#include "platform/dos/Dos.h"

namespace {

// Tests describe an installation in bbs, have it written to disk and compare the loaded tree with
// the description. Members are destroyed in reverse order, so cwd_ goes before the temporary
// directory it was given.
class ConferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cwd_.Entered());
    SetConsole(&console);
  }
  // The console is a member and dies with the fixture, so the pointer to it is cleared first. The
  // drive table is reset so that the next test does not inherit it.
  void TearDown() override {
    SetConsole(nullptr);
    ResetDriveTable();
  }
  // Builds the installation and reads settings and the tree as start-up does.
  std::unique_ptr<ListerCore> Load() {
    // The files must be on disk before StartedCore reads them. Tests that patch bytes do not use
    // Load: they take the same steps themselves, with the patch between Write and
    // InstallAsProgram.
    bbs.Write();
    bbs.InstallAsProgram();
    return std::make_unique<StartedCore>();
  }
  static std::vector<std::string> ConferenceNames(const ListerCore& core) {
    std::vector<std::string> names;
    core.Conferences.ForEach([&](const Conference& c) { names.push_back(c.Record.ConfName.Str()); });
    return names;
  }
  static std::vector<std::string> AreaNames(const Conference& conference) {
    std::vector<std::string> names;
    conference.Areas.ForEach([&](const FileArea& a) { names.push_back(a.Record.AreaName.Str()); });
    return names;
  }
  // Raw bytes of one FileAreaRecord with the given fields.
  static std::string AreaRecordBytes(const std::string& name, std::uint8_t pathLength, const std::string& path) {
    std::string bytes(FileAreaRecordSize, '\0');
    // A string is stored as a length byte followed by its text. Nothing is checked here: the name
    // must end before offset 252, where the database name begins.
    bytes[0] = static_cast<char>(name.size());
    std::memcpy(bytes.data() + 1, name.data(), name.size());
    // The length is passed apart from the text so that a test can claim more than there is. The
    // text itself may fill offsets 269 to 348, 80 characters.
    bytes[268] = static_cast<char>(pathLength);
    std::memcpy(bytes.data() + 269, path.data(), path.size());
    // The remaining bytes hold the low byte of their own offset, so a shifted copy would show.
    for (int i = 349; i < FileAreaRecordSize; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
    return bytes;
  }

  TempDir root;
  BbsInstallation bbs{root.Path()};
  ScriptedConsole console;

 private:
  WorkingDirectory cwd_{root.Path()};
};

TEST_F(ConferencesTest, ConferencesAndAreasKeepTheirFileOrder) {
  bbs.Conference("Fifth", 5).Area("E1", "C:\\E1\\", "E1.DAT");
  bbs.Conference("First", 1).Area("A2", "C:\\A2\\", "A2.DAT");
  // back() is still "First" here. A2 stands before A1, and conference 5 before 1, so sorting by
  // name or number would fail the test.
  bbs.Conferences.back().Area("A1", "C:\\A1\\", "A1.DAT");
  bbs.Conference("Second", 2).Area("B1", "C:\\B1\\", "B1.DAT");
  auto core = Load();
  EXPECT_EQ(ConferenceNames(*core), (std::vector<std::string>{"Fifth", "First", "Second"}));
  // At() takes the place in Conf.f, not the conference number: place 0 is conference 5.
  EXPECT_EQ(AreaNames(*core->Conferences.At(0)), (std::vector<std::string>{"E1"})) << "AreaDir.5";
  EXPECT_EQ(AreaNames(*core->Conferences.At(1)), (std::vector<std::string>{"A2", "A1"})) << "AreaDir.1";
  EXPECT_EQ(AreaNames(*core->Conferences.At(2)), (std::vector<std::string>{"B1"})) << "AreaDir.2";
  EXPECT_EQ(core->Conferences.At(1)->Areas.At(0)->Record.AreaDbName.Str(), "A2.DAT");
  EXPECT_EQ(core->Conferences.At(0)->LastAreaIndex, 0);
}

TEST_F(ConferencesTest, TheDefaultInstallationHasAConferenceWithoutAreas) {
  bbs = BbsInstallation::Default(root.Path());
  auto core = Load();
  ASSERT_EQ(core->Conferences.Count(), 3);
  EXPECT_EQ(core->Conferences.At(0)->Areas.Count(), 2);
  // A missing area file leaves the conference in the tree with an empty list; it is not dropped.
  EXPECT_EQ(core->Conferences.At(2)->Areas.Count(), 0) << "its AreaDir.5 is missing";
  EXPECT_EQ(core->Conferences.At(0)->Areas.At(0)->Record.AreaPath.Str(), "C:\\FILES\\NEW\\");
}

TEST_F(ConferencesTest, StoredPathsAreHeldUpperCaseWithABackslash) {
  bbs.Conference("Main", 1).Area("Lower", "c:\\files\\new", "NEW.DAT");
  auto core = Load();
  EXPECT_EQ(core->Conferences.At(0)->Areas.At(0)->Record.AreaPath.Str(), "C:\\FILES\\NEW\\");
}

TEST_F(ConferencesTest, EmptyOrMissingConfFGivesNoConferences) {
  auto empty = Load();
  EXPECT_EQ(empty->Conferences.Count(), 0);
  // The first core is gone before the second starts, so the two never exist together.
  empty.reset();
  bbs.Conference("Never read", 1);
  // Both steps are needed: NoConfF keeps the next Write from making the file, and remove deletes
  // the one left by the first Load.
  bbs.NoConfF();
  std::remove(bbs.ConfFHostPath().c_str());
  auto missing = Load();
  EXPECT_EQ(missing->Conferences.Count(), 0);
}

TEST_F(ConferencesTest, ATrailingPartialRecordIsNoRecord) {
  bbs.Conference("One", 1).Area("Area", "C:\\AREA\\", "AREA.DAT");
  bbs.Conference("Two", 2);
  bbs.Write();
  // Forty bytes cannot be a conference record, whose number alone sits at offset 88. They must add
  // no conference and cost none of those before them.
  WriteHostFile(bbs.ConfFHostPath(), ReadHostFile(bbs.ConfFHostPath()) + std::string(40, 'x'));
  WriteHostFile(bbs.AreaDirHostPath(1), ReadHostFile(bbs.AreaDirHostPath(1)) + std::string(598, 'y'));
  bbs.InstallAsProgram();
  StartedCore core;
  EXPECT_EQ(ConferenceNames(core), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(AreaNames(*core.Conferences.At(0)), (std::vector<std::string>{"Area"}));
}

TEST_F(ConferencesTest, LengthBytesAboveTheCapacityAreCutToTheField) {
  bbs.Conference("One", 1);
  bbs.Write();
  std::string confF = ReadHostFile(bbs.ConfFHostPath());
  confF[0] = static_cast<char>(0xFF);  // ConfName says 255 characters in 87
  WriteHostFile(bbs.ConfFHostPath(), confF);
  // The length byte claims 200 characters where the field has 80. Taken at its word, the path
  // would run 120 bytes on into the data behind it.
  WriteHostFile(bbs.AreaDirHostPath(1), AreaRecordBytes("Wide", 200, std::string(80, 'p')));
  bbs.InstallAsProgram();
  StartedCore core;
  ASSERT_EQ(core.Conferences.Count(), 1);
  EXPECT_EQ(core.Conferences.At(0)->Record.ConfName.Size(), 87u);
  ASSERT_EQ(core.Conferences.At(0)->Areas.Count(), 1);
  const FileAreaRecord& area = core.Conferences.At(0)->Areas.At(0)->Record;
  EXPECT_EQ(area.AreaPath.Str(), std::string(80, 'P')) << "cut to 80: no room for the backslash";
  // Rest starts at offset 349, so its first byte is 349 - 256 = 93.
  EXPECT_EQ(area.Rest[0], static_cast<std::uint8_t>(349 & 0xFF)) << "unread bytes are carried";
}

TEST_F(ConferencesTest, FieldsComeFromTheirOffsetsInHandWrittenRecords) {
  bbs.Write();
  // The filler is 0x5A and not zero, so a field read from a wrong offset shows up as "Z"
  // characters instead of looking empty.
  std::string confF(ConferenceRecordSize, '\x5A');
  confF[0] = 4;
  std::memcpy(confF.data() + 1, "Main", 4);
  // 200 is above 127: read as a signed byte it would turn negative and lead to the wrong area
  // file.
  confF[88] = static_cast<char>(200);  // ConfNumber: AreaDir.200
  WriteHostFile(bbs.ConfFHostPath(), confF);
  std::string area = AreaRecordBytes("Uploads", 9, "c:\\up\\new");
  // The database name has its length at 252 and its text from 253, between the area name and the
  // path.
  area[252] = 6;
  std::memcpy(area.data() + 253, "UP.DAT", 6);
  WriteHostFile(bbs.AreaDirHostPath(200), area);
  bbs.InstallAsProgram();
  StartedCore core;
  ASSERT_EQ(core.Conferences.Count(), 1);
  const Conference& conference = *core.Conferences.At(0);
  EXPECT_EQ(conference.Record.ConfName.Str(), "Main");
  EXPECT_EQ(conference.Record.ConfNumber, 200);
  ASSERT_EQ(conference.Areas.Count(), 1);
  const FileAreaRecord& record = conference.Areas.At(0)->Record;
  EXPECT_EQ(record.AreaName.Str(), "Uploads");
  EXPECT_EQ(record.AreaDbName.Str(), "UP.DAT");
  EXPECT_EQ(record.AreaPath.Str(), "C:\\UP\\NEW\\");
}

TEST_F(ConferencesTest, LoadAreasReadsTheConferencesOwnFileAgain) {
  bbs.Conference("One", 7).Area("Seven", "C:\\S\\", "S.DAT");
  auto core = Load();
  Conference& conference = *core->Conferences.At(0);
  // This is a place beyond the conference's single area, set to show that LoadAreas puts it back
  // to 0.
  conference.LastAreaIndex = 4;
  LoadAreas(conference);
  EXPECT_EQ(AreaNames(conference), (std::vector<std::string>{"Seven"})) << "replaced, not appended";
  EXPECT_EQ(conference.LastAreaIndex, 0);
}

TEST(NormalizeAreaPathTest, Cases) {
  struct Case {
    std::string path;
    std::string expected;
    const char* why;
  };
  // The cases pin the steps: cut to 80, drop trailing blanks, then add a backslash if none is
  // there and room is left. 79 letters become 80 characters with it; 85 are cut to 80 and get
  // none, so the result still fits the field.
  const Case cases[] = {
      {"c:\\files\\new", "C:\\FILES\\NEW\\", "upper case, backslash added"},
      {"C:\\FILES\\NEW\\", "C:\\FILES\\NEW\\", "already normal"},
      {"C:\\FILES\\NEW   ", "C:\\FILES\\NEW\\", "trailing blanks go before the backslash"},
      {"C:\\FILES\\NEW\\  ", "C:\\FILES\\NEW\\", "blanks behind a backslash"},
      {"", "\\", "empty: the root of the current drive"},
      {"   ", "\\", "blanks only"},
      {std::string(80, 'a'), std::string(80, 'A'), "80 characters: no room for the backslash"},
      {std::string(79, 'a'), std::string(79, 'A') + "\\", "79 characters: room for one"},
      {std::string(85, 'b'), std::string(80, 'B'), "cut to 80 first"},
      {"C:\\\x84RGER", "C:\\\x84RGER\\", "letters beyond ASCII are kept"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeAreaPath(c.path), c.expected) << c.why;
}

}  // namespace
