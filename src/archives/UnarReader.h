#pragma once
// The formats libarchive does not read (ARJ, ARC, ZOO, and the LZH, RAR,
// ZIP and 7-Zip variants it gives up on: old LZH methods, PKZIP 1's shrink
// and implode, Deflate64), read through the unar package's two programs: lsar lists, unar
// unpacks one member. Both are optional; without them such a file is named
// by its format ("ARJ archive: install unar to read it"). They run directly
// with an argument vector and the archive's open handle as their standard
// input (no shell; the archive's path is never on their command line),
// bounded in time and in what is read from them. A member is unpacked by
// its index into a private directory (mode 0700) that is removed afterwards
// whatever happens; its stored name never becomes a path of ours.
#include <cstddef>
#include <string>
#include <string_view>

#include "archives/ArchiveReader.h"

// The format a file's first bytes announce among those unar reads and
// libarchive does not, or not in every variant: "ARJ", "ARC", "ZOO", and
// "LZH", "RAR", "ZIP", "7-ZIP"; empty for any other bytes.
std::string UnarFormatOf(std::string_view head);
// The same for the file open on handle (its position is left anywhere).
std::string UnarFormatOfHandle(int handle);

// Lists the archive open on handle with lsar. False when lsar could not be
// run at all (not installed): the listing is then untouched.
bool ListWithUnar(int handle, ArchiveListing& listing, const ArchiveLimits& limits = {});

// The first cap bytes of the member lsar numbers index, unpacked with unar.
void ExtractWithUnar(int handle, int index, std::size_t cap, ExtractedMember& member, const ArchiveLimits& limits = {});

// What lsar -ja printed, as a listing (exposed for the tests): members in
// order, the format, and the fault lsar reports. Output cut short keeps
// the members read whole before the cut.
void ParseLsarListing(std::string_view json, ArchiveListing& listing);
