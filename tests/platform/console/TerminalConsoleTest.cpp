// The terminal console on a pseudo-terminal: the test holds the terminal's
// side, answers the console's questions and types keys.
#include "platform/console/TerminalConsole.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "PtyTerminal.h"
#include "fixtures/Bounded.h"
#include "platform/Platform.h"
#include "platform/console/KeyDecoder.h"
#include "platform/console/TermInterpreter.h"
#include "platform/console/TerminalModes.h"

namespace {

// The console reads TERM, the locale and whether it runs inside tmux or
// screen: its tests run as in a plain xterm with a UTF-8 locale, whatever
// the environment that runs them. Tests of other terminals set their own.
class XtermEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("TMUX");
    unsetenv("STY");
  }
};
::testing::Environment* const xtermEnvironment = ::testing::AddGlobalTestEnvironment(new XtermEnvironment);

// Strips what the console writes around the frame (screen modes, queries)
// so that the interpreter sees only the painting.
std::string Painting(const std::string& out) {
  std::string s = out;
  for (const char* noise :
       {"\x1b[?1049h", "\x1b[?1049l", "\x1b[?7l", "\x1b[?7h", "\x1b[?u", "\x1b[>q", "\x1b[>c", "\x1b[c", "\x1b[>31u",
        "\x1b[<u", "\x1b[?1036;1039s", "\x1b[?1036;1039h", "\x1b[?1036;1039r"}) {
    for (std::size_t at; (at = s.find(noise)) != std::string::npos;) s.erase(at, std::strlen(noise));
  }
  return s;
}

BiosKey ReadSoon(TerminalConsole& console) {
  for (int i = 0; i < 50 && !console.KeyWaiting(); ++i) {}
  return console.KeyWaiting() ? console.ReadKey() : 0xFFFF;
}

