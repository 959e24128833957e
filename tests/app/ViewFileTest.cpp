// The view command: which viewer an extension chooses, the built-in viewer's
// picture and its blocks, the menu, external viewers with the file name
// quoted, and entries that are directories or gone from the disk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include <cstdio>
#include <string>
#include <vector>

#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "external/ChildRunner.h"
#include "external/ViewFile.h"
#include "fixtures/AppFixture.h"
#include "fixtures/ArchiveMaker.h"
#include "platform/console/Keyboard.h"
#include "platform/dos/BoundedChild.h"
#include "platform/dos/Dos.h"

namespace {

const std::string E = "\x1b";

// An external viewer command that writes the file it was given, as the shell
// received it, into a marker file of the working directory.
std::string MarkerCommand(const std::string& marker) { return "sh -c 'echo \"$0\" > " + marker + "' "; }

std::string TrimNewline(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

class ViewFileTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    unsetenv("COMSPEC");
    StartChildRunner();
  }
  void TearDown() override {
    unsetenv("COMSPEC");
    StartChildRunner();
    AppFixture::TearDown();
  }
  // Starts with the given files, then the default viewer settings and no
  // external viewers.
  void StartWith(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, bytes] : files) WriteHostFile(dir / name, bytes);
    Start();
    Settings.InternalViewExts = ".ANS.ASC.DIZ";
    for (ExternalViewer& viewer : Settings.ExternalViewers) viewer = ExternalViewer();
  }
  // Makes the named entry the current one, as the per-entry loop does (the
  // listing spells file names in lower case).
  void Select(const std::string& name) {
    int index = -1;
    for (int i = 0; i < app->Entries.Count(); ++i)
      if (LowerCase(app->Entries.At(i)->Name.View()) == LowerCase(name)) index = i;
    ASSERT_GE(index, 0) << name;
    app->SelectIndex(index);
    app->RepaintNow();
    ASSERT_EQ(LowerCase(app->CurrentEntry()->Name.View()), LowerCase(name));
  }
  void View(const std::string& name) {
    Select(name);
    firstFrame_ = console.Frames().size();
    ViewFile(*app);
  }
  // The newest (or oldest) frame presented by the view whose row y holds
  // text from column x on.
  const ScreenFrame* FrameWith(int x, int y, const std::string& text, bool newest = true) const {
    const auto& frames = console.Frames();
    const ScreenFrame* found = nullptr;
    for (std::size_t i = firstFrame_; i < frames.size(); ++i) {
      if (frames[i].Row(y).substr(static_cast<std::size_t>(x - 1), text.size()) != text) continue;
      found = &frames[i];
      if (!newest) break;
    }
    return found;
  }
  std::size_t firstFrame_ = 0;
  bool MenuWasShown() const { return FrameWith(21, 13, " INTERNAL") != nullptr; }
  // The main screen is back: the key bar and the panel labels.
  void ExpectLayoutBack() {
    EXPECT_TRUE(app->RepaintPending());
    EXPECT_EQ(VideoRow(10).substr(1, 4), "Desc");
    EXPECT_EQ(Video().AttrAt(2, 10), Settings.KeyLabelColor);
    EXPECT_EQ(VideoRow(2).substr(32, 2), "1:");
  }
  void SetViewer(int slot, const std::string& exts, const std::string& command) {
    Settings.ExternalViewers[slot - 1].Exts = exts;
    Settings.ExternalViewers[slot - 1].Command = command;
  }
};

// Which viewer the extension of a file chooses.
struct DispatchCase {
  const char* why;
  std::string file;
  std::string internalExts;
  std::vector<std::string> slotExts;  // slot 1..n; every slot gets a marker command
  int expected;                       // 0 built-in, -1 menu, n external slot n
};

TEST_F(ViewFileTest, TheExtensionChoosesTheViewer) {
  const DispatchCase cases[] = {
      {"an ANSI file goes to the built-in viewer", "art.ans", ".ANS.ASC.DIZ", {}, 0},
      {"the extension is upper-cased first", "Info.Diz", ".ANS.ASC.DIZ", {}, 0},
      {"a part of an extension of the list matches", "x.an", ".ANS.ASC.DIZ", {}, 0},
      {"a lone letter matches too", "x.a", ".ANS.ASC.DIZ", {}, 0},
      {"no extension always asks", "readme", ".ANS.ASC.DIZ", {".TXT"}, -1},
      {"a lower-case built-in list matches nothing", "art.ans", ".ans.diz", {}, -1},
      {"an unknown extension asks", "x.zip", ".ANS.ASC.DIZ", {".GIF", ".TXT"}, -1},
      {"the first slot that holds the extension", "pic.gif", ".ANS", {".TXT", ".GIF.JPG", ".GIF"}, 2},
      {"the built-in list comes before the slots", "x.diz", ".ANS.ASC.DIZ", {".DIZ"}, 0},
      {"a slot matches a part of an extension", "x.t", ".ANS", {".TXT"}, 1},
      {"long extensions are looked up by their first three letters", "x.ansi", ".ANS", {".ANSI"}, 0},
      {"the extension follows the last dot", "archive.tar.gz", ".ANS", {".TAR", ".GZ"}, 2},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    StartWith({{c.file, "hello!"}});
    Settings.InternalViewExts = c.internalExts;
    for (std::size_t s = 0; s < c.slotExts.size(); ++s)
      SetViewer(static_cast<int>(s + 1), c.slotExts[s], MarkerCommand("slot" + std::to_string(s + 1) + ".out"));
    if (c.expected == 0) console.PushChar('x');
    if (c.expected == -1) console.PushChar(27);
    View(c.file);
    EXPECT_EQ(console.PendingEvents(), 0u);
    EXPECT_EQ(MenuWasShown(), c.expected == -1);
    for (std::size_t s = 1; s <= c.slotExts.size(); ++s)
      EXPECT_EQ(HostFileExists(dir / ("slot" + std::to_string(s) + ".out")), c.expected == static_cast<int>(s))
          << "slot " << s;
    if (c.expected == 0) {
      EXPECT_NE(FrameWith(1, 1, "hello"), nullptr);
    }
    for (std::size_t s = 1; s <= c.slotExts.size(); ++s)
      std::remove((dir / ("slot" + std::to_string(s) + ".out")).c_str());
    std::remove((dir / c.file).c_str());
  }
}

