#pragma once
// The one policy for every BBS file opened as a whole and every erase: the
// open mode chosen by a selector that follows the DOS version, and a retry
// every 300 ms while DOS answers 5 because another process holds the file
// (the answer's cause tells that from a 5 that never passes). The retry is bounded
// and Escape cancels it; while it waits, row 1 says for which file. Once the
// program is ending (a signal, a hang-up) no key is read and the retries
// stop 5 s after the signal.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"

constexpr std::uint8_t NormalSelector = 2;     // read and write, compatibility
constexpr std::uint8_t ShareReadSelector = 3;  // read only, deny none
constexpr int RetryAttempts = 20;
constexpr int RetryPauseMs = 300;

void SetShareMode(std::uint8_t selector);
std::uint8_t CurrentOpenMode();

// Performs operation; while it answers 5 for a sharing or lock conflict,
// waits 300 ms and tries again, up to RetryAttempts times, until Escape or
// until the bound of an ending program;
// returns the last result, with its cause.
DosResult RetryOnLocked(std::string_view fileName, const std::function<DosResult()>& operation);
// Opens a record file for reading in the shared-read mode, with the retry.
DosResult OpenShared(std::string_view file, int recordSize, int& handle);
DosResult OpenShared(std::string_view file, int recordSize, DosHandle& handle);
// Reads a whole file in the shared-read mode, with the retry. A file larger
// than maxBytes is not read: 8 (insufficient memory).
DosResult ReadShared(std::string_view file, std::string& bytes, std::size_t maxBytes);
// Opens a text file for reading (read only, compatibility), with the retry.
DosResult OpenSharedText(std::string_view file, DosTextReader& reader);
// Reads a whole text file in that mode, with the retry; a file larger than
// maxBytes is not read: 8 (insufficient memory).
DosResult ReadSharedText(std::string_view file, std::string& bytes, std::size_t maxBytes);
// Replaces a whole file safely (the rewrite variant), with the retry;
// expected as for DosRewriteFile.
// cleanup as for DosRewriteFile.
RewriteResult RewriteShared(std::string_view file, std::string_view bytes, std::uint8_t attr,
                            const FileIdentity* expected = nullptr, TempCleanup cleanup = TempCleanup::Scan);
// How often a merged rewrite reads and merges again when the file keeps
// changing under it, before it gives up with ChangedMeanwhile.
constexpr int MergeAttempts = 8;
// One round of RewriteMerged: what the merge is given and what it gives.
struct MergeRound {
  FileIdentity Read;  // the file's identity, taken before the merge reads it
  // Bytes another program appended to the file an earlier round replaced,
  // after that round's comparison: merged as if they still ended the file.
  std::string Carried;
  std::string Bytes;          // the new contents
  bool WriteNothing = false;  // leave the file as it is (no file, nothing to write)
};
// Builds the new bytes of file from the file as it is now (merge reads it)
// and replaces it only if nobody wrote it between that read and the rename;
// otherwise reads and merges again, up to MergeAttempts times in all. Bytes
// appended to the old file after the rename's comparison are merged in by
// one more round. A failed merge ends it with a NotReplaced result of
// merge's answer, with its cause; so does a file whose
// identity cannot be taken. WriteNothing leaves the file as it is: Replaced.
RewriteResult RewriteMerged(std::string_view file, std::uint8_t attr,
                            const std::function<DosResult(MergeRound&)>& merge,
                            TempCleanup cleanup = TempCleanup::Scan);
// Erases a file, with the retry.
DosResult EraseShared(std::string_view file);
// The same through eraser, which a run over many files of one directory
// shares.
DosResult EraseShared(std::string_view file, DosEraser& eraser);
