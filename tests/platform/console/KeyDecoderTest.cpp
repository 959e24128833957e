/*
 * Drives the key decoder with terminal byte strings and made-up clock times, then compares what it
 * queues: BIOS key words, answers to queries and modifier changes. Most tests follow one path:
 * Feed hands over bytes with their arrival time, Tick lets a pending wait run out, and Next
 * empties the queue. Time is passed in as a number, so the timeout tests are exact and never
 * sleep. Two large tables, one of keys and one of answers, are run whole and again split at many
 * points, since a read may end in the middle of a sequence. The scanning and field parsing steps
 * and the watch for the last answer are also tested on their own.
 */
#include "platform/console/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/Cp437.h"

namespace {

// The tables name an extended key by its scan code and a character key by its byte, so Ext(0x3B)
// is F1 and Ch(27) is Escape.
constexpr BiosKey Ext(std::uint8_t scan) { return ExtendedKey(scan); }
constexpr BiosKey Ch(std::uint8_t ch) { return CharKey(ch); }

// Empties the decoder's queue and keeps the key words alone. Answers and modifier changes are
// taken out and dropped here, so an empty result means that no key came, not that nothing was
// decoded; Inputs is the helper that tells these apart.
std::vector<BiosKey> Keys(KeyDecoder& decoder) {
  std::vector<BiosKey> keys;
  TerminalInput input;
  while (decoder.Next(input)) {
    if (input.What == TerminalInput::Key) keys.push_back(input.KeyWord);
  }
  return keys;
}

// Each call uses a new decoder, so a held modifier or a half-read sequence cannot carry over from
// one row to the next.
std::vector<BiosKey> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes, 0);
  decoder.Tick(1000);  // whatever still waits has timed out
  return Keys(decoder);
}

// Bytes is a std::string and not a C string because a row may contain a NUL byte: Ctrl-Space is
// built with an explicit length of 1. An empty Expected means the bytes are consumed without
// giving a key.
struct Case {
  const char* Why;
  std::string Bytes;
  std::vector<BiosKey> Expected;
};