TEST_F(ViewFileTest, TheBuiltInViewerShowsTheRenderedArtUntilAKey) {
  StartWith({{"art.ans", E + "[2J" + E + "[1;33;44mHELLO" + E + "[0m\r\n" + E + "[5;10Hthere\x1a"}});
  console.PushChar('x');
  View("art.ans");
  const ScreenFrame& shown = console.Last();
  EXPECT_EQ(shown.Row(1).substr(0, 6), "HELLO ");
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(shown.AttrAt(x, 1), 0x1E);
  EXPECT_EQ(shown.AttrAt(6, 1), 0x07);
  EXPECT_EQ(shown.Row(5).substr(9, 5), "there");
  EXPECT_EQ(shown.Row(6), std::string(80, ' '));
  // The end-of-file mark is the last byte: it is not drawn.
  EXPECT_EQ(shown.CharAt(15, 5), ' ');
  EXPECT_EQ(shown.CursorX, 15);
  EXPECT_EQ(shown.CursorY, 5);
  EXPECT_EQ(console.PendingEvents(), 0u);
  ExpectLayoutBack();
}

TEST_F(ViewFileTest, TheLastByteIsNeverShown) {
  struct Case {
    const char* why;
    std::string bytes;
    std::string row1;
  } cases[] = {
      {"one byte shows nothing", "A", std::string(80, ' ')},
      {"an empty file shows nothing", "", std::string(80, ' ')},
      {"three bytes show two", "ABC", "AB" + std::string(78, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    StartWith({{"x.asc", c.bytes}});
    console.PushChar('x');
    View("x.asc");
    EXPECT_EQ(console.Last().Row(1), c.row1);
    EXPECT_EQ(console.PendingEvents(), 0u);
  }
}

TEST_F(ViewFileTest, AFileOfTwoBlocksShowsAllButItsLastByteAndIgnoresOtherKeys) {
  // 2048 bytes: 1024, then 1023; 2047 characters fill 25 rows and leave 47 on
  // a 26th. A key other than Esc is read and dropped while drawing. The
  // picture is one row taller than the screen: it shows its first screen,
  // and Down its last row.
  StartWith({{"big.ans", std::string(2048, 'b')}});
  console.PushChar('q');
  console.PushExtended(Scan::Down);
  console.PushChar('x');
  View("big.ans");
  const auto& frames = console.Frames();
  ASSERT_GE(frames.size(), 3u);
  const ScreenFrame& first = frames[frames.size() - 2];
  EXPECT_EQ(first.Row(1), std::string(80, 'b'));
  EXPECT_EQ(first.Row(25), std::string(80, 'b'));
  const ScreenFrame& down = console.Last();
  EXPECT_EQ(down.Row(24), std::string(80, 'b'));
  EXPECT_EQ(down.Row(25), std::string(47, 'b') + std::string(33, ' '));
  EXPECT_EQ(console.PendingEvents(), 0u);
}

TEST_F(ViewFileTest, EscapeStopsAtTheNextBlockAndThePictureWaitsForAKey) {
  StartWith({{"big.ans", std::string(3000, 'a')}});
  console.PushChar(27);
  console.PushExtended(Scan::F3);  // an extended key is taken whole
  View("big.ans");
  const ScreenFrame& shown = console.Last();
  // 1024 characters: 12 full rows and 64 cells of row 13.
  EXPECT_EQ(shown.Row(12), std::string(80, 'a'));
  EXPECT_EQ(shown.Row(13), std::string(64, 'a') + std::string(16, ' '));
  EXPECT_EQ(shown.Row(14), std::string(80, ' '));
  EXPECT_EQ(console.PendingEvents(), 0u);
  EXPECT_FALSE(KeyPressed());
}

// A SAUCE record of 128 bytes, as art tools append it after a Ctrl-Z.
std::string Sauce(const std::string& title, const std::string& author, const std::string& group,
                  const std::string& date, bool ice) {
  std::string r = "SAUCE00";
  auto field = [&](const std::string& text, std::size_t size) { r += (text + std::string(size, ' ')).substr(0, size); };
  field(title, 35);
  field(author, 20);
  field(group, 20);
  field(date, 8);
  r += std::string(4, '\0');  // file size
  r += '\x01';                // character art
  r += '\x01';                // ANSi
  r += std::string(8, '\0');  // width, height, two more
  r += '\0';                  // no comment lines
  r += ice ? '\x01' : '\0';   // flags: iCE colours
  r += std::string(22, '\0');
  return r;
}

// Sixty rows of art, each starting with its number.
std::string SixtyRows() {
  std::string art;
  for (int r = 1; r <= 60; ++r) art += "row " + std::to_string(r) + "\r\n";
  return art;
}

TEST_F(ViewFileTest, ATallPictureShowsItsFirstScreenAndTheCursorKeysMoveThroughIt) {
  StartWith({{"tall.ans", SixtyRows() + "\x1a"}});
  struct Step {
    BiosKey key;
    const char* row1;  // what row 1 shows once the key is taken
    const char* why;
  };
  const Step steps[] = {
      {ExtendedKey(Scan::End), "row 37", "End shows the last screen: row 60 on row 24, a blank row below"},
      {ExtendedKey(Scan::PgUp), "row 12", "PgUp goes back a screen"},
      {ExtendedKey(Scan::Up), "row 11", "Up one row"},
      {ExtendedKey(Scan::Home), "row 1 ", "Home is the first screen"},
      {ExtendedKey(Scan::Up), "row 1 ", "Up stops at the first row"},
      {ExtendedKey(Scan::PgDn), "row 26", "PgDn a screen on"},
      {ExtendedKey(Scan::Down), "row 27", "Down one row"},
      {ExtendedKey(Scan::PgDn), "row 37", "PgDn stops at the last screen"},
  };
  for (const Step& step : steps) console.PushKey(step.key);
  console.PushChar('q');
  View("tall.ans");
  // Row 1 of each frame the viewer presented, repeats left out (a key that
  // changes nothing presents the same frame).
  std::vector<std::string> shown;
  const auto& frames = console.Frames();
  for (std::size_t i = firstFrame_; i < frames.size(); ++i) {
    std::string row1 = frames[i].Row(1).substr(0, 6);
    if (shown.empty() || shown.back() != row1) shown.push_back(row1);
  }
  std::vector<std::string> expected = {"row 1 "};
  for (const Step& step : steps)
    if (expected.back() != step.row1) expected.push_back(step.row1);
  EXPECT_EQ(shown, expected) << "the first screen comes first, then each key's screen";
  EXPECT_EQ(console.Last().Row(24).substr(0, 6), "row 60");
  EXPECT_EQ(console.PendingEvents(), 0u);
}

TEST_F(ViewFileTest, AShortPictureLeavesOnAnyKeyAndIgnoresWhatFollowsCtrlZ) {
  StartWith({{"short.ans", "ART\x1a" + Sauce("Title", "Me", "Us", "20261223", false) + "\n"}});
  console.PushExtended(Scan::Down);
  View("short.ans");
  EXPECT_EQ(console.Last().Row(1).substr(0, 4), "ART ");
  EXPECT_EQ(console.Last().Row(2), std::string(80, ' '));
  EXPECT_EQ(console.PendingEvents(), 0u) << "Down leaves a picture that fits the screen";
  ExpectLayoutBack();
}

TEST_F(ViewFileTest, TabShowsTheSauceRecordUntilTheNextKey) {
  StartWith({{"art.ans", "ART\x1a" + Sauce("Blue Moon", "Artist", "Group", "20261223", false)}});
  console.PushChar(9);
  console.PushChar('x');
  console.PushChar('y');
  View("art.ans");
  ASSERT_NE(FrameWith(21, 10, "Title : Blue Moon"), nullptr);
  EXPECT_NE(FrameWith(21, 11, "Author: Artist"), nullptr);
  EXPECT_NE(FrameWith(21, 12, "Group : Group"), nullptr);
  EXPECT_NE(FrameWith(21, 13, "Date  : 2026-12-23"), nullptr);
  EXPECT_EQ(console.PendingEvents(), 0u) << "the key after Tab closes the window, the next one leaves";
  EXPECT_EQ(console.Last().Row(10).substr(20, 5), "     ") << "the window is gone again";
}

TEST_F(ViewFileTest, AnExternalViewerThatFailsIsNamedOnRow1) {
  StartWith({{"notes.txt", "text"}});
  SetViewer(1, ".TXT", "false % ");
  View("notes.txt");
  EXPECT_EQ(VideoRow(1).substr(1, 25), "false ended with status 1");
  ExpectLayoutBack();
}

TEST_F(ViewFileTest, AnIceFlaggedPictureShowsBrightBackgrounds) {
  StartWith({{"ice.ans", E + "[5;41mICE\x1a" + Sauce("Ice", "Me", "Us", "20261223", true)},
             {"plain.ans", E + "[5;41mBLINK\x1a" + Sauce("Plain", "Me", "Us", "20261223", false)}});
  for (const char* name : {"ice.ans", "plain.ans"}) {
    const bool ice = std::string(name) == "ice.ans";
    console.PushChar('q');
    View(name);
    const ScreenFrame* picture = FrameWith(1, 1, ice ? "ICE" : "BLINK");
    ASSERT_NE(picture, nullptr) << name;
    EXPECT_EQ(picture->AttrAt(1, 1), 0xC7) << "bit 7 and a red background, as drawn";
    EXPECT_EQ(picture->BrightBackgrounds, ice) << name << ": bit 7 is a bright background only with iCE colours";
    EXPECT_FALSE(Video().BrightBackgrounds) << "blink is back after the viewer";
  }
}

// Art files made for each way the art scene's renderers differ from the DOS
// console driver: the first screen after drawing shows them as drawn.
TEST_F(ViewFileTest, ArtIsDrawnByTheRulesItWasDrawnBy) {
  // Thirty glyph rows that use FF (0Ch) as a glyph, each after the row's
  // colour code and inside the row, made without SAUCE.
  std::string ffRows;
  for (int r = 1; r <= 30; ++r) ffRows += E + "[0m\x0c\xdb" + std::to_string(r) + "\x0c\r\n";
  // A row with BEL, BS, DC4 and FF glyphs, in art with a SAUCE record.
  const std::string controls =
      std::string("A\x07\x08\x14\x0c") + "B\r\n\x1a" + Sauce("Ctl", "Me", "Us", "20261225", false);
  struct Case {
    const char* why;
    std::string bytes;
    std::vector<std::string> rows;  // rows 1.. from column 1
    std::uint8_t attribute11;       // the attribute of the first cell
    bool bright;                    // bit 7 shown as a bright background
  } cases[] = {
      {"FF glyphs in rows",
       ffRows + "\x1a",
       {std::string("\x0c\xdb") + "1\x0c", std::string("\x0c\xdb") + "2\x0c"},
       0x07,
       false},
      {"control bytes of character art are glyphs",
       controls,
       {"A\x07\x08\x14\x0c"
        "B",
        ""},
       0x07,
       false},
      {"bare LF line ends start each row at column 1", "one\ntwo\nthree\n\x1a", {"one", "two", "three"}, 0x07, false},
      {"bright colours 90-97 and 100-107", "\x1b[91;104mX\x1b[0m\r\n\x1a", {"X"}, 0x9C, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    StartWith({{"art.ans", c.bytes}});
    console.PushChar('q');
    View("art.ans");
    const ScreenFrame* picture = FrameWith(1, 1, c.rows[0]);
    ASSERT_NE(picture, nullptr);
    for (std::size_t y = 0; y < c.rows.size(); ++y)
      EXPECT_EQ(picture->Row(static_cast<int>(y) + 1), c.rows[y] + std::string(80 - c.rows[y].size(), ' '))
          << "row " << y + 1;
    EXPECT_EQ(picture->AttrAt(1, 1), c.attribute11);
    EXPECT_EQ(picture->BrightBackgrounds, c.bright);
    EXPECT_FALSE(Video().BrightBackgrounds) << "blink is back after the viewer";
    EXPECT_EQ(console.PendingEvents(), 0u);
  }
}

// A display file of pages, each begun with FF at the start of a row, as a
// BBS sends it: every page is a screen of the canvas, the first shown first
// and PgDn going on to the next.
TEST_F(ViewFileTest, FormFeedPagesAreScreensOneAfterAnother) {
  StartWith({{"news.asc", "\x0cpage one\r\n\x0cpage two\r\n\x0cpage three\r\n\x1a"}});
  console.PushExtended(Scan::PgDn);
  console.PushExtended(Scan::PgDn);
  console.PushChar('q');
  View("news.asc");
  const auto& frames = console.Frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[frames.size() - 3].Row(1).substr(0, 9), "page one ");
  EXPECT_EQ(frames[frames.size() - 2].Row(1).substr(0, 9), "page two ");
  EXPECT_EQ(frames.back().Row(1).substr(0, 10), "page three");
  EXPECT_EQ(frames.back().Row(2), std::string(80, ' '));
  EXPECT_EQ(console.PendingEvents(), 0u);
}

TEST_F(ViewFileTest, AReadOnlyFileIsShown) {
  // Viewing only reads, so a file marked read-only (an area on CD-ROM) shows.
  StartWith({{"ro.ans", "read only!"}});
  std::string dos = app->Directory.Str() + "ro.ans";
  ASSERT_EQ(DosSetAttributes(dos, AttrReadOnly), DosOk);
  console.PushChar('x');
  View("ro.ans");
  EXPECT_EQ(console.Last().Row(1).substr(0, 10), "read only ");
}

// An archive of n members FILE01.TXT ... with a comment.
std::string ArchiveOf(int n) {
  std::vector<TestMember> members;
  for (int i = 1; i <= n; ++i) {
    std::string name = "FILE" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".TXT";
    members.push_back({.Name = name,
                       .Bytes = std::string(static_cast<std::size_t>(i), 'x'),
                       .Time = PackDosTime(2024, 5, i % 28 + 1, 9, 30)});
  }
  return WithZipComment(MakeArchive(ArchiveKind::Zip, members), "Call the zirk BBS\r\n");
}

TEST_F(ViewFileTest, TheBuiltInViewerListsAnArchiveInsteadOfItsBytes) {
  StartWith({{"demo.zip", ArchiveOf(2)}});
  console.PushChar(13);  // " INTERNAL" in the menu the extension brings
  console.PushChar('x');
  View("demo.zip");
  const ScreenFrame& shown = console.Last();
  EXPECT_EQ(shown.Row(1).substr(0, 2), " " + app->Directory.Str().substr(0, 1));
  EXPECT_NE(shown.Row(1).find(app->Directory.Str() + "DEMO.ZIP"), std::string::npos) << shown.Row(1);
  EXPECT_EQ(shown.Row(1).substr(76), "ZIP ");
  EXPECT_EQ(shown.AttrAt(1, 1), Settings.InfoColor);
  EXPECT_EQ(shown.Row(2).substr(0, 18), " Call the zirk BBS");
  EXPECT_EQ(shown.Row(4).substr(0, 5), " Name");
  EXPECT_EQ(shown.Row(6), Fit(" FILE01.TXT" + std::string(40, ' ') + std::string(10, ' ') + "1  02-May-24 09:30", 80));
  EXPECT_EQ(shown.Row(7).substr(0, 11), " FILE02.TXT");
  EXPECT_EQ(shown.AttrAt(2, 6), Settings.SelectBarColor) << "the bar starts on the first member";
  EXPECT_EQ(shown.AttrAt(2, 7), Settings.SelectColor);
  EXPECT_EQ(shown.Row(9).substr(0, 10), " 2 members");
  EXPECT_EQ(shown.Row(25).substr(0, 7), "EscBack");
  EXPECT_EQ(shown.Row(25).substr(10, 10), "EnterView ");
  EXPECT_EQ(shown.AttrAt(1, 25), Settings.KeyNumberColor);
  EXPECT_EQ(shown.AttrAt(4, 25), Settings.KeyLabelColor);
  EXPECT_EQ(shown.Row(25).substr(74), "1-8/8 ");
  EXPECT_EQ(console.PendingEvents(), 0u);
  ExpectLayoutBack();
}

TEST_F(ViewFileTest, AnArchiveIsKnownByItsBytesNotByItsName) {
  // An archive named like art goes to the built-in viewer by its extension
  // and is listed; a .zip that holds no archive shows its bytes, as before.
  StartWith({{"packed.ans", ArchiveOf(1)}, {"fake.zip", "not packed at all!"}});
  console.PushChar('x');
  View("packed.ans");
  EXPECT_EQ(console.Last().Row(6).substr(0, 11), " FILE01.TXT");
  console.PushChar(13);
  console.PushChar('x');
  View("fake.zip");
  EXPECT_EQ(console.Last().Row(1).substr(0, 17), "not packed at all");
}

TEST_F(ViewFileTest, AViewerConfiguredForArchivesStillComesFirst) {
  StartWith({{"demo.zip", ArchiveOf(1)}});
  SetViewer(1, ".ZIP", MarkerCommand("slot1.out"));
  View("demo.zip");
  EXPECT_TRUE(HostFileExists(dir / "slot1.out"));
  EXPECT_EQ(FrameWith(1, 4, " Name"), nullptr);
}

TEST_F(ViewFileTest, EnterOnAMemberHandsAPrivateCopyToTheViewerOfItsExtension) {
  const std::string picture = "GIF89a picture bytes";
  StartWith({{"pics.ans", MakeArchive(ArchiveKind::Zip, {{.Name = "../../ART/PIC.GIF", .Bytes = picture},
                                                         {.Name = "NOTE.TXT", .Bytes = "a note\r\n"}})}});
  // The viewer keeps a copy of what it was given, and the path it was given.
  WriteHostFile(dir / "v.sh", "cp \"$1\" " + dir / "copy.out" + "; echo \"$1\" > " + dir / "path.out\n");
  SetViewer(1, ".GIF", "sh " + dir / "v.sh" + " ");
  console.PushChar(13);  // Enter on the first member
  console.PushKey(ExtendedKey(Scan::Down));
  console.PushChar(13);  // NOTE.TXT, in the built-in viewer
  console.PushChar(27);  // back to the list
  console.PushChar(27);  // and out of it
  View("pics.ans");
  EXPECT_EQ(ReadHostFile(dir / "copy.out"), picture);
  const std::string copy = TrimNewline(ReadHostFile(dir / "path.out"));
  EXPECT_EQ(copy.substr(copy.rfind('/')), "/MEMBER.GIF") << "never the member's stored name";
  EXPECT_FALSE(HostFileExists(copy)) << "the private copy is gone once the viewer has ended";
  EXPECT_NE(FrameWith(1, 1, "a note"), nullptr);
  EXPECT_EQ(console.PendingEvents(), 0u);
  ExpectLayoutBack();
}

TEST_F(ViewFileTest, AMemberViewerThatFailsIsNamedOverTheList) {
  StartWith({{"pics.ans", MakeArchive(ArchiveKind::Zip, {{.Name = "PIC.GIF", .Bytes = "GIF89a"}})}});
  SetViewer(1, ".GIF", "sh -c 'exit 3' ");
  console.PushChar(13);  // Enter on the member: its viewer fails
  console.PushChar(27);  // the note goes with the next key; Escape then leaves
  View("pics.ans");
  const ScreenFrame* noted = FrameWith(1, 1, " sh ended with status 3");
  ASSERT_NE(noted, nullptr) << "the failure stays on row 1 of the list drawn again";
  EXPECT_EQ(noted->Row(4).substr(0, 8), " PIC.GIF") << "over the archive list, not the file list";
  EXPECT_EQ(console.PendingEvents(), 0u);
  ExpectLayoutBack();
}

TEST_F(ViewFileTest, AnEncryptedMemberIsNamedSoOnRowOneAndTheListStays) {
  WriteHostFile(dir / "READ.ME", "locked\n");
  BoundedRequest zip;
  zip.Program = "zip";
  zip.Arguments = {"-q", "-j", "-P", "secret", dir / "locked.ans", dir / "READ.ME"};
  ASSERT_EQ(RunBounded(zip).End, BoundedEnd::Exited) << "zip is among the test command's packages";
  StartWith({});
  console.PushChar(13);  // Enter on the encrypted member
  console.PushChar(27);  // the note goes with the next key; Escape then leaves
  View("locked.ans");
  const ScreenFrame* noted = FrameWith(1, 1, " READ.ME is encrypted");
  ASSERT_NE(noted, nullptr);
  EXPECT_EQ(noted->AttrAt(2, 1), Settings.NotOnlineColor);
  EXPECT_EQ(noted->Row(4).substr(0, 8), "*READ.ME") << "the list is still there, the member marked";
  EXPECT_EQ(console.PendingEvents(), 0u);
  ExpectLayoutBack();
}

TEST_F(ViewFileTest, ALongListIsShownOneScreenAtATime) {
  // 60 members: comment, blank, heading, rule, 60 members, rule, total = 66 lines.
  StartWith({{"many.ans", ArchiveOf(60)}});
  struct Step {
    BiosKey key;
    const char* row2;  // what row 2 shows once the key is taken
    const char* why;
  };
  const Step steps[] = {
      {ExtendedKey(Scan::PgDn), " FILE20.TXT", "PgDn: the next 23 lines"},
      {ExtendedKey(Scan::Down), " FILE20.TXT", "Down moves the bar; the page stays while the bar is on it"},
      {ExtendedKey(Scan::End), " FILE40.TXT", "End: the last screen ends with the total"},
      {ExtendedKey(Scan::PgDn), " FILE40.TXT", "PgDn stops there"},
      {ExtendedKey(Scan::Home), " Call the zirk BBS", "Home: the first screen"},
      {CharKey(' '), " FILE20.TXT", "Space: the next screen"},
      {ExtendedKey(Scan::PgUp), " Call the zirk BBS", "PgUp: back a screen"},
      {ExtendedKey(Scan::Up), " Call the zirk BBS", "Up stops at the first line"},
  };
  for (const Step& step : steps) console.PushKey(step.key);
  console.PushChar(27);
  View("many.ans");
  std::vector<std::string> shown;
  const auto& frames = console.Frames();
  for (std::size_t i = firstFrame_; i < frames.size(); ++i) {
    if (frames[i].Row(25).substr(0, 3) != "Esc") continue;
    const std::string row2 = frames[i].Row(2).substr(0, 18);
    if (shown.empty() || shown.back() != row2) shown.push_back(row2);
  }
  std::vector<std::string> expected = {" Call the zirk BBS"};
  for (const Step& step : steps)
    if (expected.back() != Fit(step.row2, 18)) expected.push_back(Fit(step.row2, 18));
  EXPECT_EQ(shown, expected);
  const ScreenFrame* last = FrameWith(1, 2, " FILE40.TXT");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Row(24).substr(0, 11), " 60 members");
  EXPECT_EQ(last->Row(25).substr(71), "44-66/66 ");
  EXPECT_EQ(console.PendingEvents(), 0u);
  ExpectLayoutBack();
}

TEST_F(ViewFileTest, ADamagedArchiveShowsWhatCouldBeReadAndWhy) {
  const std::string zip = MakeArchive(ArchiveKind::ZipStored, {{.Name = "ONE.TXT", .Bytes = std::string(100, '1')},
                                                               {.Name = "TWO.TXT", .Bytes = std::string(100, '2')}});
  StartWith({{"cut.ans", zip.substr(0, 120)}});
  console.PushChar('x');
  View("cut.ans");
  const ScreenFrame& shown = console.Last();
  EXPECT_EQ(shown.Row(4).substr(0, 8), " ONE.TXT");
  EXPECT_EQ(shown.Row(6).substr(0, 9), " 1 member");
  EXPECT_EQ(shown.Row(7).substr(0, 18), " Damaged archive: ");
  EXPECT_GT(shown.Row(7).find_last_not_of(' '), 18u) << "with libarchive's reason";
  EXPECT_EQ(shown.AttrAt(2, 7), Settings.NotOnlineColor);
}

// The frame names the file as the list line does: the extension is
// upper-cased only to look the viewers up.
TEST_F(ViewFileTest, TheMenuNamesTheFileAsTheListSpellsIt) {
  StartWith({{"notes.xyz", "plain"}, {"longername.text", "plain"}});
  for (const char* name : {"notes.xyz", "longername.text"}) {
    console.PushChar(27);
    const std::size_t first = console.Frames().size();
    View(name);
    const std::string title = name == std::string("notes.xyz") ? "VIEW: notes.xyz" : "VIEW: longerna.tex";
    EXPECT_TRUE(Shown(22, 12, title, -1, first)) << name;
  }
}

TEST_F(ViewFileTest, TheMenuOffersTheBuiltInViewerAndEveryConfiguredCommand) {
  StartWith({{"readme", "plain"}});
  SetViewer(1, ".DOC", MarkerCommand("slot1.out") + "% /S");
  SetViewer(3, ".NFO", MarkerCommand("slot3.out"));
  console.PushExtended(Scan::Down);
  console.PushExtended(Scan::Down);
  console.PushExtended(Scan::Down);  // past the last line: stays there
  console.PushChar(13);
  View("readme");
  const ScreenFrame* menu = FrameWith(21, 13, " INTERNAL", false);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->CharAt(20, 12), 0xDA);
  EXPECT_EQ(menu->CharAt(60, 12), 0xBF);
  EXPECT_EQ(menu->CharAt(20, 18), 0xC0);
  EXPECT_EQ(menu->CharAt(60, 18), 0xD9);
  EXPECT_EQ(menu->AttrAt(20, 12), Settings.FrameColor);
  EXPECT_EQ(menu->Row(12).substr(21, 12), "VIEW: readme");
  EXPECT_EQ(menu->AttrAt(22, 12), Settings.TextColor);
  // The command is shown up to its first "%"; the slot without a command
  // has no line.
  const std::string line1 = " " + MarkerCommand("slot1.out");
  const std::string line3 = " " + MarkerCommand("slot3.out");
  EXPECT_EQ(menu->Row(13).substr(20, 39), " INTERNAL" + std::string(30, ' '));
  EXPECT_EQ(menu->Row(14).substr(20, line1.size()), line1);
  EXPECT_EQ(menu->Row(15).substr(20, line3.size()), line3);
  EXPECT_EQ(menu->Row(16).substr(20, 39), std::string(39, ' '));
  EXPECT_EQ(menu->AttrAt(21, 13), Settings.SelectBarColor);
  EXPECT_EQ(menu->AttrAt(21, 14), Settings.SelectColor);
  EXPECT_EQ(menu->AttrAt(21, 16), Settings.SelectColor);
  // The third line is slot 3.
  const ScreenFrame* last = FrameWith(21, 15, line3);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->AttrAt(21, 15), Settings.SelectBarColor);
  EXPECT_FALSE(HostFileExists(dir / "slot1.out"));
  ASSERT_TRUE(HostFileExists(dir / "slot3.out"));
  EXPECT_EQ(TrimNewline(ReadHostFile(dir / "slot3.out")), dir / "readme");
  EXPECT_EQ(console.PendingEvents(), 0u);
  ExpectLayoutBack();
}