TEST(TerminalConsole, OnAPseudoTerminalKeysArriveAndFramesArePainted) {
  PtyTerminal pty;
  ASSERT_TRUE(pty.Ok());
  pty.Type("\x1b[?62;22c");  // the device attributes answer; no kitty protocol
  TerminalConsole console;
  ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
  EXPECT_EQ(console.Source(), TerminalConsole::ShiftSource::None);
  const std::string opening = pty.Output();
  EXPECT_NE(opening.find("\x1b[?1049h"), std::string::npos) << "alternate screen";
  EXPECT_NE(opening.find("\x1b[?7l"), std::string::npos) << "autowrap off";
  EXPECT_NE(opening.find("\x1b[?25l"), std::string::npos) << "cursor hidden until placed";
  EXPECT_NE(opening.find("\x1b[?1036;1039s\x1b[?1036;1039h"), std::string::npos)
      << "meta and Alt send ESC (xterm would send Alt-C as E3h), the terminal's settings saved first";

  VideoMemory video;
  const char* text = "Hello \xC4\xC4 world";
  for (int i = 0; text[i] != 0; ++i) {
    video.Bytes[i * 2] = static_cast<std::uint8_t>(text[i]);
    video.Bytes[i * 2 + 1] = 0x1E;
  }
  video.CursorX = 3;
  video.CursorY = 1;
  video.CursorShown = true;
  console.Present(video);
  TermInterpreter term;
  term.Feed(Painting(pty.Output()));
  EXPECT_EQ(term.Compare(video.Bytes), "");
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CursorX(), 3);

  pty.Type("\x1b[1;5R");
  for (int i = 0; i < 50 && !console.KeyWaiting(); ++i) {}
  EXPECT_EQ(console.ShiftState(), ShiftBit::Ctrl) << "with no shift source, Ctrl shows while a Ctrl key arrives";
  EXPECT_EQ(ReadSoon(console), ExtendedKey(0x60)) << "Ctrl-F3, not a cursor report";
  pty.Type("\x1b");
  EXPECT_EQ(ReadSoon(console), CharKey(27)) << "a lone ESC becomes Escape after the timeout";
  pty.Type("\xc3\xa9q");
  EXPECT_EQ(ReadSoon(console), CharKey(0x82));
  EXPECT_EQ(ReadSoon(console), CharKey('q'));

  console.Close();
  const std::string closing = pty.Output();
  EXPECT_NE(closing.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(closing.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(closing.find("\x1b[?7h"), std::string::npos);
  EXPECT_NE(closing.find("\x1b[r"), std::string::npos) << "no scroll region left behind";
  EXPECT_NE(closing.find("\x1b[?1036;1039r"), std::string::npos) << "the terminal's own meta and Alt settings back";
  console.Close();
  EXPECT_EQ(pty.Output(), "") << "closing twice restores once";
}

TEST(TerminalConsole, KittyProtocolGivesTheHeldModifiersAndIsPoppedOnClose) {
  PtyTerminal pty;
  ASSERT_TRUE(pty.Ok());
  pty.Type("\x1b[?0u\x1b[?62c");
  TerminalConsole console;
  ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
  EXPECT_EQ(console.Source(), TerminalConsole::ShiftSource::KittyProtocol);
  EXPECT_NE(pty.Output().find("\x1b[>31u"), std::string::npos);
  pty.Type("\x1b[57442;5u");
  EXPECT_FALSE(console.KeyWaiting()) << "a modifier alone is no key";
  EXPECT_EQ(console.ShiftState(), ShiftBit::Ctrl);
  pty.Type("\x1b[57442;1:3u");
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_EQ(console.ShiftState(), 0);
  pty.Type("\x1b[120;3u");
  EXPECT_EQ(ReadSoon(console), ExtendedKey(0x2D));
  console.Suspend();
  const std::string suspended = pty.Output();
  EXPECT_NE(suspended.find("\x1b[<u"), std::string::npos) << "a child gets the terminal as it was";
  EXPECT_NE(suspended.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(suspended.find("\x1b[r"), std::string::npos) << "a child gets no scroll region of ours";
  console.Resume();
  EXPECT_NE(pty.Output().find("\x1b[>31u"), std::string::npos);
  console.Close();
  EXPECT_NE(pty.Output().find("\x1b[<u"), std::string::npos);
}

TEST(TerminalConsole, ATooSmallTerminalIsAskedToGrowAndStillReadsKeys) {
  PtyTerminal pty(70, 20);
  ASSERT_TRUE(pty.Ok());
  pty.Type("\x1b[?62c");
  TerminalConsole console;
  ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
  EXPECT_NE(pty.Output().find("\x1b[8;25;80t"), std::string::npos);
  VideoMemory video;
  console.Present(video);
  const std::string shown = pty.Output();
  EXPECT_NE(shown.find("70x20"), std::string::npos) << shown;
  EXPECT_NE(shown.find("80x25"), std::string::npos) << shown;
  EXPECT_NE(shown.find("tmux set status off"), std::string::npos) << "how tmux's status line gives the row back";
  pty.Type("\x1b[21~");
  EXPECT_EQ(ReadSoon(console), ExtendedKey(0x44)) << "F10 still quits";

  pty.Resize(80, 25);
  console.Present(video);
  TermInterpreter term;
  term.Feed(Painting(pty.Output()));
  EXPECT_EQ(term.Compare(video.Bytes), "") << "a resize repaints everything";
  console.Close();
  EXPECT_NE(pty.Output().find("\x1b[8;20;70t"), std::string::npos) << "the size we asked for is put back at the end";
}

TEST(TerminalConsole, ASizeTheSysopChoseAfterOurRequestStays) {
  PtyTerminal pty(70, 20);
  ASSERT_TRUE(pty.Ok());
  pty.Type("\x1b[?62c");
  TerminalConsole console;
  ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
  ASSERT_NE(pty.Output().find("\x1b[8;25;80t"), std::string::npos);
  pty.Resize(100, 40);
  VideoMemory video;
  console.Present(video);
  console.Close();
  EXPECT_EQ(pty.Output().find("\x1b[8;"), std::string::npos) << "not put back: the terminal is not the size we asked";
}

TEST(TerminalConsole, EscTimeoutComesFromTheEnvironment) {
  PtyTerminal pty;
  ASSERT_TRUE(pty.Ok());
  pty.Type("\x1b[?62c");
  setenv("ZIRK_ESC_TIMEOUT_MS", "400", 1);
  TerminalConsole console;
  const bool opened = console.OpenTerminal(pty.Slave());
  unsetenv("ZIRK_ESC_TIMEOUT_MS");
  ASSERT_TRUE(opened);
  pty.Type("\x1b");
  EXPECT_FALSE(console.KeyWaiting());
  usleep(60 * 1000);
  EXPECT_FALSE(console.KeyWaitingNow()) << "60 ms is within the longer timeout";
  pty.Type("x");
  EXPECT_EQ(ReadSoon(console), ExtendedKey(0x2D)) << "ESC and x within the timeout are Alt-X";
  console.Close();
}

TEST(TerminalConsole, ExitImageIsPrintedInColourWithTheCursorBelow) {
  PtyTerminal pty;
  ASSERT_TRUE(pty.Ok());
  pty.Type("\x1b[?62c");
  TerminalConsole console;
  ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
  console.Close();
  pty.Output();
  VideoMemory video;
  for (int x = 0; x < 80; ++x) {
    video.Bytes[x * 2] = ' ';
    video.Bytes[x * 2 + 1] = 0x07;
  }
  video.Bytes[0] = 0xC9;
  video.Bytes[1] = 0x1F;
  console.PrintCells(video.Bytes, 2);
  const std::string out = pty.Output();
  EXPECT_NE(out.find("\x1b[0;97;44m\xe2\x95\x94"), std::string::npos);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 2u) << "the cursor ends on the line below the image";
}

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TerminalModes, RawModeLastsAsLongAsItsObjectAndRestoresWhatItIsGiven) {
  PtyTerminal pty;
  ASSERT_TRUE(pty.Ok());
  termios found{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &found), 0);
  {
    RawMode raw(pty.Slave(), found);
    termios now{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &now), 0);
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u) << "no echo, no lines, keys are no signals";
    EXPECT_EQ(now.c_iflag & (IXON | ICRNL), 0u) << "Ctrl-S and Ctrl-Q are keys, CR stays CR";
    EXPECT_EQ(now.c_oflag & OPOST, 0u) << "a line feed keeps the column";
    EXPECT_EQ(now.c_cc[VMIN], 0);
    EXPECT_EQ(now.c_cc[VTIME], 0);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  EXPECT_TRUE(SameTermios(after, found)) << "the terminal as it was found";

  // A child program may leave the terminal changed; the termios it is
  // given comes back, not the one it met.
  termios changed = found;
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &changed), 0);
  { RawMode raw(pty.Slave(), found); }
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  EXPECT_TRUE(SameTermios(after, found));
}

