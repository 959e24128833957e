#include "bbs/AreaIndex.h"

#include <algorithm>

#include "core/AreaFileRecord.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/Listing.h"
#include "platform/AsciiCase.h"
#include "platform/dos/Process.h"

namespace {

// A node that holds a database while it writes it lets go within moments;
// one that holds it longer is named "in use" instead of stopping the index.
constexpr int HeldAttempts = 3;
constexpr int HeldPauseMs = 100;
// A database beyond this is not read (the BBS never grows one so far).
constexpr std::int64_t MaxIndexedDatabase = std::int64_t{1} << 30;

// The field offsets of a record, read straight from the database's bytes so
// that the index copies only what it keeps.
constexpr std::size_t FileNameAt = 0;
constexpr std::size_t PathAt = 68;
constexpr std::size_t DescLineAt = 148;
constexpr std::size_t DescCapacity = 45;
constexpr std::size_t WhenUpAt = 140;
constexpr std::size_t FileSizeAt = 518;
constexpr std::size_t OfflineAt = 525;
constexpr std::size_t NameCapacity = 15;
constexpr std::size_t PathCapacity = 35;

std::int32_t LeInt32At(const unsigned char* bytes) {
  const std::uint32_t u = bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
                          (std::uint32_t{bytes[3]} << 24);
  return static_cast<std::int32_t>(u);
}

// A counted text of the record, its length byte cut to the capacity.
std::string_view CountedAt(const unsigned char* bytes, std::size_t capacity) {
  const std::size_t length = std::min<std::size_t>(bytes[0], capacity);
  return {reinterpret_cast<const char*>(bytes + 1), length};
}

// The name as the listing matches it: lower case, no trailing blanks.
std::string MatchName(std::string_view name) {
  std::string lower = LowerCase(name);
  while (!lower.empty() && lower.back() == ' ') lower.pop_back();
  return lower;
}

DosResult OpenDeniedNone(const std::string& path, DosHandle& handle) {
  SetShareMode(ShareReadSelector);
  const std::uint8_t mode = CurrentOpenMode();
  SetShareMode(NormalSelector);
  DosResult result = DosOk;
  for (int attempt = 0; attempt < HeldAttempts; ++attempt) {
    if (attempt > 0) DosDelay(HeldPauseMs);
    DosSetLastCause(DosCause::None);
    result = DosOpen(path, mode, handle);
    if (result != DosAccessDenied || !IsConflict(DosLastCause())) break;
  }
  return result;
}

// Orders an area's ByName places against a name.
struct ByNameLess {
  const IndexedArea& Area;
  std::string_view Text(std::uint32_t place) const { return Area.NameOf(Area.Records[place]); }
  bool operator()(std::uint32_t a, std::string_view b) const { return Text(a) < b; }
  bool operator()(std::string_view a, std::uint32_t b) const { return a < Text(b); }
};

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return shown;
}

void AreaIndex::Renew(const EntryList<Conference>& conferences) {
  if (tree_ != &conferences) {
    tree_ = &conferences;
    areas_.clear();
    conferences.ForEach([&](const Conference& conference) {
      conference.Areas.ForEach([&](const FileArea& area) {
        IndexedArea indexed;
        indexed.Conf = &conference;
        indexed.Area = &area;
        if (AreaDatabaseNameValid(area)) indexed.DatabasePath = AreaDatabasePath(area);
        areas_.push_back(std::move(indexed));
      });
    });
  }
  CheckAreaDirs(conferences);
  databasesRead_ = 0;
  for (IndexedArea& area : areas_) {
    if (area.DatabasePath.empty()) {
      area.Problem = "no file name, not read";
      continue;
    }
    FileIdentity now;
    if (DosFileIdentity(area.DatabasePath, now) != DosOk) now = FileIdentity();
    if (area.Current && now == area.Identity) continue;
    area.Identity = now;
    ReadArea(area);
    ++databasesRead_;
  }
}

void AreaIndex::CheckAreaDirs(const EntryList<Conference>& conferences) {
  areaDirProblems_.clear();
  conferences.ForEach([&](const Conference& conference) {
    const std::string name = "AreaDir." + std::to_string(conference.Record.ConfNumber);
    FileIdentity identity;
    if (DosFileIdentity(Settings.AreaDataDir.Str() + name, identity) != DosOk || !identity.Exists)
      areaDirProblems_.push_back(name + ": missing");
    else if (identity.Size % FileAreaRecordSize != 0)
      areaDirProblems_.push_back(name + ": " + std::to_string(identity.Size % FileAreaRecordSize) +
                                 " bytes after the last whole record");
  });
}

