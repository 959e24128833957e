#pragma once
// The way out of the main loop: the pending changes are written first, and a
// write that fails is shown before the sysop decides to quit without it.
class ListerCore;

// True when the program may end: nothing was pending, everything pending is
// written now, or the sysop chose to quit although some of it could not be
// written. False leaves the changes pending, as they were.
bool ConfirmQuit(ListerCore& app);
