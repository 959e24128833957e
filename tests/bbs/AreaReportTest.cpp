// The area report and the index beneath it, on a small board with one
// planted problem of each kind: every problem is named in its area, a clean
// board reports nothing, and a database another process holds is named "in
// use" while the report goes on.
#include "bbs/AreaReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "bbs/AreaIndex.h"
#include "filelist/ListingFixture.h"
#include "fixtures/HeldFile.h"
#include "platform/dos/DosTypes.h"
#include "platform/dos/Process.h"

namespace {

// Adds the bytes behind what the file already holds, with no newline translation. The temporary
// stream closes at the end of the statement, so the bytes are written out before the caller renews
// an index. Callers run it after Start, once there is a database to damage or extend.
void AppendBytes(const std::string& hostPath, const std::string& bytes) {
  std::ofstream(hostPath, std::ios::binary | std::ios::app) << bytes;
}

// Three areas in two conferences, every record with its file.
class BoardFixture : public ListingFixture {
 protected:
  // Members are initialised in the order of their declaration, so games must come first: its
  // initialiser creates the conference that uploads then finds with front(). The three references
  // are used after more areas and conferences have been added, so the fixture's containers must
  // not move their elements.
  BoardFixture()
      : games(bbs.Conference("Main", 1).Area("Games", "C:\\FILES\\GAMES\\", "GAMES.DAT")),
        uploads(bbs.Conferences.front().Area("Uploads", "C:\\FILES\\UP\\", "UP.DAT")),
        docs(bbs.Conference("Other", 2).Area("Docs", "C:\\FILES\\DOCS\\", "DOCS.DAT")) {
    games.Online({.Name = "doom.zip", .Size = 2345});
    uploads.Online({.Name = "new.zip", .Size = 100});
    docs.Online({.Name = "readme.txt", .Size = 10});
  }
  AreaReport Report() { return BuildAreaReport(index, core->Conferences); }
  // Joining the lines with line breaks lets one search cover a heading and the finding right
  // beneath it, as the "Main | Games" expectation does.
  static std::string Text(const AreaReport& report) {
    std::string text;
    for (const std::string& line : report.Lines) text += line + "\n";
    return text;
  }

