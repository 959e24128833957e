#pragma once
// The built-in viewer on an archive: the archive's comment, then the list of
// its members (name, size, date), one screen at a time.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/ArchiveReader.h"

// One line of the list the screen moves through: 80 characters and their colour.
struct ArchiveViewLine {
  std::string Text;
  std::uint8_t Attr = 0;
};

// Rows 2-24 show the lines; row 1 names the archive, row 25 the keys.
constexpr int ArchiveViewRows = 23;

// Whether the viewer shows the listing rather than the file's bytes: the
// bytes are an archive a format knows, even a damaged one. A tar of nothing
// but zero blocks says nothing an archive would, so it stays bytes.
bool ShowsAsArchive(const ArchiveListing& listing);

// Every line of the list, the comment first.
std::vector<ArchiveViewLine> ArchiveViewLines(const ArchiveListing& listing);

// The line of ArchiveViewLines the first member is on.
int FirstMemberLine(const ArchiveListing& listing);

// Opens a member the sysop chose with Enter; what it returns (why it was not
// opened) is said on row 1 when the list is back, empty when nothing is to say.
using MemberOpener = std::function<std::string(const ArchiveMember& member)>;

// Shows the list with a bar on the first member. Up, Down, PgUp, PgDn,
// Space, Home and End move the bar and the page; Enter opens the member
// under the bar and comes back to the list at that member; any other key
// leaves.
void ShowArchiveListing(std::string_view dosPath, const ArchiveListing& listing, const MemberOpener& open = {});
