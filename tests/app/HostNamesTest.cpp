// Host file names in a listed area: names that no DOS path can name as
// themselves (an upload "a\..\..\VICTIM.TXT") are listed, marked and refused,
// and never reach a file outside the area; names that differ only in case
// are entries of their own, each reaching its own file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "bbs/DeleteEntry.h"
#include "bbs/MoveEntry.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "external/ChildRunner.h"
#include "external/ViewFile.h"
#include "fixtures/AppFixture.h"
#include "fixtures/BbsInstallation.h"
#include "platform/console/Keyboard.h"

namespace {

constexpr const char* Up = "C:\\FILES\\UP\\";
constexpr const char* Shallow = "C:\\SHALLOW\\";  // the move target: one level less deep
// From Up this names C:\FILES\VICTIM.TXT; from Shallow, C:\VICTIM.TXT.
constexpr const char* Climber = "a\\..\\..\\VICTIM.TXT";
constexpr const char* VictimText = "outside the area";
constexpr const char* Refused = "No DOS form, refused: ";

class HostNamesTest : public AppFixture {
 public:
  void SetUp() override {
    AppFixture::SetUp();
    unsetenv("COMSPEC");
    StartChildRunner();
    bbs.Sysop("ANNA SYSOP");
    bbs.User({.Name = "Anna Sysop", .Credit = 100});
    bbs.Conference("Main", 1)
        .Area("Uploads", Up, "UP.DAT")
        .Online({.Name = "demo.zip", .Size = 20, .Uploader = "ANNA SYSOP"})
        .Describe("demo.zip", "A demo");
    bbs.Conferences[0].Area("Shallow", Shallow, "SHALLOW.DAT");
    bbs.HostDir(Shallow);
    bbs.HostFile("C:\\FILES\\VICTIM.TXT", VictimText);
  }
  void TearDown() override {
    unsetenv("COMSPEC");
    StartChildRunner();
    AppFixture::TearDown();
  }
  // Writes the installation, puts the host files of the given names (each
  // holding its own name) into the upload area and starts there; placed,
  // when given, runs once the files are there.
  void StartWith(const std::vector<std::string>& hostNames, const std::function<void()>& placed = {}) {
    bbs.Write();
    bbs.InstallAsProgram();
    for (const std::string& name : hostNames) WriteHostFile(InUp(name), name);
    if (placed) placed();
    ASSERT_EQ(chdir(bbs.HostPath(Up).c_str()), 0);
    Start(false);
    ASSERT_NE(app->CurrentArea, nullptr);
    Settings.DeleteFileOnDisk = 1;
    Settings.DeleteRecord = 1;
    Settings.InternalViewExts = ".ANS.ASC.DIZ";
    for (ExternalViewer& viewer : Settings.ExternalViewers) viewer = ExternalViewer();
  }
  ListerApp& App() { return *app; }
  std::string InUp(const std::string& hostName) const { return bbs.HostPath(Up) + hostName; }
  std::string Victim() const { return bbs.HostPath("C:\\FILES\\") + "VICTIM.TXT"; }
  ListEntry* ByHostName(const std::string& hostName) const {
    return app->Entries.FirstThat([&](const ListEntry& e) { return e.HostName == hostName; });
  }
  // The key on the entry, through the main loop, then F10.
  void Press(const ListEntry& entry, BiosKey key) {
    app->SelectIndex(app->Entries.IndexOf(&entry));
    app->RequestRepaint();
    console.PushKey(key);
    console.PushExtended(Scan::F10);
    app->Run();
  }
  // Whether any frame presented from first on shows text.
  bool AnyFrameShows(const std::string& text, std::size_t first) const {
    const auto& frames = console.Frames();
    for (std::size_t i = first; i < frames.size(); ++i)
      for (int y = 1; y <= 25; ++y)
        if (frames[i].Row(y).find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> RecordNames(int area) const {
    std::vector<std::string> names;
    for (const auto& r : bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[static_cast<std::size_t>(area)]))
      names.push_back(r.FileName.Str());
    return names;
  }

  TempDir root;
  BbsInstallation bbs{root.Path()};
};

TEST_F(HostNamesTest, ANameThatClimbsOutIsListedMarkedAndEveryKeyRefusesIt) {
  StartWith({Climber});
  ListEntry* entry = ByHostName(Climber);
  ASSERT_NE(entry, nullptr) << "listed";
  EXPECT_TRUE(entry->Flags & NoDosForm);
  EXPECT_EQ(entry->Line.Str().substr(1, 22), "a\\..\\..\\vict  <NO DOS>");
  EXPECT_EQ(entry->Status, StatusNotOnline);

  const BiosKey keys[] = {ExtendedKey(Scan::F1), CharKey(Char::Tab),    ExtendedKey(Scan::F3), ExtendedKey(Scan::F5),
                          ExtendedKey(Scan::F7), ExtendedKey(Scan::F8), CharKey(Char::Enter)};
  for (const BiosKey key : keys) {
    SCOPED_TRACE(key);
    ShowNotice("");
    const std::size_t first = console.Frames().size();
    Press(*entry, key);
    EXPECT_TRUE(Shown(2, 1, Refused + std::string("a\\..\\..\\victim.txt"), -1, first));
    EXPECT_EQ(ReadHostFile(Victim()), VictimText);
    EXPECT_TRUE(HostFileExists(InUp(Climber)));
    entry = ByHostName(Climber);
    ASSERT_NE(entry, nullptr) << "still listed";
  }
  app.reset();
  EXPECT_EQ(RecordNames(0), std::vector<std::string>{"demo.zip"});
  const std::string descriptions = ReadHostFile(InUp("DESCRIPT.ION"));
  EXPECT_EQ(LowerCase(descriptions).find("victim"), std::string::npos) << descriptions;
}

// The mark is not what protects the file: a command run on such an entry
// without it (as one that forgot to look would) builds no path outside.
struct BypassCase {
  const char* Why;
  void (*Setup)(HostNamesTest& test);
  Outcome (*Run)(ListerCore& app);
};

class MarkIgnored : public HostNamesTest, public ::testing::WithParamInterface<BypassCase> {};

TEST_P(MarkIgnored, TheCommandStillReachesNothingOutside) {
  StartWith({Climber});
  ListEntry* entry = ByHostName(Climber);
  ASSERT_NE(entry, nullptr);
  entry->Flags &= static_cast<std::uint8_t>(~NoDosForm);
  app->SelectIndex(app->Entries.IndexOf(entry));
  GetParam().Setup(*this);
  const std::size_t first = console.Frames().size();
  GetParam().Run(*app);
  EXPECT_EQ(VideoRow(1).substr(1, 22), Refused);
  EXPECT_EQ(ReadHostFile(Victim()), VictimText);
  EXPECT_FALSE(HostFileExists(bbs.HostPath("C:\\") + "VICTIM.TXT")) << "nothing is moved or created outside";
  EXPECT_FALSE(HostFileExists(InUp("viewed.out"))) << "no viewer ran";
  EXPECT_FALSE(AnyFrameShows(VictimText, first)) << "nothing outside is shown";
  EXPECT_EQ(console.PendingEvents(), 0u);
  EXPECT_TRUE(HostFileExists(InUp(Climber)));
  app.reset();
  EXPECT_TRUE(RecordNames(1).empty()) << "no record reached the target";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MarkIgnored,
    ::testing::Values(BypassCase{"F8 with DELETEFILE=yes", [](HostNamesTest&) {}, DeleteEntry},
                      BypassCase{"F3 with the built-in viewer",
                                 [](HostNamesTest&) { Settings.InternalViewExts = ".TXT"; }, ViewFile},
                      BypassCase{"F3 with an external viewer",
                                 [](HostNamesTest& test) {
                                   Settings.ExternalViewers[0].Exts = ".TXT";
                                   Settings.ExternalViewers[0].Command =
                                       "sh -c 'cat \"$0\" > " + test.InUp("viewed.out") + "' ";
                                 },
                                 ViewFile},
                      BypassCase{"F6 to an area of another depth",
                                 [](HostNamesTest& test) {
                                   FileArea* target = test.App().Conferences.At(0)->Areas.At(1);
                                   ASSERT_NE(target, nullptr);
                                   ASSERT_EQ(target->Record.AreaPath.Str(), Shallow);
                                 },
                                 [](ListerCore& app) { return MoveEntry(app, *app.Conferences.At(0)->Areas.At(1)); }}),
    [](const ::testing::TestParamInfo<BypassCase>& param) {
      std::string name;
      for (const char c : std::string(param.param.Why))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      return name;
    });

TEST_F(HostNamesTest, ColonsWildcardsAndControlBytesAreListedAndRefused) {
  const std::vector<std::string> names = {"a:b.txt",        "star*.txt",   "what?.txt", "tab\t.txt",
                                          "esc\x1b[2J.txt", "del\x7f.txt", "cr\r.txt"};
  StartWith(names);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ListEntry* entry = ByHostName(name);
    ASSERT_NE(entry, nullptr) << "listed";
    EXPECT_TRUE(entry->Flags & NoDosForm);
    EXPECT_EQ(entry->Line.Str().substr(13, 10), "  <NO DOS>");
    ShowNotice("");
    const std::size_t first = console.Frames().size();
    Press(*entry, ExtendedKey(Scan::F8));
    EXPECT_TRUE(Shown(2, 1, Refused, -1, first));
    EXPECT_EQ(ReadHostFile(InUp(name)), name) << "not erased";
    EXPECT_NE(ByHostName(name), nullptr) << "still listed";
  }
  EXPECT_EQ(ByHostName("demo.zip")->Flags & NoDosForm, 0) << "an ordinary name is not marked";
}

// Three host files whose names differ only in case: three entries shown
// alike, the record merged with the first in byte order, and every command
// on one of them reaching exactly its own file.
class CaseVariantArea : public HostNamesTest {
 public:
  void SetUp() override {
    HostNamesTest::SetUp();
    bbs.Conferences[0]
        .Areas[0]
        .RecordOnly({.Name = "foo.zip", .Size = 5, .Uploader = "ANNA SYSOP"})
        .Describe("foo.zip", "The zip");
  }
  const std::vector<std::string> variants = {"FOO.ZIP", "Foo.Zip", "foo.zip"};
};

class CaseVariants : public CaseVariantArea, public ::testing::WithParamInterface<const char*> {};

TEST_P(CaseVariants, EachIsAnEntryAndF8ErasesOnlyItsOwnFile) {
  StartWith(variants);
  int shown = 0;
  app->Entries.ForEach([&](const ListEntry& e) { shown += e.Name.Str() == "foo.zip"; });
  EXPECT_EQ(shown, 3) << "each host file is an entry, shown in lower case";
  for (const std::string& variant : variants) {
    const ListEntry* entry = ByHostName(variant);
    ASSERT_NE(entry, nullptr) << variant;
    EXPECT_EQ((entry->Flags & InDatabase) != 0, variant == "FOO.ZIP")
        << variant << ": the record merges with the first";
    EXPECT_EQ(entry->Description.Str(), variant == "FOO.ZIP" ? "The zip" : "") << variant;
    EXPECT_EQ(entry->Flags & NoDosForm, 0) << variant;
  }

  // The built-in viewer shows the chosen file's own bytes.
  const std::string chosen = GetParam();
  Settings.InternalViewExts = ".ZIP";
  app->SelectIndex(app->Entries.IndexOf(ByHostName(chosen)));
  const std::size_t first = console.Frames().size();
  console.PushChar('x');
  ViewFile(*app);
  EXPECT_TRUE(AnyFrameShows(chosen.substr(0, chosen.size() - 1), first)) << "the file's last byte is never shown";
  for (const std::string& other : variants)
    if (other != chosen) {
      EXPECT_FALSE(AnyFrameShows(other.substr(0, other.size() - 1), first)) << other;
    }

  Press(*ByHostName(chosen), ExtendedKey(Scan::F8));
  for (const std::string& variant : variants) {
    SCOPED_TRACE(variant);
    EXPECT_EQ(HostFileExists(InUp(variant)), variant != chosen);
    if (variant != chosen) {
      EXPECT_EQ(ReadHostFile(InUp(variant)), variant);
      ASSERT_NE(ByHostName(variant), nullptr) << "still listed";
      EXPECT_EQ(ByHostName(variant)->Line.Str().substr(1, 22), "foo.zip" + std::string(14, ' ') + "7")
          << "its line is its own";
    }
  }
  EXPECT_EQ(ByHostName(chosen), nullptr) << "the erased file's entry left the listing";
  app.reset();
  // The record and DESCRIPT.ION line went with the file that owned them, and
  // only with it.
  const bool ownerErased = chosen == "FOO.ZIP";
  const std::vector<std::string> records =
      ownerErased ? std::vector<std::string>{"demo.zip"} : std::vector<std::string>{"demo.zip", "foo.zip"};
  EXPECT_EQ(RecordNames(0), records);
  const std::string descriptions = ReadHostFile(InUp("DESCRIPT.ION"));
  std::size_t lines = 0;
  for (std::size_t at = descriptions.find("foo.zip"); at != std::string::npos;
       at = descriptions.find("foo.zip", at + 1))
    ++lines;
  EXPECT_EQ(lines, ownerErased ? 0u : 1u) << descriptions;
  EXPECT_NE(descriptions.find("demo.zip A demo"), std::string::npos) << descriptions;
}

// The same through a tagged run, with another file: the run's own writes
// take out the record and the line of the name only with its owner, and
// the write back at the quit leaves them so.
TEST_P(CaseVariants, ATaggedF8RunTakesTheLineOnlyWithItsOwner) {
  StartWith(variants);
  const std::string chosen = GetParam();
  app->Tag(*ByHostName(chosen));
  app->Tag(*ByHostName("demo.zip"));
  console.PushExtended(Scan::F8);
  console.PushChar(Char::Escape);  // closes the run's summary
  console.PushExtended(Scan::F10);
  app->Run();
  const bool ownerErased = chosen == "FOO.ZIP";
  const auto lines = [&] {
    const std::string descriptions = ReadHostFile(InUp("DESCRIPT.ION"));
    std::size_t n = 0;
    for (std::size_t at = descriptions.find("foo.zip"); at != std::string::npos;
         at = descriptions.find("foo.zip", at + 1))
      ++n;
    return n;
  };
  for (const std::string& variant : variants) EXPECT_EQ(HostFileExists(InUp(variant)), variant != chosen) << variant;
  EXPECT_FALSE(HostFileExists(InUp("demo.zip")));
  EXPECT_EQ(lines(), ownerErased ? 0u : 1u) << "written by the run";
  app.reset();
  EXPECT_EQ(RecordNames(0), ownerErased ? std::vector<std::string>{} : std::vector<std::string>{"foo.zip"});
  EXPECT_EQ(lines(), ownerErased ? 0u : 1u) << "and so after the quit: no sibling takes the line over";
}

INSTANTIATE_TEST_SUITE_P(Erased, CaseVariants, ::testing::Values("FOO.ZIP", "Foo.Zip", "foo.zip"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name.erase(name.find('.'), 1);
                           return name;
                         });

// The name's record and DESCRIPT.ION line belong to its first variant: a
// later one is given neither, with a notice that names the first.
TEST_F(CaseVariantArea, ALaterVariantGetsNoSecondRecordOrLine) {
  StartWith(variants);
  const struct {
    BiosKey Key;
    const char* Notice;
  } keys[] = {{ExtendedKey(Scan::F1), "One line per name: describe FOO.ZIP"},
              {CharKey(Char::Tab), "One line per name: describe FOO.ZIP"},
              {ExtendedKey(Scan::F5), "Not added: foo.zip is listed as FOO.ZIP"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.Key);
    ShowNotice("");
    const std::size_t first = console.Frames().size();
    Press(*ByHostName("Foo.Zip"), k.Key);
    EXPECT_TRUE(Shown(2, 1, k.Notice, -1, first));
    EXPECT_EQ(ByHostName("Foo.Zip")->Flags & InDatabase, 0);
  }
  app.reset();
  EXPECT_EQ(RecordNames(0), (std::vector<std::string>{"demo.zip", "foo.zip"}));
  const std::string descriptions = ReadHostFile(InUp("DESCRIPT.ION"));
  EXPECT_NE(descriptions.find("foo.zip The zip"), std::string::npos) << descriptions;
  EXPECT_EQ(descriptions.find("foo.zip"), descriptions.rfind("foo.zip")) << descriptions;
}

// Three groups of entries shown under one name each, and who owns the
// name's DESCRIPT.ION line: the 8.3 spellings of foo.zip; three long names
// cut to one listed name, the first of them in byte order without a DOS
// form; two spellings without a DOS form at all. The owner is the first in
// byte order of those a DOS path can name, whatever order the listing is
// sorted in: the load gives it the line, F1, Tab and F5 on another variant
// name it, the write back writes its line, and F8 of the owner takes the
// line with it.
const std::string LongStem = "case variant " + std::string(66, 'x');  // a listed name of 79
const std::string LongNoDos = "CASE VARIANT " + std::string(66, 'X') + "*";
const std::string LongOwner = "CASE VARIANT " + std::string(66, 'X') + "a";
const std::string LongLater = LongStem + "b";
const std::string LongLine = "\"" + LongStem + "\" The long one";

struct SortCase {
  const char* Why;
  std::uint8_t Key;  // the sort key, 0 for the order of the load
};

void PrintTo(const SortCase& sort, std::ostream* os) { *os << sort.Why; }

class NameOwnerSorted : public CaseVariantArea, public ::testing::WithParamInterface<SortCase> {
 public:
  void SetUp() override {
    CaseVariantArea::SetUp();
    bbs.Conferences[0].Areas[0].DescriptIon.push_back(LongLine);
    bbs.Conferences[0].Areas[0].Describe("star*.txt", "Starry");
  }
  // Every host file, the first in byte order of each group the newest and
  // the largest, so that the time and size orders turn each group round.
  void Start() {
    const std::vector<std::string> hosts = {"FOO.ZIP", "Foo.Zip", "foo.zip",   LongNoDos,
                                            LongOwner, LongLater, "STAR*.TXT", "star*.txt"};
    StartWith({}, [&] {
      for (std::size_t i = 0; i < hosts.size(); ++i) {
        WriteHostFile(InUp(hosts[i]), std::string(100 - i, 'h'));
        const timespec times[2] = {{.tv_sec = 1700000000 - static_cast<long>(i) * 60, .tv_nsec = 0},
                                   {.tv_sec = 1700000000 - static_cast<long>(i) * 60, .tv_nsec = 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, InUp(hosts[i]).c_str(), times, 0), 0) << hosts[i];
      }
    });
  }
  // The host name of the owner of the name of the entry of hostName, or "".
  std::string OwnerOf(const std::string& hostName) const {
    const ListEntry* entry = ByHostName(hostName);
    if (!entry) return "(not listed)";
    const ListEntry* owner = NameOwner(app->Entries, *entry);
    return owner ? owner->HostName : "";
  }
  int DescriptionLines(const std::string& descriptions, const std::string& name) const {
    int lines = 0;
    for (std::size_t at = descriptions.find(name); at != std::string::npos; at = descriptions.find(name, at + 1))
      ++lines;
    return lines;
  }
};

TEST_P(NameOwnerSorted, TheFirstInByteOrderWithADosFormOwnsTheLine) {
  Start();
  if (GetParam().Key) Press(*app->CurrentEntry(), ExtendedKey(GetParam().Key));
  const struct {
    std::string Host, Owner, Description;
  } owners[] = {{"FOO.ZIP", "FOO.ZIP", "The zip"},
                {"Foo.Zip", "FOO.ZIP", ""},
                {"foo.zip", "FOO.ZIP", ""},
                {LongNoDos, LongOwner, ""},
                {LongOwner, LongOwner, "The long one"},
                {LongLater, LongOwner, ""},
                {"STAR*.TXT", "", ""},
                {"star*.txt", "", ""}};
  for (const auto& o : owners) {
    SCOPED_TRACE(o.Host);
    EXPECT_EQ(OwnerOf(o.Host), o.Owner);
    ASSERT_NE(ByHostName(o.Host), nullptr);
    EXPECT_EQ(ByHostName(o.Host)->Description.Str(), o.Description) << "the load gives the line to the owner";
  }

  const struct {
    std::string Host;
    BiosKey Key;
    std::string Notice;
  } refusals[] = {{"Foo.Zip", ExtendedKey(Scan::F1), "One line per name: describe FOO.ZIP"},
                  {"foo.zip", CharKey(Char::Tab), "One line per name: describe FOO.ZIP"},
                  {"Foo.Zip", ExtendedKey(Scan::F5), "Not added: foo.zip is listed as FOO.ZIP"},
                  {LongLater, ExtendedKey(Scan::F1), "One line per name: describe " + LongOwner.substr(0, 18)},
                  {LongLater, CharKey(Char::Tab), "One line per name: describe " + LongOwner.substr(0, 18)},
                  {LongNoDos, ExtendedKey(Scan::F1), Refused + LongStem.substr(0, 24)}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.Host + " " + r.Notice);
    ShowNotice("");
    const std::size_t first = console.Frames().size();
    Press(*ByHostName(r.Host), r.Key);
    EXPECT_TRUE(Shown(2, 1, r.Notice, -1, first)) << VideoRow(1);
  }