  TestArea& games;
  TestArea& uploads;
  TestArea& docs;
  AreaIndex index;
};

// Plant changes the board's description before Start; AfterWrite runs after it, for damage to a
// file already written.
struct PlantedProblem {
  const char* Name;
  std::function<void(BbsInstallation&, TestArea& games, TestArea& docs)> Plant;
  // What the report says; empty: nothing to report.
  const char* Finding;
  // An empty std::function tests false, so a row without this step can leave it out and the test
  // skips the call.
  std::function<void(BbsInstallation&, TestArea& games)> AfterWrite = {};
};

class PlantedProblemTest : public BoardFixture, public ::testing::WithParamInterface<PlantedProblem> {};

// The count must be exactly one, so a problem that is also counted under a second kind fails here.
// A name in two areas, for instance, counts once, not once for each area.
TEST_P(PlantedProblemTest, IsNamedOnceInItsPlace) {
  const PlantedProblem& problem = GetParam();
  problem.Plant(bbs, games, docs);
  Start();
  if (problem.AfterWrite) problem.AfterWrite(bbs, games);
  const AreaReport report = Report();
  const std::string text = Text(report);
  // An empty text would be found at position 0 of any report, so a row that expects nothing needs
  // a check of its own.
  if (*problem.Finding == 0) {
    EXPECT_EQ(report.Findings, 0) << text;
    EXPECT_NE(text.find("No findings in"), std::string::npos) << text;
    return;
  }
  EXPECT_EQ(report.Findings, 1) << text;
  EXPECT_NE(text.find(problem.Finding), std::string::npos) << text;
}

// The lambda at the end turns Name into a part of the gtest name, so it must be unique and consist
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Board, PlantedProblemTest,
    ::testing::Values(
        PlantedProblem{"Clean", [](auto&, auto&, auto&) {}, ""},
        PlantedProblem{"OfflineRecordWithoutFile",
                       [](auto&, TestArea& g, auto&) { g.RecordOnly({.Name = "tape.zip", .Offline = 1}); }, ""},
        PlantedProblem{"RecordWithoutFile", [](auto&, TestArea& g, auto&) { g.RecordOnly({.Name = "gone.zip"}); },
                       "Main | Games (C:\\FILES\\GAMES\\)\n  record without its file: gone.zip"},
        PlantedProblem{"FileWithoutRecord", [](auto&, TestArea& g, auto&) { g.DiskOnly({.Name = "stray.zip"}); },
                       "  file without a record: stray.zip"},
        PlantedProblem{"SizeDiffers",
                       [](auto&, TestArea& g, auto&) {
                         // Online gives the record and the file the same 100 bytes; changing the
                         // record afterwards makes the two disagree.
                         g.Online({.Name = "big.zip", .Size = 100});
                         g.LastRecord().FileSize = 2345678;
                       },
                       "size differs: big.zip (record 2,345,678 bytes, file 100 bytes)"},
        PlantedProblem{
            "RecordInAnotherDirectory",
            [](auto&, TestArea& g, auto&) { g.RecordOnly({.Name = "far.zip", .RecordPath = "C:\\FILES\\ELSE\\"}); },
            "record in another directory: far.zip (C:\\FILES\\ELSE\\)"},
        PlantedProblem{"NameInTwoAreas", [](auto&, auto&, TestArea& d) { d.Online({.Name = "DOOM.ZIP", .Size = 7}); },
                       "Names in more than one area\n  doom.zip in Main | Games, Other | Docs"},
        PlantedProblem{"RecordNameNoDosName",
                       [](auto&, TestArea& g, auto&) {
                         g.RecordOnly({.Name = "x"});
                         // The name holds a backslash and the escape byte 0x1B. The expected text
                         // shows that byte as "?" and the J as a small letter, so the control byte
                         // must not reach the report.
                         g.LastRecord().FileName = "..\\\x1b[2J";
                       },
                       "record name is no DOS name: ..\\?[2j"},
        PlantedProblem{"AreaDirMissing",
                       [](BbsInstallation& b, auto&, auto&) { b.Conference("Empty", 3).WriteAreaDir = false; },
                       "Area files\n  AreaDir.3: missing"},
        PlantedProblem{"AreaDirShort",
                       [](BbsInstallation& b, auto&, auto&) {
                         // The board's own AreaDir.4 is switched off so that the raw file below
                         // stands in its place. Its 100 bytes are less than one record, so the
                         // whole file counts as remainder.
                         b.Conference("Short", 4).WriteAreaDir = false;
                         b.HostFile("C:\\BBS\\AREAS\\AreaDir.4", std::string(100, 'x'));
                       },
                       "AreaDir.4: 100 bytes after the last whole record"},
        PlantedProblem{"DatabaseMissing", [](auto&, TestArea& g, auto&) { g.WriteDatabase = false; },
                       "database GAMES.DAT: database missing"},
        PlantedProblem{"DatabaseDamaged", [](auto&, auto&, auto&) {},
                       "database GAMES.DAT: damaged: 3 bytes after the last whole record",
                       [](BbsInstallation& b, TestArea& g) { AppendBytes(b.AreaDbHostPath(g), "xyz"); }},
        PlantedProblem{"DatabaseNameNoFileName",
                       [](BbsInstallation& b, auto&, auto&) {
                         // The area shares the directory of Games, where doom.zip lies. The count
                         // must still be one, so an area whose database is not read may not report
                         // the files there as lacking a record.
                         b.Conferences.front().Area("Sneaky", "C:\\FILES\\GAMES\\", "..\\CONFIG.BBS");
                       },
                       "database ..\\CONFIG.BBS: no file name, not read"}),
    [](const auto& planted) { return std::string(planted.param.Name); });

TEST_F(BoardFixture, AHeldDatabaseIsNamedInUseAndTheReportGoesOn) {
  // Docs comes after Games in the tree, so this finding appears only if the report got past the
  // held database.
  docs.RecordOnly({.Name = "gone.txt"});
  Start();
  HeldFile node("C:\\BBS\\AREAS\\GAMES.DAT", AccessReadWrite | ShareDenyAll, -1);
  ASSERT_EQ(node.OpenResult(), 0);
  const auto started = std::chrono::steady_clock::now();
  const std::string text = Text(Report());
  // Bounded, not the listing's wait of several seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_NE(text.find("database GAMES.DAT: in use"), std::string::npos) << text;
  EXPECT_NE(text.find("record without its file: gone.txt"), std::string::npos) << text;
}

TEST_F(BoardFixture, TheIndexRereadsOnlyTheDatabaseThatChanged) {
  Start();
  index.Renew(core->Conferences);
  // DatabasesRead tells of the last Renew and is no running total: 3 for the first reading, 0 when
  // nothing changed, 1 after the database of docs has grown.
  EXPECT_EQ(index.DatabasesRead(), 3);
  EXPECT_EQ(index.Lookup("DOOM.ZIP").size(), 1U);
  index.Renew(core->Conferences);
  EXPECT_EQ(index.DatabasesRead(), 0);

  char bytes[AreaFileRecordSize];
  // A whole record is appended, so the database has no partial record at its end. The string below
  // takes its length from the buffer, because a zero byte in the record would end a plain C string
  // early.
  RecordToBytes(MakeAreaRecord({.Name = "doom.zip", .Size = 9}, docs.Path), bytes);
  AppendBytes(bbs.AreaDbHostPath(docs), std::string(bytes, sizeof bytes));
  index.Renew(core->Conferences);
  EXPECT_EQ(index.DatabasesRead(), 1);
  const std::vector<IndexHit> hits = index.Lookup("Doom.Zip");
  ASSERT_EQ(hits.size(), 2U);
  EXPECT_EQ(hits[0].Area->AreaName(), "Games");
  EXPECT_EQ(hits[1].Area->AreaName(), "Docs");
  EXPECT_EQ(hits[1].Record->Size, 9);
  // Matches count records, not distinct names: D*.ZIP meets doom.zip in Games and again in Docs.
  EXPECT_EQ(index.Matching("D*.ZIP").size(), 2U);
  EXPECT_EQ(index.Matching("*.txt").size(), 1U);
}

