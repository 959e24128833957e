#pragma once
// DOS result codes, attribute bits and open-mode bytes, as the program tests them.
#include <cstdint>

using DosResult = std::uint16_t;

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

// Why a file service answered 5 (Dos.h: DosLastCause).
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
