// F5 on an installation built by the fixture: the new record, the
// maintenance command and IMPORT.DES.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "external/AddToBbs.h"
#include "external/ChildRunner.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/Descriptions.h"
#include "filelist/Listing.h"
#include "fixtures/AppFixture.h"
#include "fixtures/ArchiveMaker.h"
#include "fixtures/BbsInstallation.h"

namespace {

// Runs AddToBbs on an installation written to a temporary root and checks what it leaves behind:
// the entry's record and description, the maintenance script's log, IMPORT.DES, row 1 of the video
// buffer and the dirty counters. A test describes files and scripts through bbs, calls StartIn and
// then Add. StartIn writes the description to disk and constructs the application, so the
// description has to be complete by then. Settings, by contrast, are changed after StartIn.
class AddToBbsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    unsetenv("COMSPEC");
    StartChildRunner();
    // The clock stands still, so WhenAdded can be compared with a later CurrentPackedTime()
    // exactly. The value is static so that the address given to SetDosClock outlives SetUp;
    // AppFixture::TearDown takes the clock away again.
    static const DosDateTime frozen{2024, 6, 1, 9, 15, 0, 0};
    SetDosClock(&frozen);
    // A MAINTAIN line, even an empty one, enables the command.
    bbs.DefaultMaintainScript().Ini("[ADD]").Ini("MAINTAIN=");
  }
  void TearDown() override {
    // The environment belongs to the whole process: a COMSPEC set by one test would still be there
    // for the tests after it.
    unsetenv("COMSPEC");
    StartChildRunner();
    AppFixture::TearDown();
  }
  // The tree must be on disk before chdir can enter it, and chdir must come before Start, because
  // the application lists the directory it is started in. Start(false) queues no Escape: the
  // directory belongs to an area, so no picker opens that would need one.
  void StartIn(const std::string& dosDir) {
    bbs.Write();
    bbs.InstallAsProgram();
    std::filesystem::create_directories(bbs.HostPath(dosDir));
    ASSERT_EQ(chdir(bbs.HostPath(dosDir).c_str()), 0);
    Start(false);
  }
  ListEntry* Entry(const std::string& name) {
    return app->Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
  }
  // AddToBbs is given no file name; it works on the selected entry, so the selection is moved
  // first.
  void Add(const std::string& name) {
    ASSERT_NE(Entry(name), nullptr) << name;
    app->SelectIndex(app->Entries.IndexOf(Entry(name)));
    AddToBbs(*app);
  }
  // Tests compare this with an empty string to show that the script never ran, so a log that does
  // not exist has to read as empty.
  std::string Log() const { return ReadHostFile(bbs.HostPath("C:\\BBS\\MAINTAIN.LOG")); }
  std::string ImportDesPath() const { return bbs.HostPath(bbs.WorkDirDos()) + "IMPORT.DES"; }
  TestArea& NewArea() { return bbs.Conferences[0].Areas[0]; }

  // Declared before bbs because members are initialized in this order and bbs is built from
  // root.Path(); the directory is also removed last.
  TempDir root;
  BbsInstallation bbs = BbsInstallation::Default(root.Path());
};

TEST_F(AddToBbsTest, TheNewRecordAndTheMaintenanceRun) {
  StartIn("C:\\FILES\\NEW\\");
  ListEntry* entry = Entry("fresh.zip");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->Status, StatusNotOnline);
  // Read before Add, so that WhenUp is compared with the time the listing found and not with
  // something Add itself may have set.
  const PackedTime fileTime = entry->Time;
  Add("fresh.zip");

  EXPECT_TRUE(entry->Flags & InDatabase);
  EXPECT_EQ(entry->Status, StatusOnline);
  const AreaFileRecord& r = entry->Record;
  EXPECT_EQ(r.FileName.Str(), "fresh.zip");
  EXPECT_EQ(r.Path.Str(), "C:\\FILES\\NEW\\");
  EXPECT_EQ(r.Uploader.Str(), "ANNA SYSOP");
  EXPECT_EQ(r.WhenUp.Get(), fileTime);
  EXPECT_EQ(r.WhenAdded.Get(), CurrentPackedTime());
  EXPECT_EQ(r.FileSize.Get(), 1234);
  // Both divisions drop the remainder: 1234 / 1024 is 1 kilobyte, and 1 / 10 is 0 points.
  EXPECT_EQ(r.Points.Get(), 0) << "1 kilobyte at 10 per point";
  EXPECT_EQ(r.Downloads, 0);
  EXPECT_TRUE(r.Password.Empty());
  // The script's line travels through IMPORT.DES into the record, while the entry's own
  // description stays what DESCRIPT.ION says. The two texts differ on purpose, so a mix-up would
  // show.
  EXPECT_EQ(r.DescLines[0].Str(), "Added by maintenance: fresh.zip");
  EXPECT_TRUE(r.DescLines[1].Empty());
  EXPECT_EQ(entry->Description.Str(), "Just uploaded") << "a DESCRIPT.ION line is kept";

  EXPECT_EQ(Log(), root.Path() + "/FILES/NEW/fresh.zip " + root.Path() + "/BBS/WORK1/\n")
      << "the file's full path and the work directory, as host paths";
  EXPECT_FALSE(HostFileExists(ImportDesPath())) << "IMPORT.DES is deleted after reading";
  EXPECT_EQ(app->AreaDirty, 1);
  EXPECT_TRUE(app->RepaintPending());
  EXPECT_EQ(console.Suspends(), 1);
}