TEST_F(ViewFileTest, TheMenuWithoutViewersHoldsOnlyTheBuiltInLine) {
  StartWith({{"readme", "plain text"}});
  console.PushChar(13);
  console.PushChar('x');
  View("readme");
  const ScreenFrame* menu = FrameWith(21, 13, " INTERNAL");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Row(14).substr(20, 39), std::string(39, ' '));
  EXPECT_EQ(console.Last().Row(1).substr(0, 10), "plain tex ");
  EXPECT_EQ(console.PendingEvents(), 0u);
}

TEST_F(ViewFileTest, EscapeInTheMenuRunsNothingAndRepaintsTheList) {
  StartWith({{"readme", "plain"}});
  SetViewer(1, ".DOC", MarkerCommand("slot1.out"));
  console.PushChar(27);
  View("readme");
  EXPECT_TRUE(MenuWasShown());
  EXPECT_FALSE(HostFileExists(dir / "slot1.out"));
  for (int y = 12; y <= 18; ++y) EXPECT_EQ(VideoRow(y).find("INTERNAL"), std::string::npos) << y;
  EXPECT_EQ(VideoRow(13).find("VIEW:"), std::string::npos);
  EXPECT_EQ(app->CurrentEntry()->Name.Str(), "readme");
}

TEST_F(ViewFileTest, AnExternalViewerGetsTheFileNameAsOneQuotedWord) {
  // Names from the directory that would mean something to the shell or to
  // the redirection parser reach the viewer as they are, and do nothing else.
  const std::string names[] = {
      "it's $(touch pwned) `touch pwned2`; touch pwned3.txt",
      "a>b.txt",
      "in<put .txt",
      "semi;colon & amp | pipe \"q\".txt",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    StartWith({{name, "data"}});
    SetViewer(1, ".TXT", MarkerCommand("seen.out"));
    View(name);
    ASSERT_TRUE(HostFileExists(dir / "seen.out"));
    EXPECT_EQ(TrimNewline(ReadHostFile(dir / "seen.out")), dir / name);
    for (const char* planted : {"pwned", "pwned2", "pwned3.txt", "b.txt", "put .txt"})
      EXPECT_FALSE(HostFileExists(dir / planted)) << planted;
    EXPECT_EQ(ReadHostFile(dir / name), "data");
    ExpectLayoutBack();
    std::remove((dir / "seen.out").c_str());
    std::remove((dir / name).c_str());
  }
}

