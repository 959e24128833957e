#pragma once
// What the POSIX host's file services share among themselves: host errors
// as DOS answers, the sharing markers as locks, the attribute store, the
// temporary files of a rewrite. Only dos/posix/ includes this.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"
#include "platform/dos/posix/FileOps.h"

// ---- errors -----------------------------------------------------------------
// The cause a host error stands for (EACCES, EROFS, EISDIR...), else None.
DosCause CauseOfHostError(int err);
// Why a file of this type is refused: None for a regular file.
DosCause CauseOfFileType(std::uint32_t mode);
// Each mapper's answer carries the cause of err as well.
// The DOS code for a failed open or stat of hostPath: 2 when its directory
// exists, 3 when not; 5, 4, 39, 29 for the other host errors.
DosResult DosCodeForOpen(int err, const std::string& hostPath);
DosResult DosCodeForWrite(int err);
DosResult DosCodeForRead(int err);
// A directory that could not be read while a name was looked for: 4 for too
// many open files, 5 where it may not be read, else 30.
DosResult DosCodeForScan(int err);

// ---- files ------------------------------------------------------------------
// The identity a stat of an existing file gives.
FileIdentity IdentityOf(const FileStatus& st);

// Flushes the directory dir, so that the names made in it are on disk before
// anything refers to them: the move's placed files, the rewrite's rename. A
// failed open, flush or close answers its code.
DosResult FlushDirectory(FileOps& ops, const std::string& dir);

// ---- attributes -------------------------------------------------------------
// DOS attributes of a host file: AttributesOf with the stat's bits and the
// user.DOSATTRIB value read from the file.
std::uint8_t HostAttributes(const std::string& hostPath, const FileStatus& st, std::string_view name);
// The same from a stat and the user.DOSATTRIB value already read.
std::uint8_t AttributesOf(const FileStatus& st, std::string_view name, std::string_view stored);

// ---- sharing ----------------------------------------------------------------
// Takes the markers of request on fd and checks them against every other open
// of the file (any process). On a conflict nothing stays taken and 5 is the
// answer. fdReadable/fdWritable: how fd itself was opened on the host.
// The markers end with the descriptor: closing fd drops them.
DosResult AcquireShare(FileOps& ops, int fd, bool fdReadable, bool fdWritable, const ShareRequest& request);
// The same for a descriptor closed as soon as what it guards is done (an
// erase): a writer's gate stays taken until the close drops it with the
// markers, so that no other open starts in between, and is not let go by a
// call of its own.
DosResult AcquireShareUntilClose(FileOps& ops, int fd, bool fdReadable, bool fdWritable, const ShareRequest& request);

// ---- temporary files ----------------------------------------------------------
// A new temporary file's path beside name in dir: ".<name>.zirk-<pid>-<n>.tmp",
// a dot-file (listings hide it) that names the process writing it.
std::string TempPathFor(const std::string& dir, const std::string& name);
// Removes the temporary files of name in dir whose process has ended (or is
// this one); what cannot be removed is added to leftovers.
void RemoveOldTempFiles(FileOps& ops, const std::string& dir, const std::string& name,
                        std::vector<std::string>& leftovers);
// The same among names already read from dir (a batch of moves reads the
// directory once): those of them IsTempFileName picked.
void RemoveOldTempFilesAmong(FileOps& ops, const std::string& dir, const std::string& name,
                             const std::vector<std::string>& names, std::vector<std::string>& leftovers);
// Whether a name in a directory may be such a temporary file (of any name).
bool IsTempFileName(std::string_view name);
// What a whole read of the host directory dir found of such files (the names
// IsTempFileName picked), kept for a rewrite with TempCleanup::Known; false
// from KnownTempFiles where this process has not read dir whole.
void NoteTempFiles(const std::string& dir, std::vector<std::string> names);
bool KnownTempFiles(const std::string& dir, std::vector<std::string>& names);

// The signals a program started by us gets back at their default action:
// the ones this process ignores (an ignored signal stays ignored across
// exec), so that Ctrl-C, a closed pipe and a file size limit act on it as
// on any program.
void AddChildDefaultSignals(sigset_t& defaults);
