/*
 * Queues keys on the fixture's console, runs LineEditor on them, and checks the text, the cursor,
 * the returned key and the last frame presented. All keys are pushed before Edit or EditYesNo is
 * called, because one call works through them until a key ends it; an empty queue afterwards shows
 * that it did not stop too soon. Positions are 1-based, and the place after the last character,
 * length + 1, is valid too. Two tables cover text fields and the Yes/No switch, and separate tests
 * cover full texts and moving an editor to another field.
 */
#include <vector>

#include "ScreenFixture.h"
#include "platform/console/Keyboard.h"
#include "screen/LineEditor.h"

namespace {

// Screen coordinates count from 1, so a field of width 10 covers columns 12 to 21 and column 22
// must stay untouched.
constexpr int FieldX = 12, FieldY = 7;
constexpr std::uint8_t FieldColor = 0x1E;

BiosKey Ch(std::uint8_t c) { return CharKey(c); }
BiosKey Ext(std::uint8_t scan) { return ExtendedKey(scan); }
std::vector<BiosKey> Typed(const std::string& text) {
  std::vector<BiosKey> keys;
  for (char c : text) keys.push_back(Ch(static_cast<std::uint8_t>(c)));
  return keys;
}

// One call of Edit: the field, the keys typed, and what it leaves behind. The
// shown field and the cursor are those of the last frame presented, which is
// the screen the sysop saw when pressing the key that ended the edit.
struct EditCase {
  const char* why;
  int width;
  std::string text;
  int cursorPos;  // before the call
  std::vector<BiosKey> keys;
  std::string expectText;
  // Can be one more than the width: the tenth character typed into a field of ten leaves position
  // 11, while the frame still shows the cursor in column 10, as the edit ended without another
  // frame.
  int expectCursorPos;
  std::uint8_t expectChar, expectScan;  // Scan starts as 0x77; only extended keys change it
  std::string expectShown;              // the Width cells of the field
  int expectCursorColumn;               // 1-based within the field
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.why; }
};

class Editing : public ScreenFixture, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, EndsOnTheFirstKeyItDoesNotConsume) {
  const EditCase& c = GetParam();
  LineEditor editor;
  editor.Init(FieldX, FieldY, c.width, FieldColor, c.text);
  // Set after Init, which leaves the cursor at position 1. The value may lie past the text: 9 with
  // "ab" is pulled back to 3 by Edit.
  editor.CursorPos = static_cast<std::uint8_t>(c.cursorPos);
  for (BiosKey k : c.keys) console.PushKey(k);
  KeyCode key;
  // A seed that tells an untouched Scan from a written one. A consumed extended key writes it as
  // well, so End followed by Enter returns Char 13 together with Scan::End.
  key.Scan = 0x77;
  editor.Edit(key);

  EXPECT_EQ(console.PendingEvents(), 0u) << c.why << ": ended early";
  EXPECT_EQ(editor.Text.Str(), c.expectText) << c.why;
  EXPECT_EQ(editor.CursorPos, c.expectCursorPos) << c.why;
  EXPECT_EQ(key.Char, c.expectChar) << c.why;
  EXPECT_EQ(key.Scan, c.expectScan) << c.why;
  const ScreenFrame& seen = console.Last();
  std::string shown;
  for (int i = 0; i < c.width; ++i) {
    shown += static_cast<char>(seen.CharAt(FieldX + i, FieldY));
    EXPECT_EQ(seen.AttrAt(FieldX + i, FieldY), FieldColor) << c.why << ": cell " << i;
  }
  EXPECT_EQ(shown, c.expectShown) << c.why;
  // This cell is still 0 because nothing has been drawn there; even a blank written one cell too
  // far would show.
  EXPECT_EQ(seen.CharAt(FieldX + c.width, FieldY), 0) << c.why << ": wrote past the field";
  // Turns the column within the field into a screen column: column 10 of a field at 12 is 12 + 10
  // - 1 = 21.
  EXPECT_EQ(seen.CursorX, FieldX + c.expectCursorColumn - 1) << c.why;
  EXPECT_EQ(seen.CursorY, FieldY) << c.why;
}