TEST_F(ViewFileTest, ALongPathIsPassedWholeOrNotAtAll) {
  // A path cut to fit would name another file: one longer than 79
  // characters goes whole, and a command that would not fit in 255 is not
  // started.
  const std::string longName = std::string(70, 'n') + ".txt";
  const std::string quotes = std::string(70, '\'') + ".txt";
  StartWith({{longName, "data"}, {quotes, "data"}});
  SetViewer(1, ".TXT", MarkerCommand("seen.out"));
  ASSERT_GT(app->Directory.Size() + longName.size(), 79u);
  View(longName);
  ASSERT_TRUE(HostFileExists(dir / "seen.out"));
  EXPECT_EQ(TrimNewline(ReadHostFile(dir / "seen.out")), dir / longName);
  std::remove((dir / "seen.out").c_str());
  std::string argument;
  ASSERT_TRUE(ViewerFileArgument(app->Directory.Str() + quotes, argument));
  ASSERT_GT(ViewerCommand(MarkerCommand("seen.out"), argument).size(), 255u);
  View(quotes);
  EXPECT_FALSE(HostFileExists(dir / "seen.out"));
}

TEST_F(ViewFileTest, TheCommandIsRunAsTheSysopWroteIt) {
  // The configured text is not quoted: its own quoting and a redirection
  // after the file are the interpreter's.
  StartWith({{"x.txt", "data"}});
  SetViewer(1, ".TXT", "sh -c 'echo \"$0\" > first.out; echo two > second.out' ");
  View("x.txt");
  EXPECT_EQ(TrimNewline(ReadHostFile(dir / "first.out")), dir / "x.txt");
  EXPECT_EQ(TrimNewline(ReadHostFile(dir / "second.out")), "two");
}

