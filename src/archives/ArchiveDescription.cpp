/*
 * Turns the description file inside an archive into lines for a record, plus one sentence for row
 * 1. ReadArchiveDescription opens the path and has ExtractMember look for the known names; the
 * bytes it brings back go through DescriptionLines, while a search that took nothing goes to
 * Unfound, which words the fault. Lines are filled only for the outcome Taken.
 */
#include "archives/ArchiveDescription.h"

#include "archives/ArchiveReader.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "platform/dos/Dos.h"

namespace {

// The file name of a DOS path, as row 1 names it.
std::string_view FileNameOf(std::string_view dosPath) {
  // The colon counts as a separator too, so "C:X.ZIP" gives "X.ZIP".
  const std::size_t slash = dosPath.find_last_of("\\/:");
  return slash == std::string_view::npos ? dosPath : dosPath.substr(slash + 1);
}

std::string CleanLine(std::string_view raw) {
  std::string line;
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') line.push_back(' ');
    else if (byte >= 0x20 && byte != 0x7F) line.push_back(c);
  }
  // The cut comes before the trimming, so blanks left at the end by the cut go as well. Removed
  // control characters take up none of the width.
  if (line.size() > ArchiveDescriptionWidth) line.resize(ArchiveDescriptionWidth);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The order is the preference: ExtractMember returns the index as Which, and index 0 wins even
// when the other name is stored earlier in the archive.
const std::vector<std::string> DescriptionNames = {"FILE_ID.DIZ", "DESC.SDI"};

ArchiveDescription Outcome(DescriptionOutcome outcome, std::string report) {
  ArchiveDescription description;
  description.Outcome = outcome;
  description.Report = std::move(report);
  return description;
}

// What a search that found no description says, by why it found none.
ArchiveDescription Unfound(const ArchiveFault& fault, std::string_view name) {
  const std::string file(name);
  switch (fault.Status) {
    case ArchiveStatus::NotAnArchive: return Outcome(DescriptionOutcome::NotAnArchive, "Not an archive: " + file);
    case ArchiveStatus::CannotRead:
      return Outcome(DescriptionOutcome::CannotOpen, "Not read: " + file + " (" + DosErrorText(fault.Code) + ")");
    case ArchiveStatus::Damaged: return Outcome(DescriptionOutcome::Damaged, file + " damaged: " + fault.Text);
    case ArchiveStatus::Unsupported:
      return Outcome(DescriptionOutcome::Unsupported, file + " cannot be unpacked here: " + fault.Text);
    case ArchiveStatus::Stopped: return Outcome(DescriptionOutcome::Stopped, file + ": " + fault.Text);
    case ArchiveStatus::Encrypted:
      return Outcome(DescriptionOutcome::Encrypted, "FILE_ID.DIZ of " + file + " is encrypted");
    case ArchiveStatus::NeedsUnar: return Outcome(DescriptionOutcome::NeedsUnar, NeedsUnarText(fault.Text));
    // No fault here: the archive was read and neither name turned up.
    case ArchiveStatus::Read: break;
  }
  return Outcome(DescriptionOutcome::NoDescription, "No FILE_ID.DIZ in " + file);
}

}  // namespace

std::string NeedsUnarText(std::string_view format) { return std::string(format) + " archive: install unar to read it"; }

std::vector<std::string> DescriptionLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty lines count towards the eight, so a file opening with eight of them ends up with no
  // lines at all.
  while (start < bytes.size() && static_cast<int>(lines.size()) < ArchiveDescriptionLines) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(CleanLine(bytes.substr(start, end - start)));
    start = end + 1;
    // CR LF is one line end: in "A\r\nB" the CR is at 1 and the next line starts at 3. Without
    // this step an empty line would follow each such line.
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++start;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

ArchiveDescription ReadArchiveDescription(std::string_view dosPath, std::string_view shownName) {
  const std::string_view name = shownName.empty() ? FileNameOf(dosPath) : shownName;
  DosHandle handle;
  if (DosResult opened = OpenShared(dosPath, 0, handle))
    return Outcome(DescriptionOutcome::CannotOpen,
                   "Not read: " + std::string(name) + " (" + DosErrorText(opened) + ")");
  ExtractedMember member;
  ExtractMember(handle.Get(), DescriptionNames, ArchiveDescriptionCap, member);
  if (member.Which < 0) return Unfound(member.Fault, name);

  const std::string& found = DescriptionNames[static_cast<std::size_t>(member.Which)];
  ArchiveDescription description;
  description.Lines = DescriptionLines(member.Bytes);
  // Reached also when the file holds only blanks or control characters, or starts with Ctrl-Z.
  if (description.Lines.empty())
    return Outcome(DescriptionOutcome::Empty, found + " of " + std::string(name) + " is empty");
  description.Outcome = DescriptionOutcome::Taken;
  description.Report = "Description from " + found + " of " + std::string(name);
  return description;
}
