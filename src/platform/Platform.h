#pragma once
// Start and end of the machine: the console, the signal handlers that put the
// terminal back, and the program's exit.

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
int PendingTermination();
// Notes a termination as the handler does (tests).
void RequestTermination(int sig);
// Ends the program with the signal's own status, the terminal restored.
[[noreturn]] void EndWithSignal(int sig);