TEST_F(ViewFileTest, AFileGoneFromTheDiskShowsABlankScreenUntilAKey) {
  StartWith({{"gone.ans", "soon gone"}});
  Settings.InternalViewExts = ".ANS.ASC.DIZ";
  ASSERT_EQ(DosErase(app->Directory.Str() + "gone.ans"), DosOk);
  console.PushChar('x');
  View("gone.ans");
  EXPECT_EQ(console.Last().Row(1), std::string(80, ' '));
  EXPECT_EQ(console.PendingEvents(), 0u);
  ExpectLayoutBack();
}

// A directory is no file to show, whatever its name: nothing is drawn, no
// menu asks, and the key waiting is left for what comes next.
TEST_F(ViewFileTest, ADirectoryShowsNothingAndTakesNoKey) {
  StartWith({});
  ASSERT_EQ(DosMakeDir(app->Directory.Str() + "SUB.ANS"), DosOk);
  ASSERT_EQ(DosMakeDir(app->Directory.Str() + "SUBDIR"), DosOk);
  app.reset();
  Start();
  Settings.InternalViewExts = ".ANS.ASC.DIZ";
  for (const char* name : {"SUB.ANS", "SUBDIR", ".", ".."}) {
    SCOPED_TRACE(name);
    console.PushChar('x');
    const std::size_t frames = console.Frames().size();
    View(name);
    EXPECT_EQ(console.Frames().size(), frames) << "nothing was shown";
    EXPECT_EQ(console.PendingEvents(), 1u);
    EXPECT_EQ(ReadKey(), 'x');
  }
}

