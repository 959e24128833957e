#include "core/SharedFile.h"

#include <cstring>
#include <string>

#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "platform/Platform.h"
#include "platform/console/Keyboard.h"
#include "platform/console/Video.h"
#include "platform/dos/Process.h"
#include "screen/Screen.h"

namespace {

// The mode of the next open of a record file; NormalSelector's at start.
std::uint8_t currentOpenMode = 0x02;

struct ModePair {
  std::uint8_t Dos2;
  std::uint8_t Dos3;
};
constexpr ModePair SelectorModes[] = {
    {0x00, 0x20},  // read only, deny write
    {0x01, 0x11},  // write only, deny all
    {0x02, 0x02},  // read and write, compatibility
    {0x00, 0x40},  // read only, deny none
    {0x01, 0x41},  // write only, deny none
};

// Row 1 says which file the program waits for; the row comes back when the
// wait ends.
class WaitNotice {
 public:
  explicit WaitNotice(std::string_view fileName) {
    std::memcpy(saved_, Video().Bytes, sizeof saved_);
    std::string text = " Waiting for " + std::string(fileName) + ", in use by another program ... Esc cancels";
    text.resize(ScreenColumns, ' ');
    WriteAt(1, 1, text, Settings.InfoColor);
  }
  ~WaitNotice() { std::memcpy(Video().Bytes, saved_, sizeof saved_); }
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

 private:
  std::uint8_t saved_[ScreenColumns * 2];
};

// Reads the keys that wait; true when one of them is Escape. Other keys are
// dropped: the sysop typed them at a screen that was not listening. The
// checks never wait: the retries must go on while the screen stays as it is.
// With the program ending no key is read (every read would answer Escape):
// the retry goes on, within the bound of the shut-down.
bool EscapePressed() {
  bool escape = false;
  while (!PendingTermination() && KeyPressedNow()) {
    std::uint8_t key = ReadKey();
    if (key == 0) {
      ReadKey();  // the scan code of an extended key
    } else if (key == Char::Escape) {
      escape = true;
    }
  }
  return escape && !PendingTermination();
}

// The write-back after a signal or a hang-up waits this long at most for
// the files other programs hold, counted from the signal: a holder that lets
// go within it still gets the changes written, and the ending stays bounded.
constexpr std::int64_t EndingRetryMs = 5000;

bool EndingRetryOver() { return PendingTermination() != 0 && MsSinceTermination() >= EndingRetryMs; }

// A 5 that passes once another program lets go; every other one (a
// directory, permissions, a read-only file system) fails at once.
bool HeldByAnother(DosResult result) { return result == DosAccessDenied && IsConflict(result.Cause()); }

}  // namespace

void SetShareMode(std::uint8_t selector) {
  if (selector >= std::size(SelectorModes)) return;
  const ModePair& modes = SelectorModes[selector];
  currentOpenMode = DosMajorVersion() >= 3 ? modes.Dos3 : modes.Dos2;
}

std::uint8_t CurrentOpenMode() { return currentOpenMode; }

DosResult RetryOnLocked(std::string_view fileName, const std::function<DosResult()>& operation) {
  DosResult result = operation();
  if (!HeldByAnother(result)) return result;
  WaitNotice notice(fileName);
  for (int attempt = 1; attempt < RetryAttempts; ++attempt) {
    if (EscapePressed() || EndingRetryOver()) break;
    DosDelay(RetryPauseMs);
    if (EscapePressed() || EndingRetryOver()) break;
    result = operation();
    if (!HeldByAnother(result)) break;
  }
  return result;
}

DosResult OpenShared(std::string_view file, int /*recordSize*/, int& handle) {
  SetShareMode(ShareReadSelector);
  const std::uint8_t mode = CurrentOpenMode();
  DosResult result = RetryOnLocked(file, [&] { return DosOpen(file, mode, handle); });
  SetShareMode(NormalSelector);
  return result;
}

DosResult OpenShared(std::string_view file, int recordSize, DosHandle& handle) {
  handle.Close();
  int opened = -1;
  const DosResult result = OpenShared(file, recordSize, opened);
  handle = DosHandle(opened);
  return result;
}