TEST(TerminalModes, ScreenAndKeyboardModesEndInTheReverseOrder) {
  PtyTerminal pty;
  ASSERT_TRUE(pty.Ok());
  std::optional<ScreenModes> screen;
  std::optional<KittyKeyboard> kitty;
  screen.emplace(pty.Slave(), XtermReach::Direct);
  EXPECT_EQ(pty.Output(), "\x1b[?1036;1039s\x1b[?1036;1039h\x1b[?1049h\x1b[?7l\x1b[?25l")
      << "meta and Alt sending ESC, alternate screen, autowrap off, cursor hidden";
  kitty.emplace(pty.Slave());
  EXPECT_EQ(pty.Output(), "\x1b[>31u");
  kitty.reset();
  screen.reset();
  EXPECT_EQ(pty.Output(), "\x1b[<u\x1b[r\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l\x1b[?1036;1039r")
      << "the flags popped, then the scroll region, colours reset, cursor shown, autowrap on, the normal screen "
         "back, meta and Alt as they were";
}

// Whatever may have changed what the terminal shows makes the next frame a
// full repaint, even when the frame itself is unchanged.
TEST(TerminalConsole, AResizeOrAChildProgramRepaintsEverything) {
  const struct {
    const char* Why;
    bool Suspend;
    int Columns, Rows;
  } cases[] = {
      {"a larger terminal", false, 100, 30},
      {"the same size again", false, 80, 25},
      {"back from a child program", true, 80, 25},
  };
  for (const auto& c : cases) {
    PtyTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.Type("\x1b[?62c");
    TerminalConsole console;
    ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
    VideoMemory video;
    const char* text = "A frame that stays";
    for (int i = 0; text[i] != 0; ++i) {
      video.Bytes[i * 2] = static_cast<std::uint8_t>(text[i]);
      video.Bytes[i * 2 + 1] = 0x1E;
    }
    console.Present(video);
    pty.Output();
    console.Present(video);
    EXPECT_EQ(Painting(pty.Output()), "") << c.Why << ": an unchanged frame sends nothing";
    if (c.Suspend) {
      console.Suspend();
      pty.Output();
      console.Resume();
    } else {
      pty.Resize(c.Columns, c.Rows);
      console.Present(video);
    }
    TermInterpreter term(c.Columns, c.Rows);
    term.Feed(Painting(pty.Output()));
    EXPECT_EQ(term.Compare(video.Bytes), "") << c.Why;
    console.Close();
  }
}

