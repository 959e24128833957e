#pragma once
// Looks into an archive open on a DOS handle, with libarchive (loaded when
// an archive is first opened; without it unar's formats are still read, and
// an archive of another says why it is not): the list of
// its members and its comment, or the first bytes of one small member.
// Whether a file is an archive is told by its bytes, never by its name.
// Every pass is bounded (a member's bytes by a cap, the members by a count,
// the whole pass by a time), so a damaged or hostile archive (truncated, a
// member of gigabytes, a zip bomb) ends with a reason instead of hanging.
// Nothing is written anywhere: member names are text to show, never paths.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/DosTypes.h"

// A name longer than this is cut: names are shown, never opened.
constexpr std::size_t MaxMemberNameBytes = 255;

struct ArchiveMember {
  std::string Name;        // as stored (CP437), '/' between directories
  std::int64_t Size = -1;  // unpacked bytes; -1 when the archive does not say
  PackedTime Time = 0;     // 0 when the archive gives none
  bool Directory = false;
  bool Encrypted = false;  // its bytes need a password, which is never asked for
  int Index = -1;          // its place in the archive, for ExtractMemberAt
};

enum class ArchiveStatus {
  Read,          // read to its end (or, for a member, as far as needed)
  NotAnArchive,  // no format zirk reads knows these bytes
  Damaged,       // a format knows them, but the reading met a fault
  Stopped,       // a limit or the caller ended the pass
  CannotRead,    // the file itself failed to read: Code says how
  Encrypted,     // the member (or the whole archive) needs a password
  NeedsUnar,     // a format only unar reads, and it is not installed
  Unsupported,   // a format zirk reads, in a variant (a method) no reader here unpacks
};

struct ArchiveLimits {
  std::size_t MaxMembers = 65535;
  int MaxMilliseconds = 5000;
  // Asked while a pass reads the file, at most every PollMilliseconds and
  // never before the first (a small archive never asks); false ends the pass.
  std::function<bool()> KeepGoing;
  int PollMilliseconds = 200;
};

// How a pass ended when it did not end well, for the sysop.
struct ArchiveFault {
  ArchiveStatus Status = ArchiveStatus::Read;
  DosResult Code = DosOk;  // CannotRead
  std::string Text;        // Damaged and Stopped: what libarchive or the limit says; NeedsUnar: the format
};

// What a pass stopped by a limit says: "took longer than 5 s", "more than
// 65535 members"; the same whichever reader read the archive.
std::string TookTooLongText(const ArchiveLimits& limits);
std::string TooManyMembersText(const ArchiveLimits& limits);

struct ArchiveListing {
  ArchiveFault Fault;  // Status Read when every member was listed
  std::string Format;  // "ZIP", "LHA", "TAR+GZIP", ...
  std::vector<ArchiveMember> Members;
  std::string Comment;       // the archive's own comment as stored (ZIP keeps one)
  bool ThroughUnar = false;  // listed by lsar: its members are unpacked by unar
};

// Lists the archive open on handle, from its start; the handle's position
// is left anywhere.
void ListArchive(int handle, ArchiveListing& listing, const ArchiveLimits& limits = {});

// The first bytes of the member named by one of names (compared without
// regard to ASCII case, only a regular file at the archive's root): the one
// earliest in names, whatever the order in the archive.
struct ExtractedMember {
  ArchiveFault Fault;  // Status Read when the archive was searched as far as needed
  int Which = -1;      // index into names of the member taken; -1 when none was found
  std::string Bytes;   // at most the cap
  bool Cut = false;    // the member holds more than the cap
};
void ExtractMember(int handle, const std::vector<std::string>& names, std::size_t cap, ExtractedMember& member,
                   const ArchiveLimits& limits = {});

// The first cap bytes of one member of a listing ListArchive made of the
// archive open on handle, by its Index (Which is 0 when it was unpacked).
void ExtractMemberAt(int handle, const ArchiveListing& listing, const ArchiveMember& wanted, std::size_t cap,
                     ExtractedMember& member, const ArchiveLimits& limits = {});

// The file name of the libarchive the reader loads from now on ("" for its
// own, libarchive.so.13): tests name one that is missing or lacks functions.
void UseArchiveLibrary(const std::string& name);
