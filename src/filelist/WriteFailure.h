#pragma once
// How a write back that failed is made known: row 1 names the file, and
// LastWriteFailure keeps the whole text for the message at the program's end.
#include <string>
#include <string_view>

#include "platform/dos/Dos.h"

class ListerCore;

// what: the kind of file ("area database"); reason: why, in words; notice:
// what row 1 says before the file's name.
void ReportWriteFailure(ListerCore& app, std::string_view what, std::string_view file, std::string_view reason,
                        std::string_view notice = "Not written: ");
// True when the rewrite put the file in place; else reports why not (one
// that kept changing under its merges, or any other failure) and is false.
bool WrittenOrReported(ListerCore& app, std::string_view what, std::string_view file, const RewriteResult& result);
// Why a rewrite failed, with the temporary files it left behind.
std::string RewriteFailureText(const RewriteResult& result);