void OnTestSignal(int) {}

// The clock's next minute ends an idle wait too: a case that must wait for
// a second does not start in the last seconds of a minute.
void WaitForTheClocksMinute() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (local.tm_sec >= 57) sleep(static_cast<unsigned>(61 - local.tm_sec));
}

// What ends an idle wait for a key, and what must not: each case starts a
// wait after the terminal has been painted, does something while it waits,
// and types a key two seconds later. A check that ended its wait early
// answers no key; one that waited on answers the key.
TEST(TerminalConsole, AnIdleCheckSleepsUntilSomethingHappens) {
  struct sigaction action {};
  action.sa_handler = OnTestSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  const struct {
    const char* Why;
    std::function<void(PtyTerminal&, pthread_t)> During;
    bool Wakes;
  } cases[] = {
      {"nothing happens: the key ends the wait", [](PtyTerminal&, pthread_t) {}, false},
      {"a signal ends it (the main loop may then look at it)",
       [](PtyTerminal&, pthread_t waiter) { pthread_kill(waiter, SIGUSR1); }, true},
      {"a resize ends it, whichever thread the signal reaches", [](PtyTerminal& pty, pthread_t) { pty.Resize(90, 30); },
       true},
      {"a wake-up call ends it", [](PtyTerminal&, pthread_t) { WakeTerminalWait(); }, true},
  };
  for (const auto& c : cases) {
    WaitForTheClocksMinute();
    PtyTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.Type("\x1b[?62c");
    TerminalConsole console;
    ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
    VideoMemory video;
    console.Present(video);
    console.KeyWaiting();  // the first paint is new: no wait
    pty.Output();
    const pthread_t waiter = pthread_self();
    std::thread other([&] {
      usleep(50 * 1000);
      c.During(pty, waiter);
      usleep(800 * 1000);
      pty.Type("k");
    });
    const bool key = console.KeyWaiting();
    other.join();
    EXPECT_EQ(key, !c.Wakes) << c.Why;
    console.Close();
  }
  sigaction(SIGUSR1, &saved, nullptr);
}

// A check after a present that showed something new, or one that may never
// wait, answers at once: drawing loops run at full speed.
TEST(TerminalConsole, ACheckAfterSomethingNewAnswersAtOnce) {
  const struct {
    const char* Why;
    bool Changes, Now;
  } cases[] = {
      {"a new frame was presented", true, false},
      {"a check that never waits, after an unchanged frame", false, true},
  };
  for (const auto& c : cases) {
    PtyTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.Type("\x1b[?62c");
    TerminalConsole console;
    ASSERT_TRUE(console.OpenTerminal(pty.Slave()));
    VideoMemory video;
    console.Present(video);
    console.KeyWaiting();
    if (c.Changes) video.Bytes[0] = 'A';
    console.Present(video);
    std::thread typist([&] {
      usleep(500 * 1000);
      pty.Type("k");
    });
    EXPECT_FALSE(c.Now ? console.KeyWaitingNow() : console.KeyWaiting()) << c.Why;
    typist.join();
    console.Close();
  }
}