// 1000000 / 1024 gives 976 whole kilobytes, and 976 / 10 gives 97 points. The second file is added
// under the same start with the divisor set to 0, which must be caught before the division.
TEST_F(AddToBbsTest, PointsFromTheSize) {
  NewArea().DiskOnly({.Name = "big.zip", .Size = 1000000}).DiskOnly({.Name = "big2.zip", .Size = 1000000});
  StartIn("C:\\FILES\\NEW\\");
  Add("big.zip");
  EXPECT_EQ(Entry("big.zip")->Record.Points.Get(), 97) << "976 kilobytes at 10 per point";
  Settings.KilobytesPerPoint = 0;
  Add("big2.zip");
  EXPECT_EQ(Entry("big2.zip")->Record.Points.Get(), 0) << "no kilobytes per point: no points, no division";
}

TEST_F(AddToBbsTest, ImportDesGivesEightLinesOf45AndADerivedDescription) {
  // Ten lines are two more than a record holds, and the second is 60 characters long where a
  // record line takes 45, so both limits are exceeded by one script.
  std::vector<std::string> lines;
  for (int i = 1; i <= 10; ++i) lines.push_back("line " + std::to_string(i));
  lines[1] = std::string(60, 'x');
  std::string script = "#!/bin/sh\n";
  // $2 is the work directory, the script's second argument. The doubled backslashes leave \r\n for
  // the shell's printf to turn into CR LF, and >> collects the ten lines in one file.
  for (const std::string& line : lines) script += "printf '%s\\r\\n' '" + line + "' >> \"$2/IMPORT.DES\"\n";
  bbs.MaintainScript(script);
  NewArea().DiskOnly({.Name = "plain.zip", .Size = 10});
  StartIn("C:\\FILES\\NEW\\");
  Add("plain.zip");
  const AreaFileRecord& r = Entry("plain.zip")->Record;
  EXPECT_EQ(r.DescLines[0].Str(), "line 1");
  EXPECT_EQ(r.DescLines[1].Str(), std::string(45, 'x'));
  EXPECT_EQ(r.DescLines[7].Str(), "line 8");
  EXPECT_FALSE(HostFileExists(ImportDesPath()));
  EXPECT_EQ(Entry("plain.zip")->Description.Str(), DeriveDescription(r));
  // The description starts at offset 40 of the list line. Padding the expected text with 40 blanks
  // and cutting it at 40 covers short and long descriptions alike, and since the left side runs to
  // its end, the line must also be exactly 80 characters long.
  EXPECT_EQ(Entry("plain.zip")->Line.Str().substr(40), (DeriveDescription(r) + std::string(40, ' ')).substr(0, 40));
  EXPECT_EQ(app->DescriptionsDirty, 1);
}