  // F8 of a later variant leaves the line to its owner; F8 of the owner
  // takes the line with it, and the next variant is given none.
  Press(*ByHostName("foo.zip"), ExtendedKey(Scan::F8));
  EXPECT_FALSE(HostFileExists(InUp("foo.zip")));
  EXPECT_EQ(OwnerOf("Foo.Zip"), "FOO.ZIP");
  Press(*ByHostName(LongOwner), ExtendedKey(Scan::F8));
  EXPECT_FALSE(HostFileExists(InUp(LongOwner)));
  EXPECT_EQ(OwnerOf(LongLater), LongLater);
  EXPECT_EQ(ByHostName(LongLater)->Description.Str(), "");

  app.reset();
  const std::string descriptions = ReadHostFile(InUp("DESCRIPT.ION"));
  EXPECT_EQ(DescriptionLines(descriptions, "foo.zip The zip"), 1) << descriptions;
  EXPECT_EQ(DescriptionLines(descriptions, "foo.zip"), 1) << descriptions;
  EXPECT_EQ(DescriptionLines(descriptions, LongStem), 0) << "the line went with its owner: " << descriptions;
  EXPECT_EQ(DescriptionLines(descriptions, "star*.txt Starry"), 1) << "a line no entry owns is carried";
  std::vector<std::string> records = RecordNames(0);
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::string>{"demo.zip", "foo.zip"})) << "the records of the files that stay";
}

