#pragma once
// Start and end of the machine: the console, the signal handlers that put the
// terminal back, and the program's exit.
#include <cstdint>

// Opens the terminal console (or keeps a console a test installed), captures
// the program's path and installs the handlers that restore the terminal on
// SIGINT, SIGTERM, SIGHUP and crash signals. False when there is no terminal.
bool PreparePlatform();
// Restores the terminal. With leaveScreen, rows 1-18 of the video buffer (the
// exit image) are then written to the normal screen with the cursor below,
// as the DOS program left its screen.
void ReleasePlatform(bool leaveScreen);
// Ends the program at once with the code, the terminal restored first.
[[noreturn]] void DosExit(int code);

// SIGHUP, SIGTERM, SIGINT and SIGQUIT do not end the program at once: the
// first is noted here (0: none), every wait for a key ends and answers
// Escape, so dialogs and editors close and the main loop ends, and the
// program writes its pending changes back before it ends with the signal.
// Further SIGHUPs, and any of them within 2 s of the first, are part of the
// same ending and ignored; a later SIGTERM, SIGINT or SIGQUIT ends the
// program at once (the terminal restored, nothing more written).
int PendingTermination();
// How long ago the pending termination was noted (0: none pending); the
// write-back bounds its retries by it.
std::int64_t MsSinceTermination();
// Notes a termination as the handler does (tests); 0 clears it.
void RequestTermination(int sig);
// The terminal is gone (end of file, EIO, a hang-up seen by poll): a
// pending SIGHUP, unless some termination is pending already.
void NoteHangUp();
// Ends the program with the signal's own status, the terminal restored.
[[noreturn]] void EndWithSignal(int sig);
