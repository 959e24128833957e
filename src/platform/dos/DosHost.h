#pragma once
// What the DOS file services share among themselves on the host side: error
// mapping, the sharing-mode locks and the DOS attribute store. Only the
// platform layer includes this.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/DosTypes.h"
#include "platform/dos/FileOps.h"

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
// scanError: the host error of a directory scan that could not run or was cut
// short (then a component that may exist is taken as missing), else 0.
std::string HostPathOfParts(const DosPathParts& parts, int* scanError = nullptr);
// HostPathOfParts for a service: a scan that failed fails the service
// (DosCodeForScan), since the name looked for may exist in another case.
DosResult ResolveHostPath(const DosPathParts& parts, std::string& host);
// A DOS path split (keeping the case it is written in) and resolved to its
// host path: what every file service starts with.
DosResult ResolveDosPath(std::string_view path, DosPathParts& parts, std::string& host);
// The drive whose root holds hostPath (absolute, normalised), or 0.
char DriveOfHostPath(const std::string& hostPath, std::string& rest);

// The directory and the last name of an absolute, normalised host path.
std::string HostDirOf(const std::string& hostPath);
std::string HostNameOf(const std::string& hostPath);

// ---- errors -----------------------------------------------------------------
// The answer code with its cause.
DosResult Refuse(std::uint16_t code, DosCause cause);
// The cause a host error stands for (EACCES, EROFS, EISDIR...), else None.
DosCause CauseOfHostError(int err);
// Why a file of this type is refused: None for a regular file.
DosCause CauseOfFileType(mode_t mode);
// Each mapper's answer carries the cause of err as well.
// The DOS code for a failed open or stat of hostPath: 2 when its directory
// exists, 3 when not; 5, 4, 39, 29 for the other host errors.
DosResult DosCodeForOpen(int err, const std::string& hostPath);
DosResult DosCodeForWrite(int err);
DosResult DosCodeForRead(int err);
// A directory that could not be read while a name was looked for: 4 for too
// many open files, 5 where it may not be read, else 30.
DosResult DosCodeForScan(int err);

// ---- attributes -------------------------------------------------------------
// DOS attributes of a host file: directory and read-only from the stat,
// hidden, system, archive (and a stored read-only) from user.DOSATTRIB, a
// dot-file counts as hidden. name: the name the entry is listed under.
std::uint8_t HostAttributes(const std::string& hostPath, const struct stat& st, std::string_view name);
// The same from a stat and the user.DOSATTRIB value already read (empty: none).
std::uint8_t AttributesOf(const struct stat& st, std::string_view name, std::string_view stored);
// The bits of a user.DOSATTRIB value in any form we know; false when unknown.
bool ParseDosAttrib(std::string_view value, std::uint8_t& attr);
std::string FormatDosAttrib(std::uint8_t attr);
inline constexpr const char* DosAttribName = "user.DOSATTRIB";
// Room for every form of the value we read; a longer one counts as none.
constexpr std::size_t DosAttribMaxBytes = 256;
constexpr std::uint8_t StoredAttrMask = AttrHidden | AttrSystem | AttrArchive;

// ---- sharing ----------------------------------------------------------------
// The sharing field of an open mode, as the lock markers see it.
enum class ShareMode { Compatibility, DenyAll, DenyWrite, DenyRead, DenyNone };
struct ShareRequest {
  bool Read = false;
  bool Write = false;
  ShareMode Share = ShareMode::Compatibility;
};
// Takes the markers of request on fd and checks them against every other open
// of the file (any process). On a conflict nothing stays taken and 5 is the
// answer. fdReadable/fdWritable: how fd itself was opened on the host.
// The markers end with the descriptor: closing fd drops them.
DosResult AcquireShare(FileOps& ops, int fd, bool fdReadable, bool fdWritable, const ShareRequest& request);

// ---- temporary files ----------------------------------------------------------
// A new temporary file's path beside name in dir: ".<name>.zirk-<pid>-<n>.tmp",
// a dot-file (listings hide it) that names the process writing it.
std::string TempPathFor(const std::string& dir, const std::string& name);
// Removes the temporary files of name in dir whose process has ended (or is
// this one); what cannot be removed is added to leftovers.
void RemoveOldTempFiles(FileOps& ops, const std::string& dir, const std::string& name,
                        std::vector<std::string>& leftovers);