void AreaIndex::ReadArea(IndexedArea& area) {
  area.Current = false;
  area.Problem.clear();
  area.Names.clear();
  area.FirstLines.clear();
  area.Records.clear();
  area.ByName.clear();
  area.OtherPaths.clear();
  if (!area.Identity.Exists) {
    area.Problem = "database missing";
    area.Current = true;
    return;
  }
  DosHandle handle;
  if (const DosResult opened = OpenDeniedNone(area.DatabasePath, handle)) {
    area.Problem = (opened == DosAccessDenied && IsConflict(DosLastCause()))
                       ? std::string("in use")
                       : std::string("cannot be read: ") + DosErrorText(opened, DosLastCause());
    return;
  }
  std::int64_t size = 0;
  if (const DosResult sized = DosFileSize(handle.Get(), size)) {
    area.Problem = std::string("cannot be read: ") + DosErrorText(sized, DosLastCause());
    return;
  }
  if (size > MaxIndexedDatabase) {
    area.Problem = "too large to read";
    return;
  }
  buffer_.resize(static_cast<std::size_t>(size));
  std::size_t total = 0;
  while (total < buffer_.size()) {
    std::size_t got = 0;
    if (const DosResult read = DosRead(handle.Get(), buffer_.data() + total, buffer_.size() - total, got)) {
      area.Problem = std::string("cannot be read: ") + DosErrorText(read, DosLastCause());
      return;
    }
    if (got == 0) break;  // it shrank meanwhile: the identity tells the next renewal
    total += got;
  }
  const std::size_t records = total / AreaFileRecordSize;
  if (total % AreaFileRecordSize != 0)
    area.Problem = "damaged: " + std::to_string(total % AreaFileRecordSize) + " bytes after the last whole record";

  // The record Path is the area directory cut to its capacity.
  const std::string_view areaPath = area.Area->Record.AreaPath.View().substr(0, PathCapacity);
  area.Records.reserve(records);
  area.Names.reserve(records * 12);
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
  for (std::size_t r = 0; r < records; ++r) {
    const unsigned char* record = bytes + r * AreaFileRecordSize;
    const std::string name = MatchName(CountedAt(record + FileNameAt, NameCapacity));
    IndexedRecord indexed;
    indexed.NameAt = static_cast<std::uint32_t>(area.Names.size());
    indexed.NameLength = static_cast<std::uint8_t>(name.size());
    indexed.Size = LeInt32At(record + FileSizeAt);
    indexed.Time = LeInt32At(record + WhenUpAt);
    if (record[OfflineAt] != 0) indexed.Flags |= IndexOffline;
    if (!IsDosName(name)) indexed.Flags |= IndexNoDosName;
    const std::string path = UpperCase(CountedAt(record + PathAt, PathCapacity));
    if (!path.empty() && path != areaPath) {
      indexed.Flags |= IndexElsewhere;
      area.OtherPaths.emplace_back(static_cast<std::uint32_t>(area.Records.size()), path);
    }
    const std::string_view firstLine = CountedAt(record + DescLineAt, DescCapacity);
    indexed.FirstLineAt = static_cast<std::uint32_t>(area.FirstLines.size());
    indexed.FirstLineLength = static_cast<std::uint8_t>(firstLine.size());
    area.FirstLines += firstLine;
    area.Names += name;
    area.Records.push_back(indexed);
  }
  area.ByName.resize(area.Records.size());
  for (std::uint32_t i = 0; i < area.ByName.size(); ++i) area.ByName[i] = i;
  std::stable_sort(area.ByName.begin(), area.ByName.end(), [&](std::uint32_t a, std::uint32_t b) {
    return area.NameOf(area.Records[a]) < area.NameOf(area.Records[b]);
  });
  area.Current = true;
}

std::vector<IndexHit> AreaIndex::Lookup(std::string_view name) const {
  const std::string wanted = MatchName(name);
  std::vector<IndexHit> hits;
  for (const IndexedArea& area : areas_) {
    auto [first, last] = std::equal_range(area.ByName.begin(), area.ByName.end(), std::string_view(wanted),
                                          ByNameLess{area});
    for (auto it = first; it != last; ++it) hits.push_back({&area, &area.Records[*it]});
  }
  return hits;
}

std::vector<IndexHit> AreaIndex::Matching(std::string_view pattern) const {
  const std::string lower = LowerCase(pattern);
  std::vector<IndexHit> hits;
  for (const IndexedArea& area : areas_)
    for (const IndexedRecord& record : area.Records)
      if (!(record.Flags & IndexNoDosName) && DosWildcardMatch(lower, area.NameOf(record)))
        hits.push_back({&area, &record});
  return hits;
}