// Without F8, the write back keeps every line where it was, whatever the order.
TEST_P(NameOwnerSorted, TheWriteBackKeepsTheOwnersLines) {
  Start();
  if (GetParam().Key) Press(*app->CurrentEntry(), ExtendedKey(GetParam().Key));
  app->DescriptionsDirty = 1;
  app.reset();
  const std::string descriptions = ReadHostFile(InUp("DESCRIPT.ION"));
  EXPECT_EQ(DescriptionLines(descriptions, "foo.zip The zip"), 1) << descriptions;
  EXPECT_EQ(DescriptionLines(descriptions, "foo.zip"), 1) << descriptions;
  EXPECT_EQ(DescriptionLines(descriptions, LongLine), 1) << descriptions;
  EXPECT_EQ(DescriptionLines(descriptions, LongStem), 1) << descriptions;
  EXPECT_EQ(DescriptionLines(descriptions, "star*.txt Starry"), 1) << descriptions;
}

INSTANTIATE_TEST_SUITE_P(Orders, NameOwnerSorted,
                         ::testing::Values(SortCase{"Load", 0}, SortCase{"Name", Scan::CtrlF3},
                                           SortCase{"Ext", Scan::CtrlF4}, SortCase{"Time", Scan::CtrlF5},
                                           SortCase{"Size", Scan::CtrlF6}, SortCase{"UnSort", Scan::CtrlF7}),
                         [](const ::testing::TestParamInfo<SortCase>& param) { return std::string(param.param.Why); });

