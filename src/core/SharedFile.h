#pragma once
// The one policy for every BBS file opened as a whole and every erase: the
// open mode chosen by a selector that follows the DOS version, and a retry
// every 300 ms while DOS answers 5 because another process holds the file
// (DosLastCause tells that from a 5 that never passes). The retry is bounded
// and Escape cancels it; while it waits, row 1 says for which file. Once the
// program is ending (a signal, a hang-up) no key is read and the retries
// stop 5 s after the signal.
#include <cstdint>
#include <functional>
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
// returns the last result (DosLastCause keeps its cause).
DosResult RetryOnLocked(std::string_view fileName, const std::function<DosResult()>& operation);
// Opens a record file for reading in the shared-read mode, with the retry.
DosResult OpenShared(std::string_view file, int recordSize, int& handle);
// Reads a whole file in the shared-read mode, with the retry. A file larger
// than maxBytes is not read: 8 (insufficient memory).
DosResult ReadShared(std::string_view file, std::string& bytes, std::size_t maxBytes);
// Opens a text file for reading (read only, compatibility), with the retry.
DosResult OpenSharedText(std::string_view file, DosTextReader& reader);
// Replaces a whole file safely (the rewrite variant), with the retry.
RewriteResult RewriteShared(std::string_view file, std::string_view bytes, std::uint8_t attr);
// Erases a file, with the retry.
DosResult EraseShared(std::string_view file);
