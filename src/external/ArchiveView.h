#pragma once
// The built-in viewer on an archive: the archive's comment, then the list of
// its members (name, size, date), one screen at a time.
#include <cstdint>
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

// Shows the list until a key other than Up, Down, PgUp, PgDn, Space, Home
// and End, which move through it.
void ShowArchiveListing(std::string_view dosPath, const ArchiveListing& listing);