// A failing maintenance command leaves no trace but row 1: the record is
// entered as before, and an IMPORT.DES of an earlier run is not taken for
// this file's description.
TEST_F(AddToBbsTest, AFailingCommandIsNamedOnRow1AndAStaleImportDesIsNotImported) {
  // row1 is compared as a prefix from column 2 on, so it may stop anywhere in the message.
  struct Case {
    const char* why;
    std::string script;
    bool executable;
    std::string row1;  // empty: row 1 names no command
  };
  const Case cases[] = {
      {"a status other than 0", "#!/bin/sh\nexit 3\n", true, "MAINTAIN.BAT ended with status 3"},
      {"a batch file the shell may not run", "#!/bin/sh\n:\n", false, "MAINTAIN.BAT could not be started (not exe"},
      {"a command that writes nothing and succeeds", "#!/bin/sh\n:\n", true, ""},
  };
  // bbs keeps the files of earlier rounds, so each round adds its own: plain1.zip, plain2.zip,
  // plain3.zip.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string name = "plain" + std::to_string(++n) + ".zip";
    bbs.MaintainScript(c.script).ImportDes({"stale line from an earlier run"});
    NewArea().DiskOnly({.Name = name, .Size = 10});
    StartIn("C:\\FILES\\NEW\\");
    const std::string script = bbs.HostPath(bbs.BbsHomeDos()) + "MAINTAIN.BAT";
    // Set after StartIn, because the script is on disk only then. Mode 0644 has no execute bit,
    // which makes the second case fail at starting the command rather than in it.
    ASSERT_EQ(::chmod(script.c_str(), c.executable ? 0755 : 0644), 0);
    Add(name);
    ListEntry* entry = Entry(name);
    EXPECT_TRUE(entry->Flags & InDatabase) << "the record is entered all the same";
    EXPECT_TRUE(entry->Record.DescLines[0].Empty()) << entry->Record.DescLines[0].Str();
    EXPECT_FALSE(HostFileExists(ImportDesPath()));
    if (c.row1.empty()) EXPECT_EQ(VideoRow(1).find("MAINTAIN"), std::string::npos) << VideoRow(1);
    else EXPECT_EQ(VideoRow(1).substr(1, c.row1.size()), c.row1);
    // Start assigns a newly constructed application to app, and the old one would still be alive
    // during that construction. Resetting here keeps two from existing at once.
    app.reset();
  }
}

// With the command switched off, the text that the first test keeps only in the entry's
// description goes into the record as well.
TEST_F(AddToBbsTest, WithoutAddTheDescriptIonLineIsTheRecordsFirst) {
  StartIn("C:\\FILES\\NEW\\");
  Settings.AddEnabled = 0;
  Add("fresh.zip");
  EXPECT_EQ(Entry("fresh.zip")->Record.DescLines[0].Str(), "Just uploaded");
  EXPECT_EQ(Log(), "") << "nothing was run";
  EXPECT_EQ(console.Suspends(), 0);
  EXPECT_EQ(app->AreaDirty, 1) << "the record still reaches the database";
}

TEST_F(AddToBbsTest, NothingHappensToARecordADirectoryOrOutsideAnArea) {
  StartIn("C:\\FILES\\NEW\\");
  // A copy, not a reference: the comparison after Add would otherwise compare the record with
  // itself.
  const AreaFileRecord before = Entry("demo.zip")->Record;
  Add("demo.zip");
  EXPECT_EQ(std::memcmp(&Entry("demo.zip")->Record, &before, sizeof before), 0);
  Add("EXTRA");
  EXPECT_FALSE(Entry("EXTRA")->Flags & InDatabase);
  // Comes last, since without a current area no entry can be added. The list itself stays, so
  // fresh.zip is still found and selected.
  app->CurrentArea = nullptr;
  Add("fresh.zip");
  EXPECT_FALSE(Entry("fresh.zip")->Flags & InDatabase);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(app->AreaDirty, 0);
}

TEST_F(AddToBbsTest, ALongNameOrAnIncompleteListingIsRefusedOnRow1) {
  NewArea().DiskOnly({.Name = "long-file-name.zip", .Size = 10});
  StartIn("C:\\FILES\\NEW\\");
  Add("long-file-name.zip");
  EXPECT_FALSE(Entry("long-file-name.zip")->Flags & InDatabase);
  EXPECT_EQ(VideoRow(1).substr(1, 20), "Not a DOS 8.3 name: ");
  // Set only after the long name was tried, so that each refusal has one possible cause: fresh.zip
  // is a valid 8.3 name and is refused for the listing alone.
  app->ListingIncomplete = IncompleteDatabase;
  Add("fresh.zip");
  EXPECT_FALSE(Entry("fresh.zip")->Flags & InDatabase);
  EXPECT_EQ(VideoRow(1).substr(1, 33), "Listing incomplete: nothing added");
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(app->AreaDirty, 0);
}

