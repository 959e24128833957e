#pragma once
// What the DOS services share among themselves: the rules that are DOS's own
// (path split and the drive table, the sharing matrix, attribute values,
// packed time) and what a host must provide for them, in zirk's own types.
// The rules live in platform/dos/; each host implements the file services
// of Dos.h and the functions under "the host" below in a folder of its own
// (dos/posix/). Only the platform layer includes this.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/DosTypes.h"
#include "platform/dos/Process.h"

// ---- paths ------------------------------------------------------------------
// A DOS path resolved textually: its drive and its components below the
// drive's root. keepCase leaves the spelling of the components as given
// (the current directory keeps its host spelling).
struct DosPathParts {
  char Drive = 0;
  std::vector<std::string> Components;
  bool TrailingSeparator = false;  // the path named a directory ("D:", "X\")
};
DosResult SplitDosPath(std::string_view path, bool keepCase, DosPathParts& parts);
// Host path of resolved parts, each component matched case-insensitively.
// scanFailure: the answer of a directory scan that could not run or was cut
// short (then a component that may exist is taken as missing), else 0.
std::string HostPathOfParts(const DosPathParts& parts, DosResult* scanFailure = nullptr);
// The host spelling of component in the host directory dir, by the rule
// HostPathOfParts follows for each component: the bytes as given, else in
// capitals, else the first spelling in byte order a scan finds; empty when
// there is none. exists tells whether dir holds a name.
std::string HostSpelling(const std::string& dir, const std::string& component,
                         const std::function<bool(const std::string&)>& exists, DosResult& scanFailure);
// HostPathOfParts for a service: a scan that failed fails the service, since
// the name looked for may exist in another case.
DosResult ResolveHostPath(const DosPathParts& parts, std::string& host);
// A DOS path split (keeping the case it is written in) and resolved to its
// host path: what every file service starts with.
DosResult ResolveDosPath(std::string_view path, DosPathParts& parts, std::string& host);
// The drive whose root holds hostPath (absolute, normalised), or 0.
char DriveOfHostPath(const std::string& hostPath, std::string& rest);

// Host paths as the drive table keeps them: absolute, components apart by
// '/', no trailing one except the root "/" itself.
std::string JoinHost(const std::string& dir, const std::string& name);
// The directory and the last name of an absolute, normalised host path.
std::string HostDirOf(const std::string& hostPath);
std::string HostNameOf(const std::string& hostPath);

// ---- errors -----------------------------------------------------------------
// The answer code with its cause.
inline DosResult Refuse(std::uint16_t code, DosCause cause) { return DosResult(code, cause); }

// ---- attributes -------------------------------------------------------------
// DOS attributes of an entry: directory and read-only from the host's own
// bits, hidden, system, archive (and a stored read-only) from the stored
// value (user.DOSATTRIB; empty: none), and a dot-file counts as hidden.
// name: the name the entry is listed under.
std::uint8_t AttributesOf(bool directory, bool ownerWritable, std::string_view name, std::string_view stored);
// The bits of a user.DOSATTRIB value in any form we know; false when unknown.
bool ParseDosAttrib(std::string_view value, std::uint8_t& attr);
std::string FormatDosAttrib(std::uint8_t attr);
inline constexpr const char* DosAttribName = "user.DOSATTRIB";
// Room for every form of the value we read; a longer one counts as none.
constexpr std::size_t DosAttribMaxBytes = 256;
constexpr std::uint8_t StoredAttrMask = AttrHidden | AttrSystem | AttrArchive;

// ---- sharing ----------------------------------------------------------------
// What an open asks for: its access and the sharing it allows others.
enum class ShareMode { Compatibility, DenyAll, DenyWrite, DenyRead, DenyNone };
struct ShareRequest {
  bool Read = false;
  bool Write = false;
  ShareMode Share = ShareMode::Compatibility;
};
// The request of an open mode byte (DosTypes.h); false for an access or a
// sharing field DOS does not know (the open answers 12).
bool RequestOf(std::uint8_t mode, ShareRequest& request);
// DOS treats a read-only file opened for reading in compatibility mode as
// deny-write, so that every process may read it at once.
void ShareAsReadOnlyFile(ShareRequest& request);
// The sharing matrix as markers: every open takes the markers of what it
// does and denies, and conflicts with another open that holds a marker it
// rules out. Take: what this open holds; Check: what no other open may hold.
enum ShareMarker { MarkOpen, MarkRead, MarkWrite, MarkDenyRead, MarkDenyWrite, MarkCompat, MarkerCount };
struct ShareMarkers {
  bool Take[MarkerCount] = {};
  bool Check[MarkerCount] = {};
};
ShareMarkers MarkersOf(const ShareRequest& request);

// ---- the host ---------------------------------------------------------------
// The host's working directory, absolute ("/" when it cannot tell).
std::string HostWorkingDirectory();
// The canonical absolute path of an existing directory; false when path
// names none.
bool HostDirectoryPath(const std::string& path, std::string& canonical);
// Whether the name exists (a symbolic link counts, followed or not).
bool HostNameExists(const std::string& path);
// Renames the file from to the name to unless to exists, in one step where
// the file system can (another program that makes to meanwhile keeps its
// file): 5 with the cause FileExists when to exists.
DosResult HostRenameNoReplace(const std::string& from, const std::string& to);
// The name in dir that equals name under ASCII case folding; the first in
// byte order when several do, "" when none. A directory that is missing
// holds no name; one that cannot be read to its end sets scanFailure.
std::string HostFindFolded(const std::string& dir, const std::string& name, DosResult& scanFailure);
// The local date and time of host seconds; false where the host cannot tell.
bool HostLocalTime(std::int64_t seconds, DosDateTime& local);
// The local time's offset from UTC at host seconds, in seconds east;
// false where the host cannot tell.
bool HostUtcOffset(std::int64_t seconds, std::int64_t& offset);
// The host seconds of a local date and time.
std::int64_t HostSecondsOf(const DosDateTime& local);