// Two characters more than a field of ten shows. End would go to 12 + 1 = 13 but is held at 10,
// and Right at 10 goes back to the caller, since the field does not scroll to K and L.
const std::string Twelve = "ABCDEFGHIJKL";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    ::testing::Values(
        EditCase{"typing ten characters into width 10 returns the tenth", 10, "", 1, Typed("abcdefghij"),
                 "abcdefghij", 11, 'j', 0x77, "abcdefghi ", 10},
        EditCase{"a longer text shows only Width characters; End stops in the last cell", 10, Twelve, 1,
                 {Ext(Scan::End), Ch(13)}, Twelve, 10, 13, Scan::End, "ABCDEFGHIJ", 10},
        EditCase{"Right at the end of the text returns Right", 10, "abc", 1,
                 {Ext(Scan::End), Ext(Scan::Right)}, "abc", 4, 0, Scan::Right, "abc       ", 4},
        EditCase{"Right inside the text moves", 10, "abc", 1, {Ext(Scan::Right), Ext(Scan::Right), Ch(13)},
                 "abc", 3, 13, Scan::Right, "abc       ", 3},
        EditCase{"Right in the last cell of a long text returns Right", 10, Twelve, 10, {Ext(Scan::Right)},
                 Twelve, 10, 0, Scan::Right, "ABCDEFGHIJ", 10},
        EditCase{"Left at position 1 returns Left", 10, "abc", 1, {Ext(Scan::Left)}, "abc", 1, 0, Scan::Left,
                 "abc       ", 1},
        EditCase{"Left inside the text moves", 10, "abc", 3, {Ext(Scan::Left), Ch(27)}, "abc", 2, 27, Scan::Left,
                 "abc       ", 2},
        EditCase{"Backspace at position 3 removes the second character", 10, "abc", 3, {Ch(8), Ch(13)}, "ac",
                 2, 13, 0x77, "ac        ", 2},
        EditCase{"Backspace at position 1 is consumed silently", 10, "abc", 1, {Ch(8), Ch(8), Ch(13)}, "abc", 1,
                 13, 0x77, "abc       ", 1},
        EditCase{"Del removes the character under the cursor", 10, "abc", 1, {Ext(Scan::Del), Ch(13)}, "bc", 1,
                 13, Scan::Del, "bc        ", 1},
        EditCase{"Del at the end is consumed silently", 10, "abc", 4, {Ext(Scan::Del), Ch(9)}, "abc", 4, 9,
                 Scan::Del, "abc       ", 4},
        EditCase{"Home then typing inserts in front", 10, "abc", 4, {Ext(Scan::Home), Ch('X'), Ch(13)}, "Xabc",
                 2, 13, Scan::Home, "Xabc      ", 2},
        EditCase{"typing inside the text inserts, never overwrites", 10, "abc", 2, {Ch('X'), Ch(13)}, "aXbc", 3,
                 13, 0x77, "aXbc      ", 3},
        EditCase{"a cursor past the text is pulled back to its end", 10, "ab", 9, {Ch(13)}, "ab", 3, 13, 0x77,
                 "ab        ", 3},
        EditCase{"characters 31 and from 80h up are typed", 10, "", 1, {Ch(31), Ch(0x81), Ch(0xFE), Ch(13)},
                 "\x1F\x81\xFE", 4, 13, 0x77, "\x1F\x81\xFE       ", 4},
        EditCase{"character 255 ends the edit and is not typed", 10, "a", 2, {Ch(255)}, "a", 2, 255, 0x77,
                 "a         ", 2},
        EditCase{"a control code ends the edit", 10, "a", 2, {Ch(1)}, "a", 2, 1, 0x77, "a         ", 2},
        EditCase{"Up ends the edit with its scan code", 10, "a", 1, {Ext(Scan::Up)}, "a", 1, 0, Scan::Up,
                 "a         ", 1},
        EditCase{"a function key ends the edit", 10, "a", 1, {Ext(Scan::F10)}, "a", 1, 0, Scan::F10,
                 "a         ", 1},
        EditCase{"typing into the last cell of a field with text returns that character", 5, "abcd", 5,
                 {Ch('e')}, "abcde", 6, 'e', 0x77, "abcd ", 5},
        EditCase{"typing in the middle of a full field pushes text past the field", 5, "abcde", 2, {Ch('X'), Ch(13)},
                 "aXbcde", 3, 13, 0x77, "aXbcd", 3}));
