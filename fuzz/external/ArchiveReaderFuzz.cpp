// The archive reader on arbitrary bytes, through the DOS file services as
// the viewer and the editors read a file (and as lsar's listing): the listing, the search for a
// description with its cap, the description lines and the viewer's lines
// stay within their bounds, and nothing is ever written beside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archives/ArchiveDescription.h"
#include "archives/ArchiveReader.h"
#include "archives/UnarReader.h"
#include "external/ArchiveView.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

namespace {

constexpr std::size_t Cap = 4096;

void CheckListing(const ArchiveListing& listing, const ArchiveLimits& limits) {
  if (listing.Members.size() > limits.MaxMembers) std::abort();
  for (const ArchiveMember& member : listing.Members)
    if (member.Name.size() > MaxMemberNameBytes) std::abort();
  if (listing.Fault.Status == ArchiveStatus::NotAnArchive && !listing.Members.empty()) std::abort();
  for (const ArchiveViewLine& line : ArchiveViewLines(listing))
    if (line.Text.size() != 80) std::abort();
}

void CheckLines(const std::vector<std::string>& lines) {
  if (lines.size() > ArchiveDescriptionLines) std::abort();
  for (const std::string& line : lines) {
    if (line.size() > ArchiveDescriptionWidth || (!line.empty() && line.back() == ' ')) std::abort();
    for (unsigned char c : line)
      if (c < 0x20 || c == 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  static const std::string dosPath = [] {
    std::string dos;
    if (!DosPathOf(dir / "UPLOAD.ZIP", dos)) std::abort();
    return dos;
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteHostFile(dir / "UPLOAD.ZIP", bytes);

  // The same bytes as what lsar printed: the listing stays within its bounds.
  ArchiveListing printed;
  ParseLsarListing(bytes, printed);
  for (const ArchiveMember& member : printed.Members)
    if (member.Name.size() > MaxMemberNameBytes) std::abort();

  ArchiveLimits limits;
  limits.MaxMilliseconds = 2000;
  limits.MaxMembers = 1000;
  int handle = -1;
  if (DosOpen(dosPath, AccessRead | ShareDenyNone, handle) != DosOk) std::abort();
  ArchiveListing listing;
  ListArchive(handle, listing, limits);
  CheckListing(listing, limits);

  ExtractedMember member;
  ExtractMember(handle, {"FILE_ID.DIZ", "DESC.SDI"}, Cap, member, limits);
  DosClose(handle);
  if (member.Bytes.size() > Cap || (member.Cut && member.Bytes.size() != Cap)) std::abort();
  if (member.Which < 0 && !member.Bytes.empty()) std::abort();
  CheckLines(DescriptionLines(member.Bytes));

  const ArchiveDescription description = ReadArchiveDescription(dosPath);
  CheckLines(description.Lines);
  if ((description.Outcome == DescriptionOutcome::Taken) == description.Lines.empty()) std::abort();

  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files += entry.exists() ? 1 : 0;
  if (files != 1) std::abort();
  return 0;
}
