#pragma once
// The description an uploader packs into an archive: FILE_ID.DIZ at the
// archive's root, else DESC.SDI. It becomes the description lines of a
// record: at most 8 lines of at most 45 characters, CP437 as written.
#include <string>
#include <string_view>
#include <vector>

constexpr int ArchiveDescriptionLines = 8;
constexpr std::size_t ArchiveDescriptionWidth = 45;
// A description file is a few hundred bytes; no more than this is unpacked,
// whatever size the archive gives for it.
constexpr std::size_t ArchiveDescriptionCap = 4096;

enum class DescriptionOutcome {
  Taken,
  Empty,
  NoDescription,
  NotAnArchive,
  CannotOpen,
  Damaged,
  Stopped,
  Encrypted,    // the description needs a password
  NeedsUnar,    // a format only unar reads, and it is not installed
  Unsupported,  // a variant of the format no reader here unpacks
};

struct ArchiveDescription {
  DescriptionOutcome Outcome = DescriptionOutcome::NoDescription;
  std::vector<std::string> Lines;  // Taken: 1 to 8 lines
  // For row 1: what was taken, or why nothing was ("No FILE_ID.DIZ in x.zip").
  std::string Report;
};

// Reads the description packed into the archive at a DOS path, opened for
// reading with the sharing rules and the retry of every shared file. The
// report names the file shownName, or as the path spells it when empty.
ArchiveDescription ReadArchiveDescription(std::string_view dosPath, std::string_view shownName = {});

// What is said of an archive of a format only unar reads when it is not
// installed: "ARJ archive: install unar to read it".
std::string NeedsUnarText(std::string_view format);

// The description lines of a description file's bytes: lines end at CR LF,
// LF or CR, and the text at a Ctrl-Z; control characters are removed (a tab
// becomes a blank), each line is cut to 45 characters and loses its
// trailing blanks; at most 8 lines, and no empty lines at the end.
std::vector<std::string> DescriptionLines(std::string_view bytes);