// clang-format on

class LineEditors : public ScreenFixture {};

TEST_F(LineEditors, AFullTextLosesItsLastCharacterOnInsert) {
  // The 254 a's and the z make 255 characters, the most the text holds. X goes in at position 1,
  // the rest moves up by one, and the z drops off the end.
  std::string full(254, 'a');
  full += 'z';
  LineEditor editor;
  editor.Init(1, 3, 60, FieldColor, full);
  console.PushChar('X');
  console.PushChar(13);
  KeyCode key;
  editor.Edit(key);
  ASSERT_EQ(editor.Text.Size(), 255u);
  EXPECT_EQ(editor.Text.Str(), "X" + std::string(254, 'a'));
}

TEST_F(LineEditors, EndOnAFullTextStaysInsideTheField) {
  // length + 1 of a 255-character text does not fit the position byte; the
  // cursor must still land on the last cell of the field, not before it.
  LineEditor editor;
  editor.Init(1, 3, 60, FieldColor, std::string(255, 'q'));
  console.PushExtended(Scan::End);
  console.PushChar('X');
  KeyCode key;
  editor.Edit(key);
  EXPECT_EQ(key.Char, 'X');  // typed into the last cell
  // End put the cursor on 60, so 59 q's stay in front of the X. Behind it 195 remain of the 196
  // there were, because the full text loses its last character: 59 + 1 + 195 = 255.
  EXPECT_EQ(editor.Text.Str(), std::string(59, 'q') + "X" + std::string(195, 'q'));
  EXPECT_EQ(editor.CursorPos, 61);
  // The position has moved on to 61, but the last frame was presented before X was typed and has
  // the cursor in the field's last cell.
  EXPECT_EQ(console.Last().CursorX, 60);

  LineEditor widest;
  // The widest field leaves no slack: length + 1 is 256, the width holds it to 255, and that is
  // also the largest value the position byte can take.
  widest.Init(1, 3, 255, FieldColor, std::string(255, 'q'));
  console.PushExtended(Scan::End);
  console.PushChar(13);
  widest.Edit(key);
  EXPECT_EQ(key.Char, 13);
  EXPECT_EQ(widest.CursorPos, 255);
}

TEST_F(LineEditors, PlaceMovesToAnotherFieldAndKeepsCursorAndColour) {
  LineEditor editor;
  editor.Init(5, 10, 30, 0x4F, "first field");
  console.PushExtended(Scan::End);
  console.PushChar(9);
  KeyCode key;
  editor.Edit(key);
  // "first field" has 11 characters, so End leaves the cursor at 12, which is beyond the eight
  // cells of the next field.
  ASSERT_EQ(editor.CursorPos, 12);

  editor.Place(5, 11, 8, "ab");
  EXPECT_EQ(editor.CursorPos, 12);  // Edit, not Place, pulls it into the new field
  EXPECT_EQ(editor.Color, 0x4F);
  console.PushChar(13);
  editor.Edit(key);
  // "ab" allows positions 1 to 3, so 12 becomes 3, shown in screen column 5 + 3 - 1 = 7.
  EXPECT_EQ(editor.CursorPos, 3);
  // Row gives a string indexed from 0, so screen column 5 is index 4. All eight cells are
  // compared, which proves that the blanks behind "ab" were drawn.
  EXPECT_EQ(console.Last().Row(11).substr(4, 8), "ab      ");
  EXPECT_EQ(console.Last().AttrAt(5, 11), 0x4F);
  EXPECT_EQ(console.Last().CursorX, 7);
  EXPECT_EQ(console.Last().CursorY, 11);
}