// F3 on the parent directory in a tagged run: nothing is shown and no key is
// taken, so the next tagged file's viewer gets the key meant for it.
TEST_F(HostNamesTest, F3OnTheParentInATaggedRunTakesNoKey) {
  StartWith({"art.ans"});
  ListEntry* parent = app->Entries.FirstThat([](const ListEntry& e) { return e.Name.Str() == ".."; });
  ASSERT_NE(parent, nullptr);
  app->Tag(*parent);
  app->Tag(*ByHostName("art.ans"));
  app->SelectIndex(app->Entries.IndexOf(parent));
  app->RequestRepaint();
  const std::size_t first = console.Frames().size();
  console.PushExtended(Scan::F3);
  console.PushChar('x');  // for the picture of art.ans
  console.PushChar(27);   // closes the run's summary
  console.PushExtended(Scan::F10);
  app->Run();
  EXPECT_TRUE(AnyFrameShows("art.an", first)) << "the tagged file was shown";
  EXPECT_TRUE(Shown(5, 6, "Viewed 1 of 2.", -1, first));
  EXPECT_TRUE(Shown(5, 7, "..: no file", -1, first)) << "the parent is no file to view";
  EXPECT_EQ(console.PendingEvents(), 0u);
  EXPECT_EQ(app->TaggedCount(), 0);
}

}  // namespace
