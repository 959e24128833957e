// SIGHUP, SIGTERM, SIGINT and SIGQUIT: the program leaves its loops (every
// wait for a key answers Escape), writes its pending changes back, and only
// then ends with the signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "fixtures/AppFixture.h"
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
  EXPECT_NE(ReadHostFile(dir / "Descript.ion").find("a.txt written on SIGHUP"), std::string::npos);
}

}  // namespace