struct CommandCase {
  const char* why;
  std::string command;
  std::string expected;
};

TEST(ViewerCommandText, IsTheTemplateUpToItsPercentSignAndThenThePath) {
  const CommandCase cases[] = {
      {"the percent sign stands for the file", "LIST %", "/C LIST C:\\FILES\\readme.txt"},
      {"what follows the percent sign is lost", "LIST % /S", "/C LIST C:\\FILES\\readme.txt"},
      {"no blank is inserted", "LIST", "/C LISTC:\\FILES\\readme.txt"},
      {"only the first percent sign counts", "A %1 %2", "/C A C:\\FILES\\readme.txt"},
      {"an empty template leaves the path alone", "", "/C C:\\FILES\\readme.txt"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(ViewerCommand(c.command, "C:\\FILES\\readme.txt"), c.expected) << c.why;
}

class ViewerArgument : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("COMSPEC");
    StartChildRunner();
    ResetDriveTable();
  }
};

TEST_F(ViewerArgument, TheShellGetsTheHostPathQuoted) {
  unsetenv("COMSPEC");
  StartChildRunner();
  ResetDriveTable();
  std::string argument;
  ASSERT_TRUE(ViewerFileArgument("C:\\TMP\\it's.txt", argument));
  EXPECT_EQ(argument, "'/tmp/it'\\''s.txt'");
}