// Every part of the index as a text, area by area in the index's order, so
// that two indexes compare whole.
std::string Contents(const AreaIndex& index) {
  std::string text;
  for (const IndexedArea& area : index.Areas()) {
    text += std::string(area.ConfName()) + " | " + std::string(area.AreaName()) + " [" + area.DatabasePath + "] " +
            area.Problem + "\n";
    // NameAt and the position in the list are part of the text, so the same names stored in other
    // places compare unequal. If NameKeys is shorter than Records, at() throws and the test fails
    // instead of reading past the end.
    for (std::size_t i = 0; i < area.Records.size(); ++i) {
      const IndexedRecord& record = area.Records[i];
      text += "  " + std::string(area.NameOf(record)) + " " + std::to_string(record.NameAt) + " " +
              std::to_string(record.Flags) + " " + std::to_string(record.Size) + " " + std::to_string(record.Time) +
              " " + std::to_string(area.NameKeys.at(i)) + "\n";
    }
    for (const auto& [place, path] : area.OtherPaths) text += "  at " + std::to_string(place) + ": " + path + "\n";
  }
  return text;
}

// A board of a dozen areas in three conferences, one problem of each kind
// among them, read by one reader and by several: the same index and the
// same report, area for area in the tree's order.
TEST_F(BoardFixture, SeveralReadersGiveWhatOneGives) {
  TestArea* damaged = nullptr;
  std::vector<TestConference*> third;
  // The numbers run from 3 to 5, as the fixture has taken 1 and 2.
  for (int c = 0; c < 3; ++c) third.push_back(&bbs.Conference("Third " + std::to_string(c), 3 + c));
  for (int a = 0; a < 12; ++a) {
    const std::string number = std::to_string(a);
    // a % 3 deals the areas out in turn, so the tree holds 0, 3, 6, 9, then 1, 4, 7, 10, then 2,
    // 5, 8, 11, which is not the order they are made in.
    TestArea& area = third[a % 3]->Area("Area " + number, "C:\\FILES\\A" + number + "\\", "A" + number + ".DAT");
    for (int i = 0; i < 40 + a * 7; ++i)
      area.Online({.Name = "f" + number + "x" + std::to_string(i) + ".zip", .Size = i});
    area.Online({.Name = "doom.zip", .Size = a});
    if (a == 2) area.RecordOnly({.Name = "tape.zip", .Offline = 1});
    if (a == 3) area.RecordOnly({.Name = "far.zip", .RecordPath = "C:\\FILES\\ELSE\\"});
    if (a == 4) area.WriteDatabase = false;
    if (a == 5) area.RecordOnly({.Name = "x"}).LastRecord().FileName = "..\\\x1b[2J";
    // Only noted here: the stray bytes can be appended once Start has put the database on disk.
    if (a == 7) damaged = &area;
  }
  Start();
  AppendBytes(bbs.AreaDbHostPath(*damaged), "xyz");

  AreaIndex one(1);
  one.Renew(core->Conferences);
  AreaIndex several(4);
  several.Renew(core->Conferences);
  const std::string expected = Contents(one);
  // Two indexes that both missed the problems would compare equal, so the single reader's result
  // is checked by itself first.
  ASSERT_NE(expected.find("database missing"), std::string::npos) << expected;
  ASSERT_NE(expected.find("damaged: 3 bytes"), std::string::npos) << expected;
  EXPECT_EQ(Contents(several), expected);
  EXPECT_EQ(several.DatabasesRead(), one.DatabasesRead());
  EXPECT_EQ(Text(BuildAreaReport(several, core->Conferences)), Text(BuildAreaReport(one, core->Conferences)));
  const std::vector<IndexHit> hits = several.Lookup("DOOM.ZIP");
  // That is 1 + 12 - 1. Area 7 counts although its database is damaged: the whole records ahead of
  // the three stray bytes are kept.
  ASSERT_EQ(hits.size(), 12U) << "one in Games, one in each area but the one without its database";
  // This compares addresses, which follow the tree only while the index keeps its areas in one
  // array. Strictly less also rules out two hits from the same area.
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_LT(hits[i - 1].Area, hits[i].Area) << "in the tree's order";
}