TEST_F(AddToBbsTest, AFileNameWithShellCharactersIsOneWord) {
  // Unquoted, the apostrophe would open a string, $(t) would run a command and & would split the
  // line. The part before the dot has 7 characters, so the name still passes the 8.3 check.
  const std::string name = "a'$(t)&.zip";
  NewArea().DiskOnly({.Name = name, .Size = 10});
  StartIn("C:\\FILES\\NEW\\");
  Add(name);
  EXPECT_EQ(Log(), root.Path() + "/FILES/NEW/" + name + " " + root.Path() + "/BBS/WORK1/\n");
  EXPECT_EQ(Entry(name)->Record.DescLines[0].Str(), "Added by maintenance: " + name);
}

TEST_F(AddToBbsTest, WithComspecTheBatchFileGetsDosPaths) {
  const std::string recorder = bbs.HostPath("C:\\BBS\\REC.SH");
  StartIn("C:\\FILES\\NEW\\");
  // printf repeats its format for each argument, so ARGS.TXT gets one line per argument, and a
  // path split in two would show as an extra line. The recorder stands in for the command
  // interpreter and never runs the batch file.
  WriteHostFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/ARGS.TXT\"\n");
  chmod(recorder.c_str(), 0755);
  setenv("COMSPEC", "C:\\BBS\\REC.SH", 1);
  Add("fresh.zip");
  EXPECT_EQ(ReadHostFile(bbs.HostPath("C:\\BBS\\ARGS.TXT")),
            "/C\nC:\\BBS\\MAINTAIN.BAT\nC:\\FILES\\NEW\\fresh.zip\nC:\\BBS\\WORK1\\\n");
}

// A zip as an uploader packs it: the program and its FILE_ID.DIZ.
std::string UploadWithDiz(const std::string& diz) {
  return MakeArchive(ArchiveKind::Zip, {{.Name = "TOOL.EXE", .Bytes = "MZ"}, {.Name = "FILE_ID.DIZ", .Bytes = diz}});
}