// Rows are decoded whole by one test and cut in two by another, so a new row must hold for both.
// The modifier field is one more than the sum of Shift 1, Alt 2 and Ctrl 4: in ESC [1;5P the 5 is
// Ctrl, and in ESC [1;7P the 7 is Alt with Ctrl, where Alt wins. Some literals are written in two
// pieces because a hex escape takes in every hex digit after it, so the letter c placed straight
// after the ESC would become part of the escape.
const Case Cases[] = {
    // function keys, every family
    {"F1 SS3", "\x1bOP", {Ext(0x3B)}},
    {"F2 SS3", "\x1bOQ", {Ext(0x3C)}},
    {"F3 SS3", "\x1bOR", {Ext(0x3D)}},
    {"F4 SS3", "\x1bOS", {Ext(0x3E)}},
    {"F1 VT220", "\x1b[11~", {Ext(0x3B)}},
    {"F3 VT220 (also the kitty form)", "\x1b[13~", {Ext(0x3D)}},
    {"F4 VT220", "\x1b[14~", {Ext(0x3E)}},
    {"F5", "\x1b[15~", {Ext(0x3F)}},
    {"F6", "\x1b[17~", {Ext(0x40)}},
    {"F7", "\x1b[18~", {Ext(0x41)}},
    {"F8", "\x1b[19~", {Ext(0x42)}},
    {"F9", "\x1b[20~", {Ext(0x43)}},
    {"F10", "\x1b[21~", {Ext(0x44)}},
    {"F11", "\x1b[23~", {Ext(0x85)}},
    {"F12", "\x1b[24~", {Ext(0x86)}},
    {"F1 Linux console", "\x1b[[A", {Ext(0x3B)}},
    {"F2 Linux console", "\x1b[[B", {Ext(0x3C)}},
    {"F3 Linux console", "\x1b[[C", {Ext(0x3D)}},
    {"F4 Linux console", "\x1b[[D", {Ext(0x3E)}},
    {"F5 Linux console", "\x1b[[E", {Ext(0x3F)}},
    {"F1 in CSI form", "\x1b[P", {Ext(0x3B)}},
    {"Shift-F1 xterm", "\x1b[1;2P", {Ext(0x54)}},
    {"Shift-F10 xterm", "\x1b[21;2~", {Ext(0x5D)}},
    {"Shift-F3 Linux console (F13)", "\x1b[25~", {Ext(0x56)}},
    {"Shift-F10 Linux console (F20)", "\x1b[34~", {Ext(0x5D)}},
    {"Ctrl-F1", "\x1b[1;5P", {Ext(0x5E)}},
    {"Ctrl-F3 xterm, the CPR look-alike", "\x1b[1;5R", {Ext(0x60)}},
    {"Ctrl-F3 VT220 form", "\x1b[13;5~", {Ext(0x60)}},
    {"Ctrl-F4", "\x1b[1;5S", {Ext(0x61)}},
    {"Ctrl-F5", "\x1b[15;5~", {Ext(0x62)}},
    {"Ctrl-F6", "\x1b[17;5~", {Ext(0x63)}},
    {"Ctrl-F7", "\x1b[18;5~", {Ext(0x64)}},
    {"Ctrl-F8", "\x1b[19;5~", {Ext(0x65)}},
    {"Ctrl-F9", "\x1b[20;5~", {Ext(0x66)}},
    {"Ctrl-F10", "\x1b[21;5~", {Ext(0x67)}},
    {"Ctrl-F3 rxvt", "\x1b[13^", {Ext(0x60)}},
    {"Shift-F3 rxvt", "\x1b[13$", {Ext(0x56)}},
    {"Ctrl-F1 old SS3 form", "\x1bO5P", {Ext(0x5E)}},
    {"Alt-F1", "\x1b[1;3P", {Ext(0x68)}},
    {"Alt-F9", "\x1b[20;3~", {Ext(0x70)}},
    {"Alt-F10", "\x1b[21;3~", {Ext(0x71)}},
    {"Alt beats Ctrl", "\x1b[1;7P", {Ext(0x68)}},
    {"Alt-F1 as ESC and the SS3 key", "\x1b\x1bOP", {Ext(0x68)}},
    // cursor and editing keys
    {"Up", "\x1b[A", {Ext(0x48)}},
    {"Down", "\x1b[B", {Ext(0x50)}},
    {"Right", "\x1b[C", {Ext(0x4D)}},
    {"Left", "\x1b[D", {Ext(0x4B)}},
    {"Up application mode", "\x1bOA", {Ext(0x48)}},
    {"Left application mode", "\x1bOD", {Ext(0x4B)}},
    {"Home xterm", "\x1b[H", {Ext(0x47)}},
    {"End xterm", "\x1b[F", {Ext(0x4F)}},
    {"Home SS3", "\x1bOH", {Ext(0x47)}},
    {"End SS3", "\x1bOF", {Ext(0x4F)}},
    {"Home VT220", "\x1b[1~", {Ext(0x47)}},
    {"End VT220", "\x1b[4~", {Ext(0x4F)}},
    {"Home rxvt", "\x1b[7~", {Ext(0x47)}},
    {"End rxvt", "\x1b[8~", {Ext(0x4F)}},
    {"Ins", "\x1b[2~", {Ext(0x52)}},
    {"Del", "\x1b[3~", {Ext(0x53)}},
    {"PgUp", "\x1b[5~", {Ext(0x49)}},
    {"PgDn", "\x1b[6~", {Ext(0x51)}},
    {"keypad 5", "\x1b[E", {Ext(0x4C)}},
    {"Ctrl-Up", "\x1b[1;5A", {Ext(0x8D)}},
    {"Ctrl-Left", "\x1b[1;5D", {Ext(0x73)}},
    {"Ctrl-PgDn", "\x1b[6;5~", {Ext(0x76)}},
    {"Ctrl-Del", "\x1b[3;5~", {Ext(0x93)}},
    {"Alt-Down", "\x1b[1;3B", {Ext(0xA0)}},
    {"Shift-Right is Right", "\x1b[1;2C", {Ext(0x4D)}},
    {"Alt-Up as ESC ESC [ A", "\x1b\x1b[A", {Ext(0x98)}},
    {"Shift-Tab", "\x1b[Z", {Ext(0x0F)}},
    // ESC-prefix Alt (what xterm sends once the console turns metaSendsEscape on)
    {"Alt-X", "\x1bx", {Ext(0x2D)}},
    {"Alt-X with Shift", "\x1bX", {Ext(0x2D)}},
    {"Alt-C",
     "\x1b"
     "c",
     {Ext(0x2E)}},
    {"Alt-J", "\x1bj", {Ext(0x24)}},
    {"Alt-Q, top row", "\x1bq", {Ext(0x10)}},
    {"Alt-P", "\x1bp", {Ext(0x19)}},
    {"Alt-A, home row",
     "\x1b"
     "a",
     {Ext(0x1E)}},
    {"Alt-L", "\x1bl", {Ext(0x26)}},
    {"Alt-Z, bottom row", "\x1bz", {Ext(0x2C)}},
    {"Alt-M", "\x1bm", {Ext(0x32)}},
    {"Alt-1",
     "\x1b"
     "1",
     {Ext(0x78)}},
    {"Alt-0",
     "\x1b"
     "0",
     {Ext(0x81)}},
    {"Alt-minus", "\x1b-", {Ext(0x82)}},
    {"Alt-Backspace", "\x1b\x7f", {Ext(0x0E)}},
    {"Alt-Enter", "\x1b\r", {Ext(0x1C)}},
    {"Alt-O is no SS3 once the time is up", "\x1bO", {Ext(0x18)}},
    {"Alt-[ is no CSI once the time is up", "\x1b[", {Ext(0x1A)}},
    {"Escape alone", "\x1b", {Ch(27)}},
    {"Escape twice", "\x1b\x1b", {Ch(27), Ch(27)}},
    // control and editing characters
    {"Enter", "\r", {Ch(13)}},
    {"Ctrl-Enter", "\n", {Ch(10)}},
    {"Tab", "\t", {Ch(9)}},
    {"Backspace as DEL", "\x7f", {Ch(8)}},
    {"Backspace as BS", "\x08", {Ch(8)}},
    {"Ctrl-A", "\x01", {Ch(1)}},
    {"Ctrl-C is a key, not a signal", "\x03", {Ch(3)}},
    {"Ctrl-Z", "\x1a", {Ch(26)}},
    {"Ctrl-Space", std::string("\0", 1), {Ext(0x03)}},
    {"plain text", "ab Z", {Ch('a'), Ch('b'), Ch(' '), Ch('Z')}},
    // xterm modifyOtherKeys
    {"modifyOtherKeys Ctrl-a", "\x1b[27;5;97~", {Ch(1)}},
    {"modifyOtherKeys Alt-x", "\x1b[27;3;120~", {Ext(0x2D)}},
    {"modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {Ch(10)}},
    {"modifyOtherKeys Shift-Tab", "\x1b[27;2;9~", {Ext(0x0F)}},
    {"modifyOtherKeys Ctrl-2 is the PC's NUL key", "\x1b[27;5;50~", {Ext(0x03)}},
    // kitty
    {"kitty plain letter", "\x1b[97u", {Ch('a')}},
    {"kitty letter with its text", "\x1b[97;;97u", {Ch('a')}},
    {"kitty Shift-a with text", "\x1b[97;2;65u", {Ch('A')}},
    {"kitty Shift-1 by its alternate key", "\x1b[49:33;2u", {Ch('!')}},
    {"kitty Ctrl-c on a Cyrillic layout goes by the base key", "\x1b[1089::99;5u", {Ch(3)}},
    {"kitty Alt-x on a Cyrillic layout", "\x1b[1095::120;3u", {Ext(0x2D)}},
    {"kitty Shift-a without text or alternate", "\x1b[97;2u", {Ch('A')}},
    {"kitty Ctrl-c", "\x1b[99;5u", {Ch(3)}},
    {"kitty Alt-x", "\x1b[120;3u", {Ext(0x2D)}},
    {"kitty Alt-j", "\x1b[106;3u", {Ext(0x24)}},
    {"kitty Enter", "\x1b[13u", {Ch(13)}},
    {"kitty Escape", "\x1b[27u", {Ch(27)}},
    {"kitty Backspace", "\x1b[127u", {Ch(8)}},
    {"kitty Tab", "\x1b[9u", {Ch(9)}},
    {"kitty Shift-Tab", "\x1b[9;2u", {Ext(0x0F)}},
    {"kitty keypad Left", "\x1b[57417u", {Ext(0x4B)}},
    {"kitty keypad digit", "\x1b[57400u", {Ch('1')}},
    {"kitty press, repeat and release give two keys", "\x1b[106;1:1u\x1b[106;1:2u\x1b[106;1:3u", {Ch('j'), Ch('j')}},
    {"kitty release of a legacy-form key", "\x1b[1;5:3A", {}},
    {"kitty text of two characters", "\x1b[101;;101:769u", {Ch('e')}},
    {"kitty modifier press is no key", "\x1b[57442;5u", {}},
    {"kitty caps lock is no key", "\x1b[57358;65u", {}},
    // text as UTF-8
    {"UTF-8 e acute", "\xc3\xa9", {Ch(0x82)}},
    {"UTF-8 box line", "\xe2\x94\x80", {Ch(0xC4)}},
    {"UTF-8 no-break space", "\xc2\xa0", {Ch(0xFF)}},
    {"UTF-8 German sharp s", "\xc3\x9f", {Ch(0xE1)}},
    {"UTF-8 Greek beta for sharp s", "\xce\xb2", {Ch(0xE1)}},
    {"UTF-8 euro sign has no CP437 byte", "\xe2\x82\xac", {}},
    {"UTF-8 smiley never becomes Ctrl-A", "\xe2\x98\xba", {}},
    {"UTF-8 four-byte character dropped", "\xf0\x9f\x98\x80x", {Ch('x')}},
    {"stray continuation byte dropped", "\x80x", {Ch('x')}},
    {"broken UTF-8 keeps the next byte", "\xc3x", {Ch('x')}},
    {"Alt and a non-ASCII character", "\x1b\xc3\xa9", {Ch(0x82)}},
    // what is not a key
    {"cursor report nobody asked for", "\x1b[24;80R", {}},
    {"bracketed paste marks", "\x1b[200~hi\x1b[201~", {Ch('h'), Ch('i')}},
    {"mouse report", "\x1b[<0;10;5M", {}},
    {"focus in", "\x1b[I", {}},
    {"kitty flags answer", "\x1b[?1u", {}},
    {"device attributes answer", "\x1b[?62;22c", {}},
    {"unknown final", "\x1b[5x", {}},
    {"a sequence broken by a new one", "\x1b[1;\x1b[A", {Ext(0x48)}},
    {"intermediate bytes make no key, after four fields too", "\x1b[1;2;3;4;5 ~", {}},
    {"intermediate bytes make no key", "\x1b[1 ~", {}},
    // runs of keys
    {"key after a sequence", "\x1b[1;5Rx", {Ext(0x60), Ch('x')}},
    {"three arrows at once", "\x1b[A\x1b[B\x1bOC", {Ext(0x48), Ext(0x50), Ext(0x4D)}},
    {"ESC ESC [ B in one read is Alt-Down", "\x1b\x1b[B", {Ext(0xA0)}},
};

// The reason text is printed on failure because the raw bytes of a row would be hard to recognise.
TEST(KeyDecoder, DecodesEveryKeyFamily) {
  for (const Case& c : Cases) {
    EXPECT_EQ(Decode(c.Bytes), c.Expected) << c.Why;
  }
}

TEST(KeyDecoder, EveryCharacterTheEditorTakesArrivesAsItsByte) {
  // The line editor inserts characters 31-254; each must be typeable as the
  // glyph the screen shows for it. 31 comes as Ctrl-_ (its PC key), 7Fh as
  // its house glyph, which no terminal sends for a key.
  EXPECT_EQ(Decode("\x1f"), std::vector<BiosKey>{Ch(31)});
  // The glyph goes out as UTF-8 and has to come back as the same byte: 0x82 is sent as C3 A9 and
  // must arrive as Ch(0x82). The sweep ends at 254, the last character the editor takes.
  for (int ch = 32; ch <= 254; ++ch) {
    std::string utf8;
    AppendCp437AsUtf8(utf8, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(Decode(utf8), std::vector<BiosKey>{Ch(static_cast<std::uint8_t>(ch))}) << "character " << ch;
  }
}

TEST(KeyDecoder, EveryByteSplitYieldsTheSameKeys) {
  // A sequence that arrives in pieces, within the ESC timeout, decodes as if
  // it came whole.
  for (const Case& c : Cases) {
    // Cuts run from 1 to the size less 1, so both pieces hold at least one byte and rows of a
    // single byte are passed over. A row of four bytes is tried as 1+3, 2+2 and 3+1.
    for (std::size_t cut = 1; cut < c.Bytes.size(); ++cut) {
      KeyDecoder decoder;
      decoder.Feed(c.Bytes.substr(0, cut), 0);
      decoder.Feed(c.Bytes.substr(cut), 10);
      // Needed for the rows that end in an open sequence, such as a lone ESC, which gives its key
      // only when its wait is over.
      decoder.Tick(1000);
      EXPECT_EQ(Keys(decoder), c.Expected) << c.Why << ", cut after " << cut;
    }
  }
}

TEST(KeyDecoder, ByteByByteWithinTheTimeout) {
  KeyDecoder decoder;
  const std::string bytes = "\x1b[15;5~\x1bOP\xe2\x94\x80";
  // Byte i arrives at i milliseconds, so the 13 bytes take 12 ms. No Tick follows: the function
  // keys have to complete on their last byte, and so does the three-byte character.
  for (std::size_t i = 0; i < bytes.size(); ++i) decoder.Feed(bytes.substr(i, 1), static_cast<std::int64_t>(i));
  EXPECT_EQ(Keys(decoder), (std::vector<BiosKey>{Ext(0x62), Ext(0x3B), Ch(0xC4)}));
}

// First is fed at time 0 and Second at SecondAt, in milliseconds; the pair shows whether the
// decoder joins the two reads or treats them as separate typing.
struct TimedCase {
  const char* Why;
  std::string First;
  std::int64_t SecondAt;
  std::string Second;
  std::vector<BiosKey> Expected;
};

// There is no Tick between the two reads, so Feed itself has to settle an expired wait before it
// looks at the new bytes. With x at 100 the ESC is already over and gives Escape, then x; with x
// at 20 the two join to Alt-X.
TEST(KeyDecoder, EscTimeoutBothWays) {
  const TimedCase cases[] = {
      {"ESC and a letter within the timeout: Alt", "\x1b", 20, "x", {Ext(0x2D)}},
      {"ESC, then a letter after it: Escape and the letter", "\x1b", 100, "x", {Ch(27), Ch('x')}},
      {"ESC then [A within the timeout: Up", "\x1b", 10, "[A", {Ext(0x48)}},
      {"ESC, then [A late: Escape and the text", "\x1b", 100, "[A", {Ch(27), Ch('['), Ch('A')}},
      {"the time counts from the ESC, not from the last byte", "\x1b[1;", 34, "5R", {Ext(0x60)}},
      {"split UTF-8 within the timeout", "\xc3", 5, "\xa9", {Ch(0x82)}},
  };
  for (const TimedCase& c : cases) {
    KeyDecoder decoder;
    decoder.Feed(c.First, 0);
    decoder.Feed(c.Second, c.SecondAt);
    // Counted from the second read, so anything that read left open is settled too before the keys
    // are compared.
    decoder.Tick(c.SecondAt + 1000);
    EXPECT_EQ(Keys(decoder), c.Expected) << c.Why;
  }
}

// The ESC comes at 100 with a timeout of 35, which puts the deadline at 135. At 120 there are 15
// ms left, at 134 the key is still held back, and at 135 it is released, so the deadline itself
// counts as expired. Once nothing waits, MsUntilDeadline gives -1, which a caller must not take
// for a time.
TEST(KeyDecoder, LoneEscapeWaitsForItsTimeoutExactly) {
  KeyDecoder decoder(35);
  decoder.Feed("\x1b", 100);
  EXPECT_EQ(decoder.MsUntilDeadline(100), 35);
  EXPECT_EQ(decoder.MsUntilDeadline(120), 15);
  decoder.Tick(134);
  EXPECT_FALSE(decoder.HasInput());
  decoder.Tick(135);
  EXPECT_EQ(Keys(decoder), std::vector<BiosKey>{Ch(27)});
  EXPECT_EQ(decoder.MsUntilDeadline(135), -1);
}

// The same two reads fall on either side of the limit: a gap of 150 is inside 200 and gives Alt-X,
// while a gap of 10 is beyond 5 and gives Escape and then x.
TEST(KeyDecoder, TimeoutIsConfigurable) {
  KeyDecoder slow(200);
  slow.Feed("\x1b", 0);
  slow.Feed("x", 150);
  EXPECT_EQ(Keys(slow), std::vector<BiosKey>{Ext(0x2D)});
  KeyDecoder fast(5);
  fast.Feed("\x1b", 0);
  fast.Feed("x", 10);
  EXPECT_EQ(Keys(fast), (std::vector<BiosKey>{Ch(27), Ch('x')}));
}

TEST(KeyDecoder, NewInputAfterACompletedSequenceStartsItsOwnTimeout) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[", 0);
  decoder.Feed("A\x1b", 30);  // Up completes; the new ESC waits from 30
  // The second ESC is 30 ms old here and the first one 60. Measuring from the older one could end
  // the wait too soon and turn Alt-X into Escape and x.
  decoder.Feed("x", 60);
  EXPECT_EQ(Keys(decoder), (std::vector<BiosKey>{Ext(0x48), Ext(0x2D)}));
}

// ESC [1;5R has two meanings, Ctrl-F3 or a cursor at row 1, column 5, and the bytes alone cannot
// settle it. The decoder takes it as the key until ExpectCursorReport has announced a report.
TEST(KeyDecoder, CursorReportIsAKeyUnlessAsked) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[1;5R", 0);
  TerminalInput input;
  ASSERT_TRUE(decoder.Next(input));
  EXPECT_EQ(input.What, TerminalInput::Key);
  EXPECT_EQ(input.KeyWord, Ext(0x60));

  decoder.ExpectCursorReport();
  // Two identical sequences in one read show that the request is used up by the first: it becomes
  // the report, and the second is Ctrl-F3 again.
  decoder.Feed("\x1b[1;5R\x1b[1;5R", 10);
  ASSERT_TRUE(decoder.Next(input));
  EXPECT_EQ(input.What, TerminalInput::CursorReport);
  EXPECT_EQ(input.Row, 1);
  EXPECT_EQ(input.Column, 5);
  ASSERT_TRUE(decoder.Next(input));  // only one report was asked for
  EXPECT_EQ(input.What, TerminalInput::Key);
  EXPECT_EQ(input.KeyWord, Ext(0x60));
}

// A key word does not say which modifiers were down, so the decoder passes them along in Shift.
// They come from several sources: the modifier field, an ESC prefix, or a control byte such as
// 0x01. Tab is the exception among the control bytes: it has the value of Ctrl-I but reports no
// Ctrl.
TEST(KeyDecoder, KeysCarryTheirModifiersForTheShiftState) {
  const struct {
    const char* Why;
    const char* Bytes;
    std::uint8_t Shift;
  } cases[] = {
      {"Ctrl-F3", "\x1b[1;5R", ShiftBit::Ctrl},
      {"Alt-X by ESC prefix", "\x1bx", ShiftBit::Alt},
      {"Alt-F1", "\x1b[1;3P", ShiftBit::Alt},
      {"Ctrl-letter byte", "\x01", ShiftBit::Ctrl},
      {"plain F1", "\x1bOP", 0},
      {"Tab is no Ctrl-I", "\t", 0},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    decoder.Feed(c.Bytes, 0);
    TerminalInput input;
    ASSERT_TRUE(decoder.Next(input)) << c.Why;
    // Masked to Ctrl and Alt, so the test makes no demand on other bits that Shift may carry.
    EXPECT_EQ(input.Shift & (ShiftBit::Ctrl | ShiftBit::Alt), c.Shift) << c.Why;
  }
}

// Both answers arrive in one read and come out in order, one input each, and the last Next
// confirms that nothing else was queued. The flags value is the number after the marker, 15 here.
// The attributes are recognised even though their last parameter is empty.
TEST(KeyDecoder, AnswersToOurQueries) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[?15u\x1b[?62;c", 0);
  TerminalInput input;
  ASSERT_TRUE(decoder.Next(input));
  EXPECT_EQ(input.What, TerminalInput::KeyboardFlags);
  EXPECT_EQ(input.Flags, 15);
  ASSERT_TRUE(decoder.Next(input));
  EXPECT_EQ(input.What, TerminalInput::DeviceAttributes);
  EXPECT_FALSE(decoder.Next(input));
}

TEST(KeyDecoder, KittyModifierPressAndReleaseTrackTheShiftState) {
  // In these sequences the first field is the key and the second the modifiers, with the event
  // type after a colon: 3 is a release, and no event type means a press. A modifier value of 65 is
  // 1 plus 64 for caps lock. Held is the state expected once all of the step's bytes are in, so a
  // step with two releases is checked only after the second.
  const struct {
    const char* Why;
    const char* Bytes;
    std::uint8_t Held;
  } steps[] = {
      {"left Ctrl down", "\x1b[57442;5u", ShiftBit::Ctrl},
      {"right Ctrl down too", "\x1b[57448;5u", ShiftBit::Ctrl},
      {"left Ctrl up, right still down", "\x1b[57442;5:3u", ShiftBit::Ctrl},
      {"right Ctrl up", "\x1b[57448;1:3u", 0},
      {"left Shift down", "\x1b[57441;2u", ShiftBit::LeftShift},
      {"right Shift down", "\x1b[57447;2u", ShiftBit::LeftShift | ShiftBit::RightShift},
      {"both up", "\x1b[57441;2:3u\x1b[57447;1:3u", 0},
      {"left Alt down", "\x1b[57443;3u", ShiftBit::Alt},
      {"Alt up", "\x1b[57443;1:3u", 0},
      {"caps lock on with a key", "\x1b[97;65;65u", ShiftBit::CapsLock},
      {"a key without Alt clears a missed release", "\x1b[57443;3u\x1b[98;1u", 0},
  };
  // One decoder serves all the steps, because each depends on the state left by those before it:
  // releasing the left Ctrl keeps Ctrl held only because the right one went down a step earlier.
  // The order of the rows therefore matters. The last step presses Alt and never releases it; the
  // letter that follows reports no modifiers, and that clears it.
  KeyDecoder decoder;
  for (const auto& step : steps) {
    decoder.Feed(step.Bytes, 0);
    // HeldModifiers is read without calling Next, so the state has to follow the bytes as they are
    // fed and not as the queue is emptied.
    EXPECT_EQ(decoder.HeldModifiers(), step.Held) << step.Why;
  }
}

TEST(KeyDecoder, ArbitraryBytesNeverLeaveItStuck) {
  // Garbage from a line or a confused terminal: whatever arrives, after the
  // timeout nothing waits any more and the next key decodes cleanly.
  std::uint32_t seed = 12345;
  // A small generator with a fixed seed repeats the same bytes in every run, so a failing round
  // can be reproduced by its number. The unsigned arithmetic wraps without harm. Bits 16 to 23 are
  // returned because the low bits of such a generator repeat after short periods.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
  for (int round = 0; round < 300; ++round) {
    KeyDecoder decoder;
    std::string bytes;
    const int length = 1 + static_cast<int>(next() % 40);
    for (int i = 0; i < length; ++i) {
      const unsigned b = next();
      // Plain random bytes would seldom open a sequence. Values divisible by 5, about a fifth of
      // them, become ESC, and the remaining multiples of 7 become [: 10 turns into ESC, 14 into [,
      // and 35 into ESC because the test for 5 comes first.
      bytes.push_back(static_cast<char>(b % 5 == 0 ? 0x1B : b % 7 == 0 ? '[' : b));
    }
    std::size_t pos = 0;
    std::int64_t now = 0;
    while (pos < bytes.size()) {
      // Pieces are 1 to 6 bytes long. The last may reach past the end: substr shortens it, and pos
      // then passes the size, which ends the loop.
      const std::size_t piece = 1 + next() % 6;
      decoder.Feed(bytes.substr(pos, piece), now);
      pos += piece;
      // Gaps of 0 to 49 ms let some sequences continue across reads. The clock never runs
      // backwards.
      now += static_cast<std::int64_t>(next() % 50);
    }
    decoder.Tick(now + 1000);
    EXPECT_EQ(decoder.MsUntilDeadline(now + 1000), -1) << round;
    // Takes out whatever the garbage produced and ignores it, so that the comparison below sees F1
    // alone.
    Keys(decoder);
    decoder.Feed("\x1bOP", now + 2000);
    EXPECT_EQ(Keys(decoder), std::vector<BiosKey>{Ext(0x3B)}) << round;
  }
}

// The parse step alone: what the bytes of a sequence are, before any of
// them is given a meaning.
TEST(KeyDecoder, ScansASequenceIntoItsParts) {
  using CS = ControlSequence;
  // Length counts from the ESC and tells the caller how many bytes to consume. A broken sequence
  // leaves out the byte that broke it: ESC [1; followed by a new ESC has length 4, and decoding
  // resumes at that ESC. The parts are filled in only for a complete sequence. The $ is read by
  // its place: after digits in CSI it ends the sequence, as in ESC [13$, but as the first byte or
  // in SS3 it is an intermediate with the final byte still to come.
  const struct {
    const char* Why;
    std::string Bytes;
    decltype(CS::Shape) Shape;
    char Private;
    std::string Parameters, Intermediates;
    char Final;
    std::size_t Length;
  } cases[] = {
      {"CSI with a modifier", "\x1b[1;5R", CS::Complete, 0, "1;5", "", 'R', 6},
      {"a private marker", "\x1b[?62;22c", CS::Complete, '?', "62;22", "", 'c', 9},
      {"the mouse's marker", "\x1b[<0;10;5M", CS::Complete, '<', "0;10;5", "", 'M', 10},
      {"SS3 with the modifier only", "\x1bO5P", CS::Complete, 0, "5", "", 'P', 4},
      {"kitty sub-fields", "\x1b[97:65;2u", CS::Complete, 0, "97:65;2", "", 'u', 10},
      {"an intermediate byte", "\x1b[1 q", CS::Complete, 0, "1", " ", 'q', 5},
      {"rxvt's $ after a digit is the final byte", "\x1b[13$", CS::Complete, 0, "13", "", '$', 5},
      {"$ first is an intermediate", "\x1b[$x", CS::Complete, 0, "", "$", 'x', 4},
      {"$ in SS3 is an intermediate", "\x1bO1$P", CS::Complete, 0, "1", "$", 'P', 5},
      {"a marker later on stays with the parameters", "\x1b[1?~", CS::Complete, 0, "1?", "", '~', 5},
      {"no final byte yet", "\x1b[1;5", CS::Unfinished, 0, "", "", 0, 5},
      {"the introducer alone", "\x1b[", CS::Unfinished, 0, "", "", 0, 2},
      {"broken by a control byte, which is kept", "\x1b[1;\x1b[A", CS::Broken, 0, "", "", 0, 4},
      {"broken by a byte beyond ASCII", "\x1b[1\xc3", CS::Broken, 0, "", "", 0, 3},
  };
  for (const auto& c : cases) {
    const ControlSequence seq = ScanControlSequence(c.Bytes);
    EXPECT_EQ(seq.Shape, c.Shape) << c.Why;
    // The introducer is the byte after the ESC, [ or O, and it is expected for unfinished and
    // broken sequences as well, unlike the other parts.
    EXPECT_EQ(seq.Introducer, c.Bytes[1]) << c.Why;
    EXPECT_EQ(seq.Private, c.Private) << c.Why;
    EXPECT_EQ(seq.Parameters, c.Parameters) << c.Why;
    EXPECT_EQ(seq.Intermediates, c.Intermediates) << c.Why;
    EXPECT_EQ(seq.Final, c.Final) << c.Why;
    EXPECT_EQ(seq.Length, c.Length) << c.Why;
  }
}

// Semicolons separate fields and colons separate sub-fields, and an empty place is kept as -1 so
// that later ones do not move: 1089::99 gives 1089, -1, 99. At most four fields are stored. A
// number keeps its first eight digits, so 123456789 becomes 12345678 and cannot overflow an int.
// With no parameters at all, the finals u and ~ still give one empty field, while A gives none.
TEST(KeyDecoder, ParsesTheFieldsOfASequence) {
  const struct {
    const char* Why;
    std::string Bytes;
    bool Parsed;
    std::vector<std::vector<int>> Fields;  // -1: a missing number
  } cases[] = {
      {"two fields", "\x1b[1;5R", true, {{1}, {5}}},
      {"no parameters", "\x1b[A", true, {}},
      {"a kitty key has its first field even when empty", "\x1b[u", true, {{-1}}},
      {"so has a VT220 key", "\x1b[~", true, {{-1}}},
      {"sub-fields and an empty field", "\x1b[97:65;;2u", true, {{97, 65}, {-1}, {2}}},
      {"an empty sub-field", "\x1b[1089::99;5u", true, {{1089, -1, 99}, {5}}},
      {"fields past the fourth are ignored", "\x1b[1;2;3;4;5~", true, {{1}, {2}, {3}, {4}}},
      {"a long number stops growing", "\x1b[123456789~", true, {{12345678}}},
      {"after a private marker", "\x1b[?15u", true, {{15}}},
      {"an intermediate byte", "\x1b[1 q", false, {}},
      {"a private marker out of place", "\x1b[1?~", false, {}},
  };
  for (const auto& c : cases) {
    const ControlSequence seq = ScanControlSequence(c.Bytes);
    // The rows that must be rejected are complete sequences too, so it is ParseCsiFields that
    // turns them down and not the scan.
    ASSERT_EQ(seq.Shape, ControlSequence::Complete) << c.Why;
    CsiFields fields;
    EXPECT_EQ(ParseCsiFields(seq, fields), c.Parsed) << c.Why;
    // The contents of fields are not checked after a rejected parse, so nothing should rely on
    // them.
    if (!c.Parsed) continue;
    // The counts are asserted before the values are read: a wrong count ends the test instead of
    // letting the loops index places that were never filled.
    ASSERT_EQ(fields.Count, static_cast<int>(c.Fields.size())) << c.Why;
    for (std::size_t f = 0; f < c.Fields.size(); ++f) {
      const int field = static_cast<int>(f);
      ASSERT_EQ(fields.SubCount[f], static_cast<int>(c.Fields[f].size())) << c.Why << ", field " << f;
      for (std::size_t sub = 0; sub < c.Fields[f].size(); ++sub)
        EXPECT_EQ(fields.At(field, static_cast<int>(sub)), c.Fields[f][sub]) << c.Why << ", field " << f;
    }
  }
}

}  // namespace

namespace {

// What the decoder gave, keys and answers alike, in order: a key as its
// word, an answer as its kind's name.
std::vector<std::string> Inputs(KeyDecoder& decoder) {
  // Turning each input into text lets keys and answers of different kinds share one list, so their
  // order relative to each other is compared as well.
  std::vector<std::string> said;
  TerminalInput input;
  while (decoder.Next(input)) {
    switch (input.What) {
      case TerminalInput::Key: said.push_back("key " + std::to_string(input.KeyWord)); break;
      case TerminalInput::CursorReport:
        said.push_back("cursor " + std::to_string(input.Row) + ";" + std::to_string(input.Column));
        break;
      case TerminalInput::KeyboardFlags: said.push_back("flags " + std::to_string(input.Flags)); break;
      case TerminalInput::DeviceAttributes: said.push_back("attributes"); break;
      // Flags does double duty: for this kind it holds the first number of the answer, so ESC
      // [>41;379;0c is listed as type 41.
      case TerminalInput::SecondaryAttributes: said.push_back("type " + std::to_string(input.Flags)); break;
      case TerminalInput::DeviceString: said.push_back("string " + input.Text); break;
      // Modifier changes leave no entry, so a comparison made through this helper does not show
      // them.
      case TerminalInput::Modifiers: break;
    }
  }
  return said;
}

// Must spell a key exactly as Inputs does, or no expected list would match.
std::string KeyText(BiosKey key) { return "key " + std::to_string(key); }

struct Answer {
  const char* Why;
  std::string Bytes;
  std::vector<std::string> Said;  // empty: consumed, and nothing is said of it
};

// The answers a terminal gives to queries, ours or another program's.
const Answer Answers[] = {
    {"xterm's name and version", "\x1bP>|XTerm(379)\x1b\\", {"string >|XTerm(379)"}},
    {"tmux's, which ends with BEL", "\x1bP>|tmux 3.3a\a", {"string >|tmux 3.3a"}},
    {"an empty version", "\x1bP>|\x1b\\", {"string >|"}},
    {"a setting (DECRQSS)", "\x1bP1$r0;1m\x1b\\", {"string 1$r0;1m"}},
    {"the unit id (DECRPTUI)", "\x1bP!|7E565445\x1b\\", {"string !|7E565445"}},
    {"a terminfo capability (XTGETTCAP)", "\x1bP1+r544e=787465726d\x1b\\", {"string 1+r544e=787465726d"}},
    {"secondary attributes", "\x1b[>41;379;0c", {"type 41"}},
    {"primary attributes", "\x1b[?64;1;2;6;9;15;18;21;22c", {"attributes"}},
    {"primary attributes longer than any key",
     "\x1b[?65;1;2;3;4;6;7;8;9;15;16;17;18;21;22;28;29;42;44;52;60c",
     {"attributes"}},
    {"kitty's keyboard flags", "\x1b[?31u", {"flags 31"}},
    {"a cursor report no key looks like", "\x1b[24;80R", {"cursor 24;80"}},
    {"the window size in characters", "\x1b[8;25;80t", {}},
    {"a mode report (DECRPM)", "\x1b[?2026;2$y", {}},
};

// Expected lists are put together in the order of the bytes: keys before, the answer, keys after.
// An answer that says nothing contributes an empty list, and the keys on both sides then stand
// next to each other.
std::vector<std::string> Joined(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                const std::vector<std::string>& c) {
  std::vector<std::string> all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.end());
  return all;
}

// Keys typed on either side of an answer: a letter, Up, Alt-P and Escape.
const struct {
  // Escape in front of an answer is the hard neighbour, because ESC before another sequence can
  // also mean Alt, as it does in ESC ESC [A. Before an answer it has to stay a key of its own.
  const char* Why;
  std::string Before, After;
  std::vector<std::string> KeysBefore, KeysAfter;
} Neighbours[] = {
    {"alone", "", "", {}, {}},
    {"between a letter and Up", "a", "\x1b[A", {KeyText(Ch('a'))}, {KeyText(Ext(0x48))}},
    {"after Alt-P", "\x1bp", "x", {KeyText(Ext(0x19))}, {KeyText(Ch('x'))}},
    {"after Escape, before F1", "\x1b", "\x1bOP", {KeyText(Ch(27))}, {KeyText(Ext(0x3B))}},
};

// Each answer, whole and parted at every byte, between keys: the answer is
// consumed and the keys around it stay as they are.
TEST(KeyDecoderAnswers, AnAnswerPartedAnywhereAmongKeysIsNeverAKey) {
  for (const Answer& a : Answers) {
    for (const auto& n : Neighbours) {
      const std::string bytes = n.Before + a.Bytes + n.After;
      const std::vector<std::string> expected = Joined(n.KeysBefore, a.Said, n.KeysAfter);
      // A cut of 0 makes the first read empty, which covers the whole input arriving at once and
      // shows that an empty Feed does no harm. Cuts inside the neighbouring keys are tried too.
      for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        KeyDecoder decoder;
        decoder.Feed(bytes.substr(0, cut), 0);
        decoder.Feed(bytes.substr(cut), 10);
        decoder.Tick(5000);
        EXPECT_EQ(Inputs(decoder), expected) << a.Why << ", " << n.Why << ", cut after " << cut;
      }
      KeyDecoder byteByByte;
      // At one byte per millisecond the gaps are tiny, but the longest answer takes more than 50
      // ms from its ESC to its last byte.
      for (std::size_t i = 0; i < bytes.size(); ++i) byteByByte.Feed(bytes.substr(i, 1), static_cast<std::int64_t>(i));
      byteByByte.Tick(5000);
      EXPECT_EQ(Inputs(byteByByte), expected) << a.Why << ", " << n.Why << ", a byte at a time";
    }
  }
}

// An answer long after its query, after keys whose ESC timeout has passed;
// and one parted by more than the ESC timeout once it has begun as only an
// answer does (past ESC P and the first byte of its opening, past CSI and
// its marker).
TEST(KeyDecoderAnswers, ALateAnswerOrOneSlowInPiecesIsStillAnAnswer) {
  for (const Answer& a : Answers) {
    KeyDecoder late;
    late.Feed("\x1b", 0);
    // Settles the ESC as Escape before the answer comes. The q in front of the answer then has to
    // be a plain letter and not Alt-Q.
    late.Tick(100);
    late.Feed("q" + a.Bytes + "w", 2000);
    late.Tick(9000);
    EXPECT_EQ(Inputs(late), Joined({KeyText(Ch(27)), KeyText(Ch('q'))}, a.Said, {KeyText(Ch('w'))})) << a.Why;
    if (a.Bytes[1] == '[' && a.Bytes[2] != '?' && a.Bytes[2] != '>') continue;  // no marker: could be a key
    // Three bytes are the least that mark an answer: ESC P and one more, or ESC [ and its marker.
    // With a shorter first piece the ESC timeout applies, and the bytes would come out as keys.
    for (std::size_t cut = 3; cut < a.Bytes.size(); ++cut) {
      KeyDecoder slow;
      slow.Feed(a.Bytes.substr(0, cut), 0);
      // Well past the ESC timeout nothing may have been given out, since keys released here could
      // not be taken back when the rest arrives. The rest comes 50 ms before the answer timeout,
      // so the clock rises only while four ESC timeouts are shorter than that.
      slow.Tick(KeyDecoder::DefaultEscTimeoutMs * 4);
      EXPECT_FALSE(slow.HasInput()) << a.Why << ", cut after " << cut;
      slow.Feed(a.Bytes.substr(cut) + "z", KeyDecoder::AnswerTimeoutMs - 50);
      slow.Tick(9000);
      EXPECT_EQ(Inputs(slow), Joined({}, a.Said, {KeyText(Ch('z'))})) << a.Why << ", cut after " << cut;
    }
  }
}

// What a person types that starts as an answer does stays the keys it is,
// and comes no later than the ESC timeout unless it could still become one.
TEST(KeyDecoderAnswers, AltPAndItsNeighboursTypedStayKeys) {
  const BiosKey altP = Ext(0x19), altBackslash = Ext(0x2B);
  const struct {
    const char* Why;
    // The reads of one case with their arrival times, which must rise. Two reads 80 ms apart are
    // typed separately, and one read stands for bytes that came together.
    std::vector<std::pair<std::int64_t, std::string>> Reads;
    std::vector<BiosKey> Keys;
  } cases[] = {
      {"Alt-P as ESC P", {{0, "\x1bP"}}, {altP}},
      {"Alt-P, then Alt-\\ in the same read", {{0, "\x1bP\x1b\\"}}, {altP, altBackslash}},
      {"Alt-P, then Alt-\\ later", {{0, "\x1bP"}, {80, "\x1b\\"}}, {altP, altBackslash}},
      {"Alt-P and a letter", {{0, "\x1bPx"}}, {altP, Ch('x')}},
      {"Alt-P twice", {{0, "\x1bP\x1bP"}}, {altP, altP}},
      {"Alt-P and F1", {{0, "\x1bP\x1bOP"}}, {altP, Ext(0x3B)}},
      {"Alt-P and a digit", {{0, "\x1bP1"}}, {altP, Ch('1')}},
      {"Alt-P, 1 and $ typed at once", {{0, "\x1bP1$x"}}, {altP, Ch('1'), Ch('$'), Ch('x')}},
      {"Alt-P and > typed at once", {{0, "\x1bP>"}}, {altP, Ch('>')}},
      {"Alt-P, > and Enter", {{0, "\x1bP>\r"}}, {altP, Ch('>'), Ch(13)}},
      {"Alt-P and |", {{0, "\x1bP|"}}, {altP, Ch('|')}},
      {"Alt-\\ alone", {{0, "\x1b\\"}}, {altBackslash}},
      {"Alt-[ and ? apart", {{0, "\x1b["}, {80, "?"}}, {Ext(0x1A), Ch('?')}},
  };
  // ESC P is both Alt-P and the opening of a device string. When the bytes after it fit no known
  // opening, or the opening is never completed, all of them are given back as keys in order: ESC
  // P1$x yields Alt-P, 1, $ and x, because an r would have been needed after the $.
  for (const auto& c : cases) {
    KeyDecoder decoder;
    for (const auto& [at, bytes] : c.Reads) decoder.Feed(bytes, at);
    decoder.Tick(9000);
    EXPECT_EQ(Keys(decoder), c.Keys) << c.Why;
  }
  KeyDecoder lone;
  lone.Feed("\x1bP", 100);
  EXPECT_EQ(lone.MsUntilDeadline(100), KeyDecoder::DefaultEscTimeoutMs) << "a lone ESC P waits as a lone ESC does";
  // Ticks exactly at the deadline, which is enough to release Alt-P.
  lone.Tick(100 + KeyDecoder::DefaultEscTimeoutMs);
  EXPECT_EQ(Keys(lone), std::vector<BiosKey>{altP});
  // The > after ESC P changes the wait from the ESC timeout to the longer answer timeout. A person
  // who types Alt-P and > in one burst therefore sees both keys later, but does not lose them.
  KeyDecoder begun;
  begun.Feed("\x1bP>", 100);
  EXPECT_EQ(begun.MsUntilDeadline(100), KeyDecoder::AnswerTimeoutMs) << "what only an answer begins with waits longer";
}

// Past the length of any answer, or cut off by its timeout, an answer is
// dropped; what comes after it decodes afresh.
TEST(KeyDecoderAnswers, AnAnswerCutOffIsDropped) {
  KeyDecoder cut;
  cut.Feed("\x1bP>|XTerm(3", 0);
  // The opening >| is complete here, so the text is known to be an answer and is dropped at the
  // timeout, not replayed as typing. Without that, the x fed 1 ms later would be taken as part of
  // the string.
  cut.Tick(KeyDecoder::AnswerTimeoutMs);
  cut.Feed("x", KeyDecoder::AnswerTimeoutMs + 1);
  EXPECT_EQ(Keys(cut), std::vector<BiosKey>{Ch('x')});
  KeyDecoder broken;
  // Inside a string an ESC may begin the terminator ESC \, but here [ follows. The unfinished
  // string is dropped and the ESC is used again as the start of Up. No Tick is needed for this.
  broken.Feed("\x1bP>|XTerm(3\x1b[A", 0);
  EXPECT_EQ(Keys(broken), std::vector<BiosKey>{Ext(0x48)}) << "a new sequence ends it";
  KeyDecoder endless;
  endless.Feed("\x1bP>|" + std::string(400, 'y'), 0);
  endless.Tick(9000);
  // The input is 4 opening bytes and 400 letters, 404 in all. The first 256 are dropped and the
  // other 148 come out as typed letters, so a string that never ends cannot swallow input for
  // good.
  EXPECT_EQ(Keys(endless).size(), 400u + 4 - 256) << "at most an answer's length is dropped";
}

}  // namespace

