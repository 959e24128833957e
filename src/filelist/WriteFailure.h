#pragma once
// How a write back that failed is made known: row 1 names the file, and
// LastWriteFailure keeps the whole text for the message at the program's end.
#include <string>
#include <string_view>

#include "platform/dos/Dos.h"

class ListerCore;

// what: the kind of file ("area database"); reason: why, in words.
void ReportWriteFailure(ListerCore& app, std::string_view what, std::string_view file, std::string_view reason);
// Why a rewrite failed, with the temporary files it left behind.
std::string RewriteFailureText(const RewriteResult& result);