TEST_F(AddToBbsTest, WithoutImportDesLinesTheArchivesFileIdDizDescribesTheFile) {
  struct Case {
    const char* why;
    // In the second case the redirection alone creates an IMPORT.DES of 0 bytes, which must count
    // the same as none.
    std::string script;
    std::string row1;
  };
  const Case cases[] = {
      {"a command that writes no IMPORT.DES", "#!/bin/sh\n:\n", "Description from FILE_ID.DIZ of tool"},
      {"an IMPORT.DES without lines", "#!/bin/sh\n: > \"$2/IMPORT.DES\"\n", "Description from FILE_ID.DIZ of tool"},
      {"a failing command keeps its notice", "#!/bin/sh\nexit 3\n", "MAINTAIN.BAT ended with status 3"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string name = "tool" + std::to_string(++n) + ".zip";
    bbs.MaintainScript(c.script);
    // The CR LF ends each line and is not stored, while the two leading blanks of the second line
    // are kept.
    NewArea().DiskOnly({.Name = name, .Contents = UploadWithDiz("COOL TOOL 1.0\r\n  does things\r\n")});
    StartIn("C:\\FILES\\NEW\\");
    Settings.AutoSnap = 1;
    Add(name);
    const ListEntry* entry = Entry(name);
    EXPECT_EQ(entry->Record.DescLines[0].Str(), "COOL TOOL 1.0");
    EXPECT_EQ(entry->Record.DescLines[1].Str(), "  does things");
    EXPECT_TRUE(entry->Record.DescLines[2].Empty());
    EXPECT_EQ(entry->Description.Str(), DeriveDescription(entry->Record)) << "AUTOSNAP derives from the lines";
    EXPECT_FALSE(entry->Description.Empty());
    EXPECT_EQ(VideoRow(1).substr(1, c.row1.size()), c.row1);
    app.reset();
  }
}

// The default script supplies one line and the archive another. The empty second line of the
// record shows that the two sources are not joined.
TEST_F(AddToBbsTest, ImportDesLinesComeBeforeTheArchivesOwn) {
  NewArea().DiskOnly({.Name = "tool.zip", .Contents = UploadWithDiz("from the archive")});
  StartIn("C:\\FILES\\NEW\\");
  Add("tool.zip");
  const AreaFileRecord& r = Entry("tool.zip")->Record;
  EXPECT_EQ(r.DescLines[0].Str(), "Added by maintenance: tool.zip");
  EXPECT_TRUE(r.DescLines[1].Empty());
}

TEST_F(AddToBbsTest, AnArchiveThatGivesNoDescriptionLeavesTheLinesEmpty) {
  struct Case {
    const char* why;
    std::string contents;
    std::string row1;  // empty: nothing said
  };
  // A zip entry starts with a header of 30 bytes before its name, so 20 bytes do not hold even the
  // first one. The expected text says cut3.zip because n is 3 in the third round; moving the case
  // means changing that number.
  const Case cases[] = {
      {"no archive", "plain bytes", ""},
      {"an archive without FILE_ID.DIZ", MakeArchive(ArchiveKind::Zip, {{.Name = "A.TXT", .Bytes = "a"}}), ""},
      {"a damaged archive", UploadWithDiz("x").substr(0, 20), "cut3.zip damaged: "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string name = "cut" + std::to_string(++n) + ".zip";
    bbs.MaintainScript("#!/bin/sh\n:\n");
    NewArea().DiskOnly({.Name = name, .Contents = c.contents});
    StartIn("C:\\FILES\\NEW\\");
    Add(name);
    EXPECT_TRUE(Entry(name)->Flags & InDatabase);
    for (const auto& line : Entry(name)->Record.DescLines) EXPECT_TRUE(line.Empty());
    // A notice about this file would contain its name, so its absence from row 1 is enough,
    // whatever else stands there.
    if (c.row1.empty()) EXPECT_EQ(VideoRow(1).find(name), std::string::npos) << VideoRow(1);
    else EXPECT_EQ(VideoRow(1).substr(1, c.row1.size()), c.row1);
    app.reset();
  }
}

TEST_F(AddToBbsTest, WithoutAddTheArchiveDescribesOnlyAFileWithoutADescriptIonLine) {
  NewArea()
      .DiskOnly({.Name = "tool.zip", .Contents = UploadWithDiz("from the archive")})
      .Describe("fresh.zip", "Just uploaded");
  bbs.Conferences[0]
      .Areas[0]
      .DiskOnly({.Name = "told.zip", .Contents = UploadWithDiz("not this")})
      .Describe("told.zip", "Told");
  StartIn("C:\\FILES\\NEW\\");
  Settings.AddEnabled = 0;
  Add("tool.zip");
  // This file has both sources. Its DESCRIPT.ION line wins, and the empty second record line shows
  // that nothing of the archive follows it.
  Add("told.zip");
  EXPECT_EQ(Entry("tool.zip")->Record.DescLines[0].Str(), "from the archive");
  EXPECT_EQ(Entry("told.zip")->Record.DescLines[0].Str(), "Told");
  EXPECT_TRUE(Entry("told.zip")->Record.DescLines[1].Empty());
  EXPECT_EQ(Log(), "") << "nothing was run";
  // The archive's description reaches the list line and DESCRIPT.ION at
  // once, as the next start would give it.
  EXPECT_EQ(Entry("tool.zip")->Description.Str(), "from the archive");
  EXPECT_NE(Entry("tool.zip")->Line.Str().find("from the archive"), std::string::npos) << Entry("tool.zip")->Line.Str();
  // The new description is only in memory until the listing is flushed, so the file is read after
  // this call.
  ASSERT_TRUE(FlushListing(*app));
  const std::string lines = ReadHostFile(bbs.HostPath("C:\\FILES\\NEW\\DESCRIPT.ION"));
  EXPECT_NE(lines.find("tool.zip from the archive\r\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("told.zip Told\r\n"), std::string::npos) << lines;
}

TEST_F(AddToBbsTest, ADatabaseThatCannotBeWrittenTakesNoNewRecord) {
  StartIn("C:\\FILES\\NEW\\");
  ASSERT_EQ(::chmod(bbs.AreaDbHostPath(NewArea()).c_str(), 0444), 0);
  // The application started while the file was still writable, so the check is made again for it
  // to notice the new mode.
  CheckDatabaseWritable(*app);
  Add("fresh.zip");
  EXPECT_FALSE(Entry("fresh.zip")->Flags & InDatabase);
  EXPECT_EQ(VideoRow(1).substr(1, 37), "Database not writable: read-only file");
  EXPECT_EQ(Log(), "") << "the maintenance command does not run";
  EXPECT_EQ(app->AreaDirty, 0);
}

}  // namespace
