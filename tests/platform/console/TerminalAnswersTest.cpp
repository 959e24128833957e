// What the terminal says of itself decides what the console sends it: the
// test holds a pseudo-terminal's side, answers the console's queries as one
// terminal or another does, and reads what reaches it.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PtyTerminal.h"
#include "platform/console/Charset.h"
#include "platform/console/KeyDecoder.h"
#include "platform/console/TermInterpreter.h"
#include "platform/console/TerminalConsole.h"
#include "platform/console/TerminalInfo.h"
#include "platform/console/Video.h"

namespace {

// Sets environment variables for the life of the object, then puts back
// what was there.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
      if (value != nullptr) setenv(name, value, 1);
      else unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A console opened on a pseudo-terminal that answers its start's queries
// with `answers`; what the start wrote is read away.
void OpenAnswered(PtyTerminal& pty, TerminalConsole& console, const std::string& answers) {
  ASSERT_TRUE(pty.Ok());
  pty.Type(answers);
  ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
  pty.Output();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string MetaOn = "\x1b[?1036;1039h", MetaBack = "\x1b[?1036;1039r", Grow = "\x1b[8;25;80t";

// Each terminal's answers to the start's queries, and where the xterm-only
// modes must then go.
TEST(TerminalAnswers, TheXtermModesGoOnlyWhereXtermIs) {
  const struct {
    const char* Why;
    const char* Term;
    const char* Answers;
    const char* Tmux;
    std::string Enter, Leave;  // what must reach the terminal; empty: neither mode at all
  } cases[] = {
      {"xterm names itself", "xterm", "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;18;21;22c", nullptr,
       MetaOn, MetaBack},
      {"kitty names itself, though TERM says xterm", "xterm-kitty",
       "\x1b[?0u\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;26c\x1b[?62;c", nullptr, "", ""},
      {"st answers only the attributes", "st-256color", "\x1b[?6c\x1b[?6c", nullptr, "", ""},
      {"a status report left by an earlier program does not hide the version", "xterm",
       "\x1bP>|XTerm(379)\x1b\\\x1bP1$r0m\x1b\\\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;18;21;22c", nullptr, MetaOn,
       MetaBack},
      {"an old xterm answers no version", "xterm", "\x1b[>41;330;0c\x1b[?64;1c", nullptr, MetaOn, MetaBack},
      {"tmux: through its pass-through", "tmux-256color", "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[?1;2c", "/tmp/t",
       "\x1bPtmux;\x1b\x1b[?1036;1039s\x1b\x1b[?1036;1039h\x1b\\", "\x1bPtmux;\x1b\x1b[?1036;1039r\x1b\\"},
      {"GNU screen: through its pass-through", "screen", "\x1b[>83;40900;0c\x1b[?1;2c", nullptr,
       "\x1bP\x1b[?1036;1039s\x1b[?1036;1039h\x1b\\", "\x1bP\x1b[?1036;1039r\x1b\\"},
  };
  for (const auto& c : cases) {
    const ScopedEnv env{{"TERM", c.Term}, {"TMUX", c.Tmux}, {"STY", nullptr}, {"LC_ALL", "C.UTF-8"}};
    PtyTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.Type(c.Answers);
    TerminalConsole console;
    ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
    const std::string opening = pty.Output();
    const bool asked = std::string(c.Term).substr(0, 2) != "st";
    EXPECT_EQ(Has(opening, "\x1b[>q") && Has(opening, "\x1b[>c"), asked)
        << c.Why << ": asked its name only where TERM may be xterm's";
    console.Close();
    const std::string closing = pty.Output();
    if (c.Enter.empty()) {
      EXPECT_FALSE(Has(opening + closing, "1036")) << c.Why;
      EXPECT_FALSE(Has(opening, Grow)) << c.Why;
    } else {
      EXPECT_TRUE(Has(opening, c.Enter)) << c.Why;
      EXPECT_TRUE(Has(closing, c.Leave)) << c.Why;
    }
    EXPECT_EQ(pty.Unread(), 0) << c.Why << ": every answer was read";
  }
}

TEST(TerminalAnswers, ReachFromWhatTheTerminalSaid) {
  EXPECT_EQ(XtermReachFor("xterm-256color", "", -1, false, false), XtermReach::Direct);
  EXPECT_EQ(XtermReachFor("xterm-256color", ">|WezTerm 2023", -1, false, false), XtermReach::None);
  EXPECT_EQ(XtermReachFor("vt220", "", 1, false, false), XtermReach::None);
  EXPECT_EQ(XtermReachFor("screen.xterm-256color", "", -1, true, false), XtermReach::TmuxPassThrough);
  EXPECT_EQ(XtermReachFor("screen", "", -1, false, true), XtermReach::ScreenPassThrough);
  EXPECT_EQ(XtermReachFor("screen", "", 84, false, true), XtermReach::TmuxPassThrough) << "tmux inside screen";
}

// A terminal that answers late: the answer comes after the start stopped
// waiting, just before the end; it must not be left for the shell.
TEST(TerminalAnswers, AnAnswerStillOwedAtTheEndIsReadBeforeTheShellGetsIt) {
  const ScopedEnv env{{"TERM", "xterm"}, {"TMUX", nullptr}, {"STY", nullptr}};
  PtyTerminal pty;
  ASSERT_TRUE(pty.Ok());
  TerminalConsole console;
  ASSERT_TRUE(console.OpenTerminal(pty.Slave()));  // nothing answers: the wait times out
  pty.Output();
  pty.Type("\x1b[?64;1;2;6;9;15;18;21;22c");
  console.Close();
  EXPECT_EQ(pty.Unread(), 0) << "the shell would run the answer as commands";
}

// With back-colour-erase missing (TERM=screen), the blanks of a coloured
// frame are written in their colour and show on a terminal that erases in
// its own background.
TEST(TerminalAnswers, ScreenGetsItsColouredBlanksWritten) {
  for (const char* term : {"screen", "xterm"}) {
    const ScopedEnv env{{"TERM", term}, {"TMUX", nullptr}, {"STY", nullptr}};
    PtyTerminal pty;
    TerminalConsole console;
    OpenAnswered(pty, console, "\x1b[?1;2c");
    VideoMemory video;
    for (int i = 0; i < VideoColumns * ScreenRows; ++i) {
      video.Bytes[i * 2] = i % 80 < 10 ? 'x' : ' ';
      video.Bytes[i * 2 + 1] = 0x1F;
    }
    console.Present(video);
    TermInterpreter shown;
    shown.SetBackColorErase(std::string(term) != "screen");
    shown.Feed(pty.Output());
    EXPECT_EQ(shown.Compare(video.Bytes), "") << term;
    console.Close();
  }
}

TEST(TerminalAnswers, TheLocaleCharacterSetIsWrittenAndRead) {
  const ScopedEnv env{{"TERM", "xterm"}, {"LC_ALL", "C"}, {"TMUX", nullptr}, {"STY", nullptr}};
  PtyTerminal pty;
  TerminalConsole console;
  OpenAnswered(pty, console, "\x1b[?1;2c");
  VideoMemory video;
  const std::uint8_t row[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xB0, 0x82, 'A'};
  for (std::size_t i = 0; i < sizeof row; ++i) {
    video.Bytes[i * 2] = row[i];
    video.Bytes[i * 2 + 1] = 0x17;
  }
  console.Present(video);
  const std::string out = pty.Output();
  for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "ASCII only on an ASCII terminal";
  EXPECT_TRUE(Has(out, "\x1b(0lqkxa\x1b(BeA"))
      << "the frame in xterm's line-drawing set, e without its accent: " << out;
  pty.Type("\xe3");  // Alt-C of an xterm that sets the eighth bit
  BiosKey key = 0;
  for (int i = 0; i < 50 && !console.KeyWaiting(); ++i) {}
  if (console.KeyWaiting()) key = console.ReadKey();
  EXPECT_EQ(key, ExtendedKey(0x2E));
  console.Close();
}

TEST(TerminalAnswers, ASingleByteSetShowsTheGlyphsItHas) {
  const TerminalCharset latin1 = TerminalCharset::ForCodeset("ISO-8859-1");
  ASSERT_FALSE(latin1.IsUtf8());
  std::string out;
  for (std::uint8_t ch : {0x82, 0xE1, 0xC4, 0xDB, 0x41}) latin1.Append(out, ch);
  EXPECT_EQ(out, "\xe9\xdf-#A") << "e acute and sharp s as Latin-1 has them, the frame and block in ASCII";
  TerminalCharset withLines = latin1;
  withLines.UseLineDrawing("``aaffggjjkkllmmnnooqqssttuuvvwwxx");
  EXPECT_EQ(withLines.LineDrawing(0xC4), 'q') << "a frame line the set lacks, from the line-drawing set";
  EXPECT_EQ(withLines.LineDrawing(0x82), 0) << "a letter the set has stays its own";
  EXPECT_EQ(withLines.LineDrawing(0xF8), 0) << "so does the degree sign, which Latin-1 has";
  std::string ascii;
  TerminalCharset::ForCodeset("ANSI_X3.4-1968").Append(ascii, 0x81);
  EXPECT_EQ(ascii, "u") << "u umlaut without its accent";
  EXPECT_EQ(latin1.Typed(0xE9).CodePoint, U'\u00E9');
  EXPECT_FALSE(latin1.Typed(0xE9).Meta);
  KeyDecoder decoder;
  decoder.SetCharset(latin1);
  decoder.Feed("\xe9", 0);
  TerminalInput input;
  ASSERT_TRUE(decoder.Next(input));
  EXPECT_EQ(input.KeyWord, CharKey(0x82)) << "typed in Latin-1, it is CP437's e acute";
  EXPECT_TRUE(TerminalCharset::ForCodeset("UTF-8").IsUtf8());
}

// A terminal that cannot show the screen is told so, in words, before
// anything is drawn.
TEST(TerminalAnswers, UnfitTerminalsAreNamed) {
  const struct {
    const char* Term;
    bool Fit;
  } cases[] = {{"dumb", false},  {"no-such-terminal", false},
               {"", false},      {"vt100", false},
               {"tty33", false}, {"xterm", true},
               {"screen", true}, {"linux", true}};
  for (const auto& c : cases) {
    const std::string why = UnfitTerminalReason(c.Term, ReadTerminalInfo(c.Term));
    EXPECT_EQ(why.empty(), c.Fit) << c.Term << ": " << why;
  }
  EXPECT_FALSE(ReadTerminalInfo("screen").BackColorErase);
  EXPECT_TRUE(ReadTerminalInfo("xterm").BackColorErase);
}

// The program itself on TERM=dumb: the message and status 2, and not one
// control sequence written to the terminal.
TEST(TerminalAnswers, TheProgramRefusesADumbTerminalUntouched) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TERM", "dumb", 1);
    execl(ZIRK_BINARY, ZIRK_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(Has(out, "dumb")) << out;
  EXPECT_FALSE(Has(out, "\x1b")) << out;
}

}  // namespace

namespace {

// kitty reports a lone Ctrl or Alt as it goes down and up; a key let go
// while a child program had the terminal is never reported to us.
TEST(TerminalAnswers, KittyHeldKeysFollowPressAndReleaseAndEndWithAChild) {
  const ScopedEnv env{{"TERM", "xterm-kitty"}, {"TMUX", nullptr}, {"STY", nullptr}};
  PtyTerminal pty;
  ASSERT_TRUE(pty.Ok());
  pty.Type("\x1b[?0u\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c");
  TerminalConsole console;
  ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
  ASSERT_EQ(console.Source(), TerminalConsole::ShiftSource::KittyProtocol);
  const struct {
    const char* Bytes;
    std::uint8_t Held;
  } steps[] = {
      {"\x1b[57443;3u", ShiftBit::Alt},                   // Alt down
      {"\x1b[57442;7u", ShiftBit::Alt | ShiftBit::Ctrl},  // Ctrl down with it
      {"\x1b[57443;7:3u", ShiftBit::Ctrl},                // Alt up
      {"\x1b[57442;5:3u", 0},                             // Ctrl up
      {"\x1b[57443;3u", ShiftBit::Alt},                   // Alt down again, as for Alt-J
  };
  for (const auto& s : steps) {
    pty.Type(s.Bytes);
    EXPECT_FALSE(console.KeyWaiting());
    EXPECT_EQ(console.ShiftState(), s.Held) << "after " << s.Bytes + 1;
  }
  console.Suspend();
  console.Resume();
  EXPECT_EQ(console.ShiftState(), 0) << "Alt was let go while the child ran";
  console.Close();
}

}  // namespace

namespace {

// The next key within a bound; 0xFFFF when none comes.
BiosKey NextKey(TerminalConsole& console) {
  for (int i = 0; i < 200 && !console.KeyWaitingNow(); ++i) usleep(5000);
  return console.KeyWaitingNow() ? console.ReadKey() : 0xFFFF;
}

const std::string LateAnswers = "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;18;21;22c";

// A slow link: 2,000 keys are typed ahead of the first screen, and the
// answers to the start's queries come 500 ms late, after the start stopped
// waiting for them, with more keys after them. Every key arrives, in order,
// and no byte of the answers becomes one (ESC P would be Alt-P, the version
// typed text).
TEST(TerminalAnswers, KeysTypedAheadAndAnswersComingLateAreTold) {
  const ScopedEnv env{{"TERM", "xterm"}, {"TMUX", nullptr}, {"STY", nullptr}, {"LC_ALL", "C.UTF-8"}};
  PtyTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const struct {
    const char* Bytes;
    BiosKey Key;
  } typed[] = {{"a", CharKey('a')},           {"\x1b[B", ExtendedKey(0x50)}, {"7", CharKey('7')},
               {"\x1bOP", ExtendedKey(0x3B)}, {"\x1bx", ExtendedKey(0x2D)},  {" ", CharKey(' ')}};
  std::string ahead;
  std::vector<BiosKey> expected;
  for (int i = 0; i < 2000; ++i) {
    ahead += typed[i % 6].Bytes;
    expected.push_back(typed[i % 6].Key);
  }
  for (BiosKey key : {CharKey('z'), ExtendedKey(0x44)}) expected.push_back(key);
  std::thread terminal([&] {
    if (!pty.WaitForRawMode()) return;
    pty.Type(ahead);
    usleep(500 * 1000);
    pty.Type(LateAnswers + "z\x1b[21~");
  });
  TerminalConsole console;
  const bool opened = console.OpenTerminal(pty.Slave());
  std::vector<BiosKey> keys;
  while (opened && keys.size() < expected.size()) {
    const BiosKey key = NextKey(console);
    if (key == 0xFFFF) break;
    keys.push_back(key);
  }
  terminal.join();
  ASSERT_TRUE(opened);
  usleep(100 * 1000);
  EXPECT_FALSE(console.KeyWaitingNow()) << "an answer became a key";
  ASSERT_EQ(keys.size(), expected.size());
  EXPECT_EQ(keys, expected);
  console.Close();
  EXPECT_EQ(pty.Unread(), 0);
}

// The secondary attributes come alone, the primary ones (the last answer)
// a moment later: the wait before a child program or the end goes on until
// the last, so that neither the child nor the shell reads it; a key typed
// before a child starts is kept for after it.
TEST(TerminalAnswers, TheWaitForOwedAnswersEndsWithTheLastOne) {
  const ScopedEnv env{{"TERM", "xterm"}, {"TMUX", nullptr}, {"STY", nullptr}};
  for (const bool child : {true, false}) {
    PtyTerminal pty;
    ASSERT_TRUE(pty.Ok());
    TerminalConsole console;
    ASSERT_TRUE(console.OpenTerminal(pty.Slave()));  // nothing answers: the start's wait times out
    pty.Output();
    pty.Type("k\x1b[>41;379;0c");
    std::thread terminal([&] {
      usleep(60 * 1000);
      pty.Type("\x1b[?64;1;2;6;9;15;18;21;22c");
    });
    if (child) console.Suspend();
    else console.Close();
    terminal.join();
    EXPECT_EQ(pty.Unread(), 0) << (child ? "the child" : "the shell") << " would read the primary attributes";
    if (!child) continue;
    console.Resume();
    EXPECT_EQ(NextKey(console), CharKey('k')) << "the key typed before the child is kept";
    EXPECT_FALSE(console.KeyWaitingNow()) << "no answer became a key";
    console.Close();
  }
}

}  // namespace
