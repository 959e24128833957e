#pragma once
// The uploader's account in the BBS's user files: the search of uindex by
// name, the update of the matching user.lst record, and the Yes/No question
// that confirms killing an account.
#include <cstdint>
#include <string_view>

#include "bbs/UserIndexRecord.h"
#include "bbs/UserRecord.h"
#include "platform/dos/DosTypes.h"

class ListerCore;

// What became of one credit. Only the last three mean the account was found
// and then not changed; those are shown on row 1.
enum class CreditOutcome {
  Written,     // the record is on disk with the new credit
  NoUploader,  // the entry's record names nobody
  IndexNotOpened,
  NotInIndex,
  ListNotOpened,
  NoAccount,    // uindex names the user, but user.lst ends before the record
  Locked,       // another program holds the record
  WriteFailed,  // the record kept its old bytes (or, if even those failed, the code says so)
};

// user.lst is a DOS file of at most 2 GiB - 1 bytes: it holds no more
// accounts than this, so no uindex record beyond them names one.
constexpr std::int64_t MaxUserRecords = 0x7FFFFFFF / UserRecordBytes;

// Position (0 for the first) of the first uindex record whose upper-cased name
// equals name, or -1. name is compared as given; a trailing fragment of less
// than a record is no record, and neither are the records from MaxUserRecords on.
std::int64_t FindUserIndex(int indexHandle, std::string_view name);
// Reads record position of user.lst. 0 only for a whole record; 30 when the
// file ends before it.
DosResult ReadUserRecord(int listHandle, std::int64_t position, UserRecord& record);
// Writes record at position in one write. A failed or short write puts the
// bytes of old back over what it reached, so the file never holds a torn
// record; the failure code is returned all the same (29 for a short write).
DosResult WriteUserRecord(int listHandle, std::int64_t position, const UserRecord& record, const UserRecord& old);

// Adds the current entry's Points times CreditFactor to its uploader's credit,
// after asking whether to kill the account when CreditDeleteUser is set.
CreditOutcome CreditUploader(ListerCore& app);

// A modal question with Yes and No buttons, its top-left corner at (x, y);
// true only for Enter while Yes is chosen.
bool Confirm(int x, int y, std::string_view question, bool startYes);

enum class ButtonAnswer { Yes, No, Escape };
// The Yes and No buttons of a question on row y, drawn at yesX and noX with
// the chosen one lit, until Enter (the chosen one) or Escape. Left and Right
// switch, and Tab too where tabSwitches.
ButtonAnswer ReadYesNoButtons(int yesX, int noX, int y, bool startYes, bool tabSwitches);
