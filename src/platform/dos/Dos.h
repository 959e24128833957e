#pragma once
// DOS file services on the host. Paths are DOS paths (C:\FILES\NEW\X.ZIP);
// a drive table maps drive letters to host directories. Results are DOS
// result codes, each with its cause (DosTypes.h); nothing here throws.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/DosTypes.h"

// ---- drive table ----------------------------------------------------------
// Zero configuration: C: is the host root "/", so every host path has a DOS
// name, and the current drive and directory follow the host's working
// directory. MapDrive replaces the table entry by entry; FinishDriveTable then
// makes the highest free letter the host root when no drive maps "/".
void ResetDriveTable();                                  // back to the zero-configuration table
bool MapDrive(char letter, const std::string& hostDir);  // false: bad letter or no such directory
void FinishDriveTable();
std::string DriveHostRoot(char letter);  // "" when the letter is not mapped

// ---- names --------------------------------------------------------------
// Expands a DOS path to its full upper-case form: drive letter, absolute
// directory, "." and ".." resolved (never above a drive's root). An empty
// path gives the current directory with a trailing backslash. Codes 15
// (invalid drive) or 3 (malformed).
DosResult DosFullPath(std::string_view path, std::string& full);
// The current drive letter ('C') and its current directory as a full DOS
// path ending in a backslash ("C:\WORK\").
char DosCurrentDrive();
std::string DosCurrentDirectory(char drive);
// Host path of a DOS path: each component is matched against the host
// directory case-insensitively (the exact bytes first); components that do
// not exist keep the spelling given. False for an unmapped drive, and for a
// directory that could not be searched (the name may exist in another case).
bool HostPathOf(std::string_view dosPath, std::string& hostPath);
// DOS name of a host path (absolute or relative to the working directory).
bool DosPathOf(const std::string& hostPath, std::string& dosPath);
// dosPath with its last name as the host spells the file (the spelling the
// program that made it gave it), or as given where there is none, for a
// message that names the file.
std::string DosHostSpelling(std::string_view dosPath);
// Whether a host file name can be named in a DOS path as exactly itself: not
// empty, not "." or "..", no separator (\ or /), no drive colon, no wildcard
// (* or ?), no control byte (00h-1Fh, 7Fh). Such a name, split back from a
// DOS path, gives exactly its own bytes.
bool HasDosForm(std::string_view name);
// The DOS path of name in directory: directory, a backslash where it has
// none, and name. A name without a DOS form answers 5 with the cause
// NoDosForm and an empty path, so that no path built from a listed name
// names a file outside its directory.
DosResult DosJoinName(std::string_view directory, std::string_view name, std::string& path);

