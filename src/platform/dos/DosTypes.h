#pragma once
// DOS result codes, attribute bits and open-mode bytes, as the program tests them.
#include <cstdint>

// Why a file service answered 5 (DosResult::Cause).
enum class DosCause : std::uint8_t {
  None,               // nothing beyond what the code says
  SharingConflict,    // another open's sharing mode, or another program's lock on the file
  LockConflict,       // another open's lock on the byte range asked for
  ReadOnlyAttribute,  // the DOS read-only attribute
  PermissionDenied,   // the host's permissions
  ReadOnlyFileSystem,
  Directory,  // a directory where a file is asked for
  Device,     // a character or block device
  Fifo,
  Socket,
  DirectoryUnreadable,  // a directory could not be searched for the name
  NoDosForm,            // a host name that no DOS path can name as itself
  SymbolicLink,         // a symbolic link where a file is moved from or to
  FileExists,           // another file already has the name a file is moved to
};
// The causes that pass by themselves once another program lets go.
constexpr bool IsConflict(DosCause cause) {
  return cause == DosCause::SharingConflict || cause == DosCause::LockConflict;
}

// What every DOS service answers: the DOS result code and, for a failure,
// its cause. DOS answers 5 alike for a file another program holds and for
// one that can never be opened so, and only the first passes by waiting;
// DOS 3 keeps the difference as an extended error for function 59h. Here it
// travels with the answer itself, so that whoever shows or retries a
// failure reads the cause of exactly that one. The value stands for its
// code wherever a number is asked for (a comparison, a switch, a test for
// failure); a bare code converts to it with no cause.
class DosResult {
 public:
  constexpr DosResult(std::uint16_t code = 0, DosCause cause = DosCause::None) : code_(code), cause_(cause) {}
  constexpr operator std::uint16_t() const { return code_; }
  constexpr std::uint16_t Code() const { return code_; }
  constexpr DosCause Cause() const { return cause_; }

 private:
  std::uint16_t code_;
  DosCause cause_;
};

constexpr DosResult DosOk = 0;
constexpr DosResult DosInvalidFunction = 1;
constexpr DosResult DosFileNotFound = 2;
constexpr DosResult DosPathNotFound = 3;
constexpr DosResult DosTooManyOpenFiles = 4;
constexpr DosResult DosAccessDenied = 5;
constexpr DosResult DosInvalidHandle = 6;
constexpr DosResult DosInsufficientMemory = 8;
constexpr DosResult DosInvalidAccess = 12;  // an open mode DOS does not know
constexpr DosResult DosInvalidDrive = 15;
constexpr DosResult DosNoMoreFiles = 18;
constexpr DosResult DosSeekError = 25;
constexpr DosResult DosWriteFault = 29;
constexpr DosResult DosReadFault = 30;
constexpr DosResult DosDiskFull = 39;

constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrHidden = 0x02;
constexpr std::uint8_t AttrSystem = 0x04;
constexpr std::uint8_t AttrVolume = 0x08;
constexpr std::uint8_t AttrDirectory = 0x10;
constexpr std::uint8_t AttrArchive = 0x20;

// Open mode byte: access in bits 0-2, sharing in bits 4-6.
constexpr std::uint8_t AccessRead = 0x00;
constexpr std::uint8_t AccessWrite = 0x01;
constexpr std::uint8_t AccessReadWrite = 0x02;
constexpr std::uint8_t ShareCompatibility = 0x00;
constexpr std::uint8_t ShareDenyAll = 0x10;
constexpr std::uint8_t ShareDenyWrite = 0x20;
constexpr std::uint8_t ShareDenyRead = 0x30;
constexpr std::uint8_t ShareDenyNone = 0x40;

// Packed DOS date and time: date in the high word (year-1980:7, month:4,
// day:5), time in the low word (hour:5, minute:6, seconds/2:5).
using PackedTime = std::int32_t;
