#include "bbs/Users.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "platform/console/Keyboard.h"
#include "platform/console/Video.h"
#include "platform/dos/Dos.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr int IndexRecordsPerRead = 256;

// Both user files, closed in the reverse order of opening (the members'
// order).
struct UserFiles {
  DosHandle Index;
  DosHandle List;
};

// Holds the write lock on one record's bytes while it is read, changed and
// written back.
class RecordLock {
 public:
  RecordLock(int handle, std::int64_t offset) : handle_(handle), offset_(offset) {
    result_ = RetryOnLocked("user.lst", [&] { return DosLockRange(handle_, offset_, UserRecordBytes, true); });
  }
  ~RecordLock() {
    if (result_ == DosOk) DosLockRange(handle_, offset_, UserRecordBytes, false);
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  bool Held() const { return result_ == DosOk; }

 private:
  int handle_;
  std::int64_t offset_;
  DosResult result_ = DosOk;
};

std::int64_t RecordOffset(std::int64_t position) { return position * UserRecordBytes; }

DosResult WriteBytesAt(int handle, std::int64_t offset, const void* bytes, std::size_t count, std::size_t& done) {
  done = 0;
  std::int64_t at = 0;
  if (DosResult r = DosSeek(handle, offset, 0, at)) return r;
  return DosWrite(handle, bytes, count, done);
}

// The window's corner moves left when the question would run past column 80.
int ConfirmColumn(int x, int length) { return std::max(1, std::min(x, ScreenColumns - length - 15)); }

}  // namespace

std::int64_t FindUserIndex(int indexHandle, std::string_view name) {
  std::int64_t at = 0;
  if (DosSeek(indexHandle, 0, 0, at) != DosOk) return -1;
  std::vector<char> block(static_cast<std::size_t>(IndexRecordsPerRead) * UserIndexRecordBytes);
  std::int64_t position = 0;
  for (;;) {
    std::size_t got = 0;
    DosResult r = DosRead(indexHandle, block.data(), block.size(), got);
    const std::size_t records = got / UserIndexRecordBytes;
    for (std::size_t i = 0; i < records; ++i, ++position) {
      if (position >= MaxUserRecords) return -1;
      UserIndexRecord record;
      RecordFromBytes(record, block.data() + i * UserIndexRecordBytes);
      if (UpperCase(record.IndexName.View()) == name) return position;
    }
    if (r != DosOk || got < block.size()) return -1;
  }
}

DosResult ReadUserRecord(int listHandle, std::int64_t position, UserRecord& record) {
  std::int64_t at = 0;
  if (DosResult r = DosSeek(listHandle, RecordOffset(position), 0, at)) return r;
  char bytes[UserRecordBytes];
  std::size_t got = 0;
  if (DosResult r = DosRead(listHandle, bytes, sizeof bytes, got)) return r;
  if (got != sizeof bytes) return DosReadFault;
  RecordFromBytes(record, bytes);
  return DosOk;
}

DosResult WriteUserRecord(int listHandle, std::int64_t position, const UserRecord& record, const UserRecord& old) {
  char bytes[UserRecordBytes];
  RecordToBytes(record, bytes);
  std::size_t done = 0;
  DosResult result = WriteBytesAt(listHandle, RecordOffset(position), bytes, sizeof bytes, done);
  if (result == DosOk && done == sizeof bytes) return DosOk;
  if (result == DosOk) result = DosWriteFault;
  if (done > 0) {
    // Only the bytes the write reached changed; they get their old values
    // back, which needs no new space on the disk.
    char oldBytes[UserRecordBytes];
    RecordToBytes(old, oldBytes);
    std::size_t restored = 0;
    WriteBytesAt(listHandle, RecordOffset(position), oldBytes, done, restored);
  }
  return result;
}

CreditOutcome CreditUploader(ListerCore& app) {
  if (!app.CurrentEntry()) return CreditOutcome::NoUploader;
  const AreaFileRecord& file = app.CurrentEntry()->Record;
  const std::string name = UpperCase(file.Uploader.View()).substr(0, 35);
  if (name.empty()) return CreditOutcome::NoUploader;

  UserFiles files;
  const std::string dataDir = Settings.MainDataDir.Str();
  if (DosOpen(dataDir + "uindex", CurrentOpenMode(), files.Index) != DosOk) return CreditOutcome::IndexNotOpened;
  const std::int64_t position = FindUserIndex(files.Index.Get(), name);
  if (position < 0) return CreditOutcome::NotInIndex;
  if (DosOpen(dataDir + "user.lst", CurrentOpenMode(), files.List) != DosOk) return CreditOutcome::ListNotOpened;

  // A uindex longer than user.lst names an account that has no record: none
  // is written where none was read.
  UserRecord shown;
  if (ReadUserRecord(files.List.Get(), position, shown) != DosOk) return CreditOutcome::NoAccount;

  bool kill = false;
  if (Settings.CreditDeleteUser) {
    std::string question = "Sure to kill " + shown.UserName.Str() + "?";
    kill = Confirm(20, 10, question, false);
  }

  // The question is asked without the lock; the record is read again under
  // it, so a change a BBS node made meanwhile is kept.
  RecordLock lock(files.List.Get(), RecordOffset(position));
  if (!lock.Held()) return CreditOutcome::Locked;
  UserRecord old;
  if (ReadUserRecord(files.List.Get(), position, old) != DosOk) return CreditOutcome::NoAccount;
  UserRecord changed = old;
  if (kill) changed.UserKilled = UserKilledMark;
  // 16-bit arithmetic as the BBS keeps the field: a negative factor debits,
  // and the sum wraps. The halves multiply as unsigned 32-bit values, which
  // two high halves promoted to int would overflow.
  const std::uint32_t points = static_cast<std::uint16_t>(file.Points.Get());
  const auto product = static_cast<std::uint16_t>(points * static_cast<std::uint16_t>(Settings.CreditFactor));
  changed.UserCredit =
      static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(old.UserCredit.Get()) + product));
  if (WriteUserRecord(files.List.Get(), position, changed, old) != DosOk) return CreditOutcome::WriteFailed;
  return CreditOutcome::Written;
}

bool Confirm(int x, int y, std::string_view question, bool startYes) {
  const std::string text(question.substr(0, ScreenColumns - 17));
  const int length = static_cast<int>(text.size());
  x = ConfirmColumn(x, length);
  ScreenRect rect;
  SetRect(rect, x, y, x + length + 15, y + 4);
  ScreenWindow window;
  window.Open(rect, DoubleTopBox, Settings.FrameColor);
  WriteAt(x + 2, y + 2, text, Settings.TextColor);
  return ReadYesNoButtons(x + length + 4, x + length + 9, y + 2, startYes, false) == ButtonAnswer::Yes;
}

ButtonAnswer ReadYesNoButtons(int yesX, int noX, int y, bool startYes, bool tabSwitches) {
  bool yes = startYes;
  for (;;) {
    WriteAt(yesX, y, " Yes ", yes ? Settings.EditActiveColor : Settings.EditColor);
    WriteAt(noX, y, " No ", yes ? Settings.EditColor : Settings.EditActiveColor);
    const std::uint8_t ch = ReadKey();
    if (ch == 0) {
      const std::uint8_t scan = ReadKey();
      if (scan == Scan::Left || scan == Scan::Right) yes = !yes;
    } else if (ch == Char::Tab && tabSwitches) {
      yes = !yes;
    } else if (ch == Char::Enter) {
      return yes ? ButtonAnswer::Yes : ButtonAnswer::No;
    } else if (ch == Char::Escape) {
      return ButtonAnswer::Escape;
    }
  }
}