// A console on a new pseudo-terminal without a shift source, its first
// frame painted and checked for, so that the next check is idle.
class IdleConsole {
 public:
  IdleConsole() {
    pty.Type("\x1b[?62c");
    opened = console.OpenTerminal(pty.Slave());
    if (!opened) return;
    VideoMemory video;
    console.Present(video);
    console.KeyWaiting();
  }
  ~IdleConsole() { console.Close(); }
  // Types bytes after a while, from another thread.
  std::thread TypeLater(int ms, std::string bytes) {
    return std::thread([this, ms, bytes] {
      usleep(static_cast<useconds_t>(ms) * 1000);
      pty.Type(bytes);
    });
  }
  PtyTerminal pty;
  TerminalConsole console;
  bool opened = false;
};

TEST(TerminalConsole, ALoneEscIsEscapeAfterItsTimeoutWhileTheCheckSleeps) {
  IdleConsole c;
  ASSERT_TRUE(c.opened);
  c.pty.Type("\x1b");
  bool escape = false;
  for (int i = 0; i < 3 && !escape; ++i) escape = c.console.KeyWaiting();
  ASSERT_TRUE(escape) << "the ESC timeout ends the wait";
  EXPECT_EQ(c.console.ReadKey(), CharKey(27));
}

// With no shift source a Ctrl that came with a key is reported for a moment
// only; the idle wait ends when it runs out, so the key bar changes back.
TEST(TerminalConsole, ASynthesisedCtrlRunningOutEndsTheIdleWait) {
  IdleConsole c;
  ASSERT_TRUE(c.opened);
  ASSERT_EQ(c.console.Source(), TerminalConsole::ShiftSource::None);
  c.pty.Type("\x1b[1;5R");
  ASSERT_EQ(ReadSoon(c.console), ExtendedKey(0x60));
  EXPECT_EQ(c.console.ShiftState(), ShiftBit::Ctrl);
  std::thread typist = c.TypeLater(1000, "k");
  EXPECT_FALSE(c.console.KeyWaiting()) << "the wait ends before the key";
  EXPECT_EQ(c.console.ShiftState(), 0);
  typist.join();
}

// A key read that waits ends when a termination becomes pending: a signal
// noted meanwhile, or the terminal going away (end of file, EIO, POLLHUP),
// which counts as a hang-up. From then on every read answers at once and
// the dead terminal is not read again. Each case runs in a child process
// with a time limit, since the fault is a read that never returns.
struct EndedWait {
  const char* name;
  bool closeTerminal;  // else a signal is noted while the read waits
  int pending;         // the termination noted afterwards
};

void PrintTo(const EndedWait& c, std::ostream* out) { *out << c.name; }

class TerminationWhileReading : public ::testing::TestWithParam<EndedWait> {};

TEST_P(TerminationWhileReading, TheReadEndsWithEscapeAndLaterReadsAnswerAtOnce) {
  const EndedWait& c = GetParam();
  const int code = ExitCodeWithin(10, [&] {
    PtyTerminal pty;
    pty.Type("\x1b[?62;22c");
    TerminalConsole console;
    if (!pty.Ok() || !console.OpenTerminal(pty.Slave())) return 2;
    RequestTermination(0);
    std::thread event([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (c.closeTerminal) {
        pty.CloseMaster();
      } else {
        RequestTermination(SIGTERM);  // as the ending-signal handler does
        WakeTerminalWait();
      }
    });
    const BiosKey first = console.ReadKey();
    event.join();
    if ((first & 0xFF) != 27) return 3;
    if (PendingTermination() != c.pending) return 4;
    if ((console.ReadKey() & 0xFF) != 27) return 5;
    // A dead terminal: a thousand checks answer without a wait.
    for (int i = 0; c.closeTerminal && i < 1000; ++i)
      if (console.KeyWaiting()) return 6;
    return 0;
  });
  EXPECT_EQ(code, 0) << "-1: the read never ended; 3: not Escape; 4: not the termination expected";
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminationWhileReading,
                         ::testing::Values(EndedWait{"TerminalClosed", true, SIGHUP},
                                           EndedWait{"SignalNoted", false, SIGTERM}),
                         [](const ::testing::TestParamInfo<EndedWait>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
