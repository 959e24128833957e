// The in-place write of one user.lst record with the host's writes failing:
// the file holds the old record or the new one, never a mix, and a failure is
// never taken for success.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "UsersFixture.h"
#include "bbs/CreditDialog.h"
#include "bbs/Users.h"
#include "platform/dos/posix/FileOps.h"

namespace {

// What the n-th write call does.
enum class WriteStep { Pass, Half, OneByte, NoSpace, IoError, Zero };

// Replaces the host's file operations once passed to SetFileOps: the n-th Write does the n-th
// step, and calls past the end of the script go through. So {NoSpace} fails the first write alone
// and lets a later one that puts the old record back succeed.
class ScriptedWrites : public FileOps {
 public:
  explicit ScriptedWrites(std::vector<WriteStep> steps) : steps_(std::move(steps)) {}
  std::int64_t Write(int fd, const void* buffer, std::size_t count) override {
    const WriteStep step = calls_ < steps_.size() ? steps_[calls_] : WriteStep::Pass;
    ++calls_;
    switch (step) {
      case WriteStep::Pass: return FileOps::Write(fd, buffer, count);
      // Half of one byte would round down to 0, which is the separate Zero step, so a single byte
      // is written whole.
      case WriteStep::Half: return FileOps::Write(fd, buffer, count > 1 ? count / 2 : count);
      case WriteStep::OneByte: return FileOps::Write(fd, buffer, 1);
      // errno is set before the -1 is returned, as a failing host write would leave it for the
      // caller.
      case WriteStep::NoSpace: errno = ENOSPC; return -1;
      case WriteStep::IoError: errno = EIO; return -1;
      // No progress and no error: a caller that repeats short writes until all is written must
      // give up here and not loop.
      case WriteStep::Zero: return 0;
    }
    return -1;
  }
  std::size_t Calls() const { return calls_; }

 private:
  std::vector<WriteStep> steps_;
  std::size_t calls_ = 0;
};

struct FaultCase {
  const char* why;
  std::vector<WriteStep> steps;
  bool newRecord;  // else the old one
};

// TearDown puts the host's own operations back, as a test may end with SetFileOps still pointing
// at its local script object.
class UserWriteFault : public UsersFixture {
 protected:
  void TearDown() override {
    SetFileOps(nullptr);
    UsersFixture::TearDown();
  }
};

TEST_F(UserWriteFault, OldOrNewRecordNeverTornAndTheOutcomeTellsWhich) {
  using S = WriteStep;
  // In {Half, NoSpace} the first call writes half the record, the second fails, and the calls
  // after that pass, so the old bytes can be put back. In {OneByte, Half, Pass} one byte, half of
  // the rest and then the remainder go out, which completes the new record.
  const std::vector<FaultCase> cases = {
      {"no space at once", {S::NoSpace}, false},
      {"I/O error at once", {S::IoError}, false},
      {"half written, then no space", {S::Half, S::NoSpace}, false},
      {"half written, then an I/O error", {S::Half, S::IoError}, false},
      {"half written, then nothing more", {S::Half, S::Zero}, false},
      {"one byte, then no space", {S::OneByte, S::NoSpace}, false},
      {"a short write that the rest completes", {S::Half, S::Pass}, true},
      {"two short writes that the rest completes", {S::OneByte, S::Half, S::Pass}, true},
  };
  StartInUploads();
  const std::string pristine = ReadHostFile(bbs.UserListHostPath());
  std::string expectedNew;
  {
    Current("demo.zip");
    ASSERT_EQ(CreditUploader(*app), CreditOutcome::Written);
    // A credit without faults supplies the bytes a completed write must match; it has to differ
    // from the old file, or the cases below could not tell the two apart.
    expectedNew = ReadHostFile(bbs.UserListHostPath());
    ASSERT_NE(expectedNew, pristine);
  }
  for (const FaultCase& c : cases) {
    // Every case starts from the old file, since a case that succeeds leaves the credit in it.
    WriteHostFile(bbs.UserListHostPath(), pristine);
    ScriptedWrites ops(c.steps);
    SetFileOps(&ops);
    Current("demo.zip");
    const CreditOutcome outcome = CreditUploader(*app);
    SetFileOps(nullptr);
    // Without this a write that bypassed the script would make the failure cases meaningless.
    EXPECT_GE(ops.Calls(), 1u) << c.why << ": the record write goes through the host's write";
    const std::string after = ReadHostFile(bbs.UserListHostPath());
    if (c.newRecord) {
      EXPECT_EQ(outcome, CreditOutcome::Written) << c.why;
      EXPECT_EQ(after, expectedNew) << c.why;
    } else {
      EXPECT_EQ(outcome, CreditOutcome::WriteFailed) << c.why;
      EXPECT_EQ(after, pristine) << c.why;
    }
  }
}

TEST_F(UserWriteFault, RestoreThatFailsTooIsStillReportedAsAFailure) {
  StartInUploads();
  // The rest of the record fails, and so do the next two writes, which are the attempts to put the
  // old bytes back. The file's content is not checked, since here the outcome is all that can be
  // relied on.
  ScriptedWrites ops({WriteStep::Half, WriteStep::NoSpace, WriteStep::NoSpace, WriteStep::NoSpace});
  SetFileOps(&ops);
  Current("demo.zip");
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::WriteFailed);
}

TEST_F(UserWriteFault, CreditDialogSaysOnRowOneThatTheCreditWasNotWritten) {
  StartInUploads();
  const std::string pristine = ReadHostFile(bbs.UserListHostPath());
  ScriptedWrites ops({WriteStep::NoSpace});
  Current("demo.zip");
  // Enter is queued beforehand and confirms the dialog, so the credit is tried without further
  // input.
  console.PushChar(13);
  SetFileOps(&ops);
  CreditDialog(*app);
  SetFileOps(nullptr);
  EXPECT_EQ(ReadHostFile(bbs.UserListHostPath()), pristine);
  EXPECT_EQ(VideoRow(1).substr(1, 34), "Not credited: user.lst not written");
  EXPECT_EQ(app->AreaDirty, 1) << "the notice in the record stands; it is written with the database";
}

}  // namespace