namespace {

// The whole of an open file into bytes; more than maxBytes is not read: 8.
DosResult ReadWhole(const DosHandle& handle, std::string& bytes, std::size_t maxBytes) {
  std::int64_t size = 0;
  DosResult result = DosFileSize(handle.Get(), size);
  if (result == DosOk && static_cast<std::uint64_t>(size) > maxBytes) result = DosInsufficientMemory;
  if (result == DosOk) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t total = 0;
    // A file that grows meanwhile is read as far as it was when opened;
    // one that shrinks ends where the read ends.
    while (result == DosOk && total < bytes.size()) {
      std::size_t got = 0;
      result = DosRead(handle.Get(), bytes.data() + total, bytes.size() - total, got);
      if (got == 0) break;
      total += got;
    }
    bytes.resize(total);
  }
  return result;
}

}  // namespace

DosResult ReadShared(std::string_view file, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  DosHandle handle;
  if (DosResult opened = OpenShared(file, 0, handle)) return opened;
  return ReadWhole(handle, bytes, maxBytes);
}

DosResult ReadSharedText(std::string_view file, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  DosHandle handle;
  if (DosResult r = RetryOnLocked(file, [&] { return DosOpen(file, AccessRead | ShareCompatibility, handle); }))
    return r;
  return ReadWhole(handle, bytes, maxBytes);
}

DosResult OpenSharedText(std::string_view file, DosTextReader& reader) {
  return RetryOnLocked(file, [&] { return reader.Open(file, AccessRead | ShareCompatibility); });
}

RewriteResult RewriteShared(std::string_view file, std::string_view bytes, std::uint8_t attr,
                            const FileIdentity* expected, TempCleanup cleanup) {
  SetShareMode(NormalSelector);
  RewriteResult rewrite;
  RetryOnLocked(file, [&] {
    rewrite = DosRewriteFile(file, bytes, attr, expected, cleanup);
    // Only a refusal that left the old file in place is worth another try.
    bool locked = rewrite.Outcome == RewriteOutcome::NotReplaced && rewrite.Code == DosAccessDenied;
    return locked ? rewrite.Code : DosOk;
  });
  SetShareMode(NormalSelector);
  if (!rewrite.Leftovers.empty()) {
    // A long path keeps its end, where the temporary file's name is.
    const std::string label = "Left behind: ";
    std::string name = rewrite.Leftovers.front();
    if (label.size() + name.size() > NoticeWidth)
      name = "..." + name.substr(name.size() - (NoticeWidth - label.size() - 3));
    ShowNotice(label + name);
  }
  return rewrite;
}

DosResult EraseShared(std::string_view file) {
  DosEraser eraser;
  return EraseShared(file, eraser);
}

DosResult EraseShared(std::string_view file, DosEraser& eraser) {
  SetShareMode(NormalSelector);
  return RetryOnLocked(file, [&] { return eraser.Erase(file); });
}

RewriteResult RewriteMerged(std::string_view file, std::uint8_t attr,
                            const std::function<DosResult(MergeRound&)>& merge, TempCleanup cleanup) {
  RewriteResult result;
  std::string carried;
  for (int attempt = 1; attempt <= MergeAttempts; ++attempt) {
    MergeRound round;
    round.Carried = carried;
    // Taken before the read: a write that lands between the two makes the
    // rewrite merge once more, never one that is missed.
    DosResult r = DosFileIdentity(file, round.Read);
    if (r == DosOk) r = merge(round);
    if (r != DosOk) {
      result = RewriteResult();
      result.Code = r;
      return result;
    }
    if (round.WriteNothing) return RewriteResult{RewriteOutcome::Replaced, DosOk, {}, {}};
    result = RewriteShared(file, round.Bytes, attr, &round.Read, cleanup);
    if (result.Outcome == RewriteOutcome::NotReplaced) return result;
    if (result.Outcome != RewriteOutcome::ChangedMeanwhile) {
      if (result.LateAppended.empty()) return result;
      // In place, but a node appended to the old file after the comparison:
      // its bytes go into the new one by another round.
      carried = std::move(result.LateAppended);
      continue;
    }
    // A node that writes in bursts (a record, then its description) is
    // given a moment to finish.
    if (attempt < MergeAttempts) DosDelay(attempt * 5);
  }
  return result;
}