// While a reader waits for a database a node holds, the others go on: two
// held databases are waited for side by side. The pause stands in for the
// wait and ends as soon as a second reader waits too.
struct SideBySide {
  // SetDosDelay gets a bare function without an object, so the state is static; lock guards
  // waiting and met.
  static inline std::mutex lock;
  static inline std::condition_variable arrived;
  static inline int waiting = 0;
  static inline bool met = false;
  // The first reader finds met false and waits, which releases the lock; the second raises waiting
  // to 2, sets met and wakes the first. If readers took turns, waiting would never pass 1, the
  // wait would run out after two seconds and met would stay false. Once set, met lets later pauses
  // return at once.
  static void Pause(int) {
    std::unique_lock<std::mutex> held(lock);
    ++waiting;
    if (waiting >= 2) met = true;
    arrived.notify_all();
    arrived.wait_for(held, std::chrono::seconds(2), [] { return met; });
    --waiting;
  }
};

TEST_F(BoardFixture, HeldDatabasesAreWaitedForSideBySide) {
  TestArea& more = bbs.Conferences.back().Area("More", "C:\\FILES\\MORE\\", "MORE.DAT");
  more.Online({.Name = "more.zip", .Size = 5});
  Start();
  HeldFile gamesNode("C:\\BBS\\AREAS\\GAMES.DAT", AccessReadWrite | ShareDenyAll, -1);
  HeldFile uploadsNode("C:\\BBS\\AREAS\\UP.DAT", AccessReadWrite | ShareDenyAll, -1);
  ASSERT_EQ(gamesNode.OpenResult(), 0);
  ASSERT_EQ(uploadsNode.OpenResult(), 0);
  {
    const std::lock_guard<std::mutex> held(SideBySide::lock);
    SideBySide::waiting = 0;
    SideBySide::met = false;  // a repeated run checks anew
  }
  // The delay outlasts this test unless removed, so it is taken out as soon as Renew returns, with
  // no assertion in between that could leave early.
  SetDosDelay(&SideBySide::Pause);
  AreaIndex several(4);
  several.Renew(core->Conferences);
  SetDosDelay(nullptr);
  EXPECT_TRUE(SideBySide::met);
  const std::string text = Contents(several);
  EXPECT_NE(text.find("Games [C:\\BBS\\AREAS\\GAMES.DAT] in use"), std::string::npos) << text;
  EXPECT_NE(text.find("Uploads [C:\\BBS\\AREAS\\UP.DAT] in use"), std::string::npos) << text;
  EXPECT_EQ(several.Lookup("readme.txt").size(), 1U);
  EXPECT_EQ(several.Lookup("more.zip").size(), 1U);
}

// Names are held in small letters and looked up whatever their case: the
// letters next to the capitals, bytes of 0x80 and above and names of every
// length up to the field's are kept as they are.
TEST_F(BoardFixture, NamesAreFoundWhateverTheirCaseAndOnlyThey) {
  // "@" and "[" are the neighbours of A and Z. Adding 0x20 to them as to a capital would give "`"
  // and "{", which must stay different names. The literal with 0x8E is split because B and C would
  // otherwise be read as more hex digits.
  const std::vector<std::string> names = {"@AZ[.`{",
                                          "\x8e"
                                          "BC.ZIP",
                                          "Q", "ABCDEFGHIJKLMNO", "ABCDEFGH.ZI"};
  for (const std::string& name : names) games.RecordOnly({.Name = "x"}).LastRecord().FileName = name.c_str();
  Start();
  index.Renew(core->Conferences);
  struct Case {
    const char* Wanted;
    std::size_t Hits;
  };
  // The misses are near ones: 0xAE is 0x8E plus 0x20, "abcdefghijklmnp" differs in its fifteenth
  // letter only, "abcdefghijklmnop" is one letter longer than the stored name and "abcdefgh.z" one
  // shorter. "Q " does find Q, so a trailing blank does not count.
  for (const Case& c : {Case{"@az[.`{", 1}, Case{"@AZ[.`{", 1}, Case{"`az{.`{", 0}, Case{"@az[.@[", 0},
                        Case{"\x8e"
                             "bc.zip",
                             1},
                        Case{"\xae"
                             "bc.zip",
                             0},
                        Case{"q", 1}, Case{"Q ", 1}, Case{"abcdefghijklmno", 1}, Case{"abcdefghijklmnp", 0},
                        Case{"abcdefgh.zi", 1}, Case{"abcdefgh.z", 0}, Case{"abcdefghijklmnop", 0}, Case{"", 0}})
    EXPECT_EQ(index.Lookup(c.Wanted).size(), c.Hits) << c.Wanted;
}

}  // namespace