// ---- files ----------------------------------------------------------------
// Which file a name stands for and how far it was written: taken before a
// file is read, so that a rewrite can tell whether anyone wrote it since.
// Programs that take no locks (a BBS node in an emulator) are seen this way.
struct FileIdentity {
  bool Exists = false;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedSeconds = 0;
  std::int64_t ModifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// mode: access and sharing bits (DosTypes.h). Sharing modes are honoured
// between processes; a conflict answers 5. Only regular files open: a
// directory, device, FIFO or socket answers 5 (its cause says which).
DosResult DosOpen(std::string_view path, std::uint8_t mode, int& handle);
// DOS function 3Ch: creates or truncates, opened for reading and writing in compatibility mode.
DosResult DosCreate(std::string_view path, std::uint8_t attr, int& handle);
DosResult DosRead(int handle, void* buffer, std::size_t count, std::size_t& done);
DosResult DosWrite(int handle, const void* buffer, std::size_t count, std::size_t& done);
// origin 0 start, 1 current, 2 end.
DosResult DosSeek(int handle, std::int64_t offset, int origin, std::int64_t& position);
DosResult DosFileSize(int handle, std::int64_t& size);
// The identity of the file open as handle: the file
// that was opened, whatever its name stands for by now.
DosResult DosHandleIdentity(int handle, FileIdentity& identity);
// Locks (or unlocks) a byte range of an open file against every other open of
// it, in any process, for an in-place record update. Answers 5 at once while
// another open holds an overlapping lock; closing the handle unlocks.
DosResult DosLockRange(int handle, std::int64_t offset, std::int64_t length, bool lock);
DosResult DosClose(int handle);

// One open DOS handle, closed when the object is destroyed: moved, never
// copied, so a handle number is closed once, by its last owner, and no later
// open that reuses the number loses its file. Close ends it earlier, where
// the file must be let go before what follows (another program may wait
// for it).
class DosHandle {
 public:
  DosHandle() = default;
  explicit DosHandle(int handle) : handle_(handle) {}
  DosHandle(DosHandle&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  DosHandle& operator=(DosHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  DosHandle(const DosHandle&) = delete;
  DosHandle& operator=(const DosHandle&) = delete;
  ~DosHandle() { Close(); }

  int Get() const { return handle_; }
  bool IsOpen() const { return handle_ >= 0; }
  // DosClose's answer; 0 for an object that holds no handle (closed twice).
  DosResult Close();

 private:
  int handle_ = -1;
};
// DosOpen into an owner; what file held before is closed first.
DosResult DosOpen(std::string_view path, std::uint8_t mode, DosHandle& file);
DosResult DosErase(std::string_view path);
// Erases file after file as DosErase erases each, for a run over many files
// of one directory: the directory is resolved from the drive down once and
// held open while its files go, and each name is looked up in it (by the
// same case rule), so that a file costs a few host calls, not a path
// resolved anew. A path in another directory moves the eraser there.
struct DosPathParts;
class DosEraser {
 public:
  DosEraser() = default;
  DosEraser(const DosEraser&) = delete;
  DosEraser& operator=(const DosEraser&) = delete;
  ~DosEraser();
  // DosErase's answer for path.
  DosResult Erase(std::string_view path);

 private:
  DosResult Enter(const DosPathParts& directory);
  std::string dosDirectory_;  // the directory held, as its path was split
  std::string hostDirectory_;
  int directoryFd_ = -1;
};
// The names of one target directory for a batch of moves into it: read
// once, at the first Check given it, and kept up to date by each Place and
// TakeBack, so that a batch reads the directory once and not once a file
// (a name spelt in another case is found here; one spelt as asked is
// looked up on the host each time).
struct DosPathParts;
class DosTargetNames {
 public:
  DosTargetNames() = default;
  DosTargetNames(const DosTargetNames&) = delete;
  DosTargetNames& operator=(const DosTargetNames&) = delete;

 private:
  friend class DosFileMove;
  bool read_ = false;
  std::string directory_;  // the host directory the names are of
  DosResult fault_;        // a read cut short: every Check answers it
  // Each name folded to capitals, with the first host spelling in byte order.
  std::unordered_map<std::string, std::string> folded_;
  // The temporary files of earlier moves and rewrites found there.
  std::vector<std::string> temporary_;
};

// Moves a regular file to another directory in halves, so that what refers
// to the file (records, description lines) can move in between and the death
// of the process at any point leaves the file whole in one place at least.
// Check finds what stands in the way; Place makes to a whole second name of
// the file: within one host file system a hard link, across two (or where
// the file system makes no links) a copy under a temporary name beside to,
// flushed, checked and given the DOS attributes and time of from, then
// renamed to to. Finish removes from. A refusal answers 5 with its cause: a
// symbolic link, a directory, a device, another file at to or a directory
// of to that is from's under another name (FileExists), a file another
// program holds open (the source stays held from Place to the end of the
// move).
class DosFileMove {
 public:
  DosFileMove() = default;
  DosFileMove(const DosFileMove&) = delete;
  DosFileMove& operator=(const DosFileMove&) = delete;
  ~DosFileMove();
  // A file already at to that is the same file (the same inode, or the same
  // size and bytes) is no refusal: a move cut short completes. names: the
  // target directory's names shared by a batch (null: read for this move).
  DosResult Check(std::string_view from, std::string_view to, DosTargetNames* names = nullptr);
  bool AlreadyPlaced() const { return how_ == How::Found; }
  // flushNow false: the target directory is left for FlushTarget, so that
  // many files placed in it are flushed at once before a record names any.
  DosResult Place(bool flushNow = true);
  DosResult FlushTarget();
  // Undoes Place: the name it made goes (the original stays).
  void TakeBack();
  DosResult Finish();

 private:
  enum class How { None, Found, Linked, Copied };
  DosResult Copy(bool flushNow);
  DosResult ResolveTarget(std::string_view to, DosPathParts& target);
  static void ReadNames(const std::string& dir, DosTargetNames& names);
  void NoteTarget(bool there);
  std::string sourceHost_, targetHost_;
  DosTargetNames* names_ = nullptr;
  int held_ = -1;
  How how_ = How::None;
};
// The handles this process may hold open at once, raised toward count where
// the host allows (as DOS's set handle count): the number now allowed.
int DosSetHandleCount(int count);
DosResult DosMakeDir(std::string_view path);
DosResult DosGetAttributes(std::string_view path, std::uint8_t& attr);
DosResult DosSetAttributes(std::string_view path, std::uint8_t attr);

// ---- directory search -------------------------------------------------------
// An entry is returned when its hidden, system and directory bits are all in
// attrMask. In a directory that is not a drive's root "." and ".." come
// first; the other entries follow in the byte order of their host names.
struct DosFindData {
  std::uint8_t Attr = 0;
  PackedTime Time = 0;
  std::int32_t Size = 0;
  std::string Name;              // as on the host; 8.3 names in their host spelling
  std::shared_ptr<void> Search;  // the rest of the search, owned here
};
DosResult DosFindFirst(std::string_view pattern, std::uint8_t attrMask, DosFindData& found);
DosResult DosFindNext(DosFindData& found);  // 18 when there are no more
// A search may enter the searched directory while it reads its entries. On
// a thread of its own, called first, this makes the working directory of the
// calling thread (and of the threads it starts) its own, so the program's
// other threads keep theirs. False when the host cannot: a search on this
// thread must then not overlap other work that uses relative paths.
bool DosOwnWorkingDirectory();
// DOS wildcard match of one name against a pattern (name and extension apart).
bool DosWildcardMatch(std::string_view pattern, std::string_view name);
// True when name is a valid 8.3 DOS name (a record can hold it).
bool IsDosName(std::string_view name);

// ---- whole-file rewrite -------------------------------------------------------
// Never truncates in place: a temporary file in the same directory is
// written and flushed, mode, owner and extended attributes are carried over,
// it is renamed over the old file and the directory is flushed. Answers 5
// without touching anything while another process holds the file in a mode
// that a compatibility-mode write would conflict with.
//
// Temporary files that earlier rewrites of the same file left behind (their
// process gone, or this one) are removed on the way.
//
// ChangedMeanwhile: an expected identity was given and, just before the
// rename, the file was no longer the one it describes; the old file is
// intact and the temporary file removed, as for NotReplaced.
enum class RewriteOutcome { NotReplaced, Replaced, ReplacedNotDurable, ChangedMeanwhile };
struct RewriteResult {
  RewriteOutcome Outcome = RewriteOutcome::NotReplaced;
  DosResult Code = DosOk;  // the failure and its cause when not replaced (or not durable)
  // Temporary files that stay beside the file because they could not be
  // removed (this rewrite's own, or earlier ones): DOS paths, else host paths.
  std::vector<std::string> Leftovers;
  // Replaced with an expected identity: bytes another program appended to
  // the old file after the comparison (through a descriptor it opened
  // before the rename). The new file does not hold them; the caller merges
  // them in with a further rewrite.
  std::string LateAppended;
};
// The identity of the file path names now (a symbolic link followed); a
// missing file is 0 with Exists false.
DosResult DosFileIdentity(std::string_view path, FileIdentity& identity);
// attr: the DOS attributes the new file gets. expected: when given, the file
// is replaced only if it is still that one just before the rename (a file
// that did not exist must still not exist); else ChangedMeanwhile.
// cleanup: how the temporary files earlier writes of the file left behind
// (their process gone) are found. Scan reads the directory. Known takes them
// from the last whole read of the directory this process made (a listing's
// load, a directory search), for a run over a directory just listed whose
// own steps make no such file; one left after that read waits for the next
// rewrite that reads. Where the directory was never read whole, Known reads it.
enum class TempCleanup { Scan, Known };
RewriteResult DosRewriteFile(std::string_view path, std::string_view bytes, std::uint8_t attr,
                             const FileIdentity* expected = nullptr, TempCleanup cleanup = TempCleanup::Scan);
// Whether a rewrite of path could succeed as far as it depends on lasting
// conditions: 0, or the code and cause the rewrite would fail with (the
// read-only attribute, permissions, a read-only file system, a file that is
// no regular file, a missing directory). A missing file asks for its
// directory. Sharing is not asked: it passes.
DosResult DosCanRewrite(std::string_view path);

// ---- dates ----------------------------------------------------------------
PackedTime PackHostTime(std::int64_t unixSeconds);  // local time, 2-second steps, 1980-2107
// PackHostTime for many times in a row (a directory's entries): the host is
// asked for its offset from UTC once per day of them, not for each time, as
// the C library's conversion takes a lock that the threads reading a large
// directory would queue on. A day whose offset changes (a switch to summer
// time) or whose local time is not the plain offset (leap seconds counted)
// is left to PackHostTime. One per thread and pass: a change of the host's
// time zone while it is used is not seen.
class HostTimePacker {
 public:
  PackedTime Pack(std::int64_t unixSeconds);

 private:
  std::int64_t day_ = INT64_MIN;  // the day whose offset is known
  std::int64_t offset_ = 0;       // seconds east of UTC, all that day
  bool steady_ = false;           // the whole day has that offset
};
// The inverse: host seconds of a packed local date and time, for a DOS file time given to the host.
std::int64_t UnpackToHostTime(PackedTime packed);