namespace {

// The end's watch for the last answer, fed a byte at a time: only the
// primary attributes end the wait, not the other answers that end in c.
TEST(KeyDecoderAnswers, TheEndWatchesForThePrimaryAttributesAlone) {
  // The rows differ in what stands between ESC [ and the final byte: the ? marker together with a
  // final c is what counts. The secondary attributes end in c but have >, the keyboard flags have
  // ? but end in u, and a typed ESC [c has no marker at all.
  const struct {
    const char* Why;
    std::string Bytes;
    bool Seen;
  } cases[] = {
      {"the primary attributes", "\x1b[?64;1;2;6;9;15;18;21;22c", true},
      {"after keys and other answers", "k\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b[?62c", true},
      {"the secondary attributes alone", "\x1b[>41;379;0c", false},
      {"kitty's flags", "\x1b[?31u", false},
      {"a mode report", "\x1b[?2026;2$y", false},
      {"typed c after Alt-[", "\x1b[c", false},
  };
  for (const auto& c : cases) {
    PrimaryAttributesWatch watch;
    bool seen = false;
    // Each call overwrites the last result, so what is compared is the reply to the final byte,
    // where the answer ends. The watch has to remember its place between calls, as no single byte
    // could match by itself.
    for (const char byte : c.Bytes) seen = watch.Seen(&byte, 1);
    EXPECT_EQ(seen, c.Seen) << c.Why;
    // A second watch starts from a clean state. Given everything in one read, it must find the
    // answer behind the keys and other answers that come before it.
    PrimaryAttributesWatch whole;
    EXPECT_EQ(whole.Seen(c.Bytes.data(), c.Bytes.size()), c.Seen) << c.Why << ", in one read";
  }
}

}  // namespace