TEST_F(ViewerArgument, ADosInterpreterGetsTheDosPathOrNothing) {
  setenv("COMSPEC", "C:\\COMMAND.COM", 1);
  StartChildRunner();
  struct Case {
    const char* why;
    std::string path;
    bool passed;
  } cases[] = {
      {"a DOS name passes as it is", "C:\\FILES\\README.TXT", true},
      {"characters DOS allows in names pass", "C:\\FILES\\A&B$%~!.TXT", true},
      {"a redirection would be taken off", "C:\\FILES\\A>B.TXT", false},
      {"an input redirection too", "C:\\FILES\\A<B.TXT", false},
      {"a pipe", "C:\\FILES\\A|B.TXT", false},
      {"a blank would split the argument", "C:\\FILES\\A B.TXT", false},
      {"a quote", "C:\\FILES\\A\"B.TXT", false},
  };
  for (const Case& c : cases) {
    std::string argument = "unchanged";
    EXPECT_EQ(ViewerFileArgument(c.path, argument), c.passed) << c.why;
    if (c.passed) {
      EXPECT_EQ(argument, c.path) << c.why;
    }
  }
}

// A long file is painted a few times a second and at the end, not once per
// block: what reaches the terminal does not grow with the file.
TEST_F(ViewFileTest, ALongFileIsPaintedAFewTimesNotAtEveryBlock) {
  std::string text;
  for (int n = 0; text.size() < 512 * 1024; ++n) text += "line " + std::to_string(n) + " of a long text file\r\n";
  StartWith({{"long.asc", text}});
  // Checks while drawing find no key (an idle moment); the key leaves.
  console.PushIdle();
  console.PushChar('x');
  const auto started = std::chrono::steady_clock::now();
  View("long.asc");
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  const std::size_t frames = console.Frames().size() - firstFrame_;
  // 512 blocks; a paint every quarter of a second, the first screen, the
  // last block and the main screen back.
  EXPECT_LE(frames, 4u + static_cast<std::size_t>(ms.count() / 250)) << ms.count() << " ms";
  EXPECT_NE(FrameWith(1, 1, "line 0 of"), nullptr) << "the first screen of the canvas is shown at the end";
  EXPECT_EQ(console.PendingEvents(), 0u);
}

// Drawing never sleeps: a check for a key between two blocks must not wait
// for the clock's next minute when a block shows nothing new (here, blocks
// of blank lines on a blank screen).
TEST_F(ViewFileTest, BlocksThatShowNothingNewAreDrawnWithoutSleeping) {
  StartWith({{"blank.asc", std::string(4 * 1024, '\n') + "end"}});
  // Checks that never wait leave an idle moment in the script; keys they
  // would take and drop while drawing.
  console.PushIdle();
  console.PushChar('q');
  const int before = console.IdleWaits();
  View("blank.asc");
  EXPECT_EQ(console.IdleWaits(), before);
  EXPECT_EQ(console.PendingEvents(), 0u);
}

}  // namespace
