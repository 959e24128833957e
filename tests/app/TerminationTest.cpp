// SIGHUP, SIGTERM, SIGINT and SIGQUIT: the program leaves its loops (every
// wait for a key answers Escape), writes its pending changes back, and only
// then ends with the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <cctype>
#include <string>

#include "fixtures/AppFixture.h"
#include "fixtures/Bounded.h"
#include "fixtures/HeldFile.h"
#include "platform/Platform.h"
#include "platform/console/Keyboard.h"

namespace {

class TerminationTest : public AppFixture {
 protected:
  void TearDown() override {
    RequestTermination(0);
    AppFixture::TearDown();
  }
};

TEST_F(TerminationTest, EveryWaitForAKeyAnswersEscape) {
  Start();
  console.PushChar('x');
  RequestTermination(SIGHUP);
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressedNow());
  EXPECT_EQ(ReadKey(), Char::Escape) << "not the key that was typed";
  EXPECT_EQ(ReadKey(), Char::Escape);
}

TEST_F(TerminationTest, TheLoopEndsAndThePendingChangeIsWrittenBack) {
  MakeFiles({"a.txt", "b.txt"});
  Start();
  ListEntry* a = app->Entries.FirstThat([](const ListEntry& e) { return e.Name == "a.txt"; });
  ASSERT_NE(a, nullptr);
  a->Description = "written on SIGHUP";
  app->DescriptionsDirty = 1;
  console.PushChar('b');  // never read: the loop ends first
  RequestTermination(SIGHUP);
  app->Run();
  EXPECT_EQ(console.PendingEvents(), 1u);
  app.reset();
  EXPECT_NE(ReadHostFile(dir / "DESCRIPT.ION").find("a.txt written on SIGHUP"), std::string::npos);
}

// While another program holds DESCRIPT.ION the write-back waits for it. A
// signal during that wait must neither stop the retries nor make them spin on
// keys: the file is written once the holder lets go, and a holder that never
// does ends the run within the bound, with the file named as not written.
class HeldDescriptions : public TerminationTest {
 protected:
  void SetUp() override {
    TerminationTest::SetUp();
    MakeFiles({"a.txt"});
    WriteHostFile(dir / "DESCRIPT.ION", "a.txt as it was\r\n");
    ASSERT_TRUE(DosPathOf(dir / "DESCRIPT.ION", dosPath));
    Start();
    ListEntry* a = app->Entries.FirstThat([](const ListEntry& e) { return e.Name == "a.txt"; });
    ASSERT_NE(a, nullptr);
    a->Description = "written after the wait";
    app->DescriptionsDirty = 1;
  }
  bool Written() const {
    return ReadHostFile(dir / "DESCRIPT.ION").find("written after the wait") != std::string::npos;
  }
  std::string dosPath;
};

// A real signal, as the terminal's handler notes it, once the wait is on.
void NoteTerminationOnAlarm(int) { RequestTermination(SIGTERM); }

void SignalIn(int milliseconds) {
  struct sigaction action {};
  action.sa_handler = NoteTerminationOnAlarm;
  sigaction(SIGALRM, &action, nullptr);
  itimerval timer{};
  timer.it_value.tv_usec = milliseconds * 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

TEST_F(HeldDescriptions, ASignalDuringTheWaitStillWritesOnceTheHolderLetsGo) {
  const int code = ExitCodeWithin(30, [&] {
    HeldFile node(dosPath, AccessReadWrite | ShareDenyAll, 1500);
    if (node.OpenResult() != 0) return 2;
    console.PushExtended(Scan::F10);  // the quit: its write-back waits for the node
    SignalIn(400);
    app->Run();
    app.reset();
    return Written() && unwritten.empty() ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "1: not written; -1: the wait never ended";
}

TEST_F(HeldDescriptions, AHolderThatNeverLetsGoEndsTheRunWithTheFileNamed) {
  const int code = ExitCodeWithin(30, [&] {
    HeldFile node(dosPath, AccessReadWrite | ShareDenyAll, 40000);
    if (node.OpenResult() != 0) return 2;
    RequestTermination(SIGHUP);
    app->Run();
    app.reset();
    if (Written()) return 3;
    std::string report = unwritten;
    for (char& c : report) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return report.find("descript.ion not written") != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "1: the file is not named; -1: the wait never ended";
}

}  // namespace
