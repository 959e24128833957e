#pragma once
// The program's arguments. A start without arguments is the full-screen
// program; with them it does one thing and ends, the terminal untouched.

// Runs the arguments (argv[1] on): --report prints the area report of the
// whole BBS, --help the usage, --version the version; anything else the
// usage on standard error. Returns the exit status: 0 clean (or help and
// version), 1 the report found something, 2 it could not run (the start-up
// report printed, as the program prints it) or the arguments are unknown.
int RunArguments(int argc, const char* const* argv);
