#pragma once
// A notice on row 1: what a command did or refused, in the space between the
// header's start (column 2) and the tag counter (column 49), with a blank
// kept before the counter so that a long text never runs into it. It stays
// until the next load or header redraw replaces it.
#include <cstddef>
#include <string_view>

constexpr std::size_t NoticeWidth = 46;

// Writes text at column 2 of row 1, cut or padded to NoticeWidth, and the
// blank at column 48.
void ShowNotice(std::string_view text);
