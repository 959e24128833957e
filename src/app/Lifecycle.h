#pragma once
// What the shut-down could not do, for the program's exit: empty when every
// pending change was written.
#include <string>

const std::string& UnwrittenChangesReport();