// One call of EditYesNo from a starting value.
struct YesNoCase {
  const char* why;
  // 0 stands for No and 1 for Yes. It is assigned after Init, just before the switch is edited.
  std::uint8_t start;
  std::vector<BiosKey> keys;
  std::uint8_t expectValue;
  std::uint8_t expectChar, expectScan;
  std::string expectShown;
  friend void PrintTo(const YesNoCase& c, std::ostream* os) { *os << c.why; }
};

class YesNoSwitch : public ScreenFixture, public ::testing::WithParamInterface<YesNoCase> {};

TEST_P(YesNoSwitch, ShowsTheValueAndReturnsTheFirstOtherKey) {
  const YesNoCase& c = GetParam();
  // Covers columns 20 to 27 with x, while the field takes only 20 to 24. The three x's left at 25
  // to 27 show that the switch stays inside its width.
  FillCells(20, 9, 8, 'x', 0x07);
  LineEditor editor;
  editor.Init(20, 9, 5, FieldColor, "");
  editor.YesNo = c.start;
  for (BiosKey k : c.keys) console.PushKey(k);
  KeyCode key;
  key.Scan = 0x77;
  editor.EditYesNo(key);
  EXPECT_EQ(console.PendingEvents(), 0u) << c.why;
  EXPECT_EQ(editor.YesNo, c.expectValue) << c.why;
  EXPECT_EQ(key.Char, c.expectChar) << c.why;
  EXPECT_EQ(key.Scan, c.expectScan) << c.why;
  const ScreenFrame& seen = console.Last();
  EXPECT_EQ(seen.Row(9).substr(19, 8), c.expectShown + "xxx") << c.why;
  // Column 24 is the field's last cell and holds a padding blank under either word, so the colour
  // must reach beyond the letters.
  EXPECT_EQ(seen.AttrAt(24, 9), FieldColor) << c.why;
  // The cursor stands just behind the word: column 23 after "Yes", column 22 after "No".
  EXPECT_EQ(seen.CursorX, 20 + (c.expectValue ? 3 : 2)) << c.why;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, YesNoSwitch,
    ::testing::Values(YesNoCase{"y after No gives Yes", 0, {Ch('y'), Ch(13)}, 1, 13, 0x77, "Yes  "},
                      YesNoCase{"Y after No gives Yes", 0, {Ch('Y'), Ch(13)}, 1, 13, 0x77, "Yes  "},
                      YesNoCase{"Space after No gives Yes", 0, {Ch(' '), Ch(13)}, 1, 13, 0x77, "Yes  "},
                      YesNoCase{"Space twice gives the value back", 1, {Ch(' '), Ch(' '), Ch(13)}, 1, 13, 0x77,
                                "Yes  "},
                      YesNoCase{"n after Yes gives No", 1, {Ch('n'), Ch(13)}, 0, 13, 0x77, "No   "},
                      YesNoCase{"Y on Yes stays Yes", 1, {Ch('Y'), Ch(27)}, 1, 27, 0x77, "Yes  "},
                      YesNoCase{"Enter returns the value as shown", 0, {Ch(13)}, 0, 13, 0x77, "No   "},
                      YesNoCase{"a digit is returned as typed", 1, {Ch('1')}, 1, '1', 0x77, "Yes  "},
                      YesNoCase{"another letter is returned as typed, not upper-cased", 0, {Ch('q')}, 0, 'q', 0x77,
                                "No   "},
                      YesNoCase{"an extended key returns with its scan code", 0, {Ch('y'), Ext(Scan::Down)}, 1, 0,
                                Scan::Down, "Yes  "}));
// clang-format on

}  // namespace
