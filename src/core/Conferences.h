#pragma once
// Loading the conference tree from Conf.f and the AreaDir.<n> files.
#include <string>
#include <string_view>

#include "core/Conference.h"

class ListerCore;

void LoadConferences(ListerCore& app);
void LoadAreas(Conference& conference);
std::string NormalizeAreaPath(std::string_view path);
