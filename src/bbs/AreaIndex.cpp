#include "bbs/AreaIndex.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <future>
#include <system_error>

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
// A name is stored as 16 bytes, the last ones covered by the next name.
constexpr std::size_t NameSlack = 16 - NameCapacity;
constexpr std::size_t RecordsPerBlock = 120;
constexpr std::size_t PathCapacity = 35;

std::int32_t LeInt32At(const unsigned char* bytes) {
  const std::uint32_t u =
      bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
  return static_cast<std::int32_t>(u);
}

// A counted text of the record, its length byte cut to the capacity.
std::string_view CountedAt(const unsigned char* bytes, std::size_t capacity) {
  const std::size_t length = std::min<std::size_t>(bytes[0], capacity);
  return {reinterpret_cast<const char*>(bytes + 1), length};
}

// The databases are read on a few threads at once: each read costs mostly
// the copy out of the host's cache and the first touch of the index's new
// storage, which several cores do side by side. One for every two databases
// at most, as a thread costs about what reading a small database does.
constexpr std::size_t DatabasesPerReader = 2;

// The open mode of the deny-none reads, taken on the calling thread: the
// share mode it is made from is the program's one setting.
std::uint8_t DeniedNoneMode() {
  SetShareMode(ShareReadSelector);
  const std::uint8_t mode = CurrentOpenMode();
  SetShareMode(NormalSelector);
  return mode;
}

DosResult OpenDeniedNone(const std::string& path, std::uint8_t mode, DosHandle& handle) {
  DosResult result = DosOk;
  for (int attempt = 0; attempt < HeldAttempts; ++attempt) {
    if (attempt > 0) DosDelay(HeldPauseMs);
    result = DosOpen(path, mode, handle);
    if (result != DosAccessDenied || !IsConflict(result.Cause())) break;
  }
  return result;
}

// Two names of one length: the names of an area mostly share their start
// and differ in their last characters, which are compared first.
bool SameFromTheEnd(std::string_view a, std::string_view b) {
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return false;
  return true;
}

// The key of a name of at most 16 bytes from its two halves as they lie in
// memory, the bytes after the name zero: both halves and the length mixed
// into 32 bits, so that names that differ anywhere mostly have different
// keys.
std::uint32_t KeyOfWords(std::uint64_t low, std::uint64_t high, std::size_t length) {
  const std::uint64_t mixed = (low * 0x9E3779B97F4A7C15ULL) ^ (high * 0xC2B2AE3D27D4EB4FULL) ^ length;
  return static_cast<std::uint32_t>(mixed >> 32) ^ static_cast<std::uint32_t>(mixed);
}

// Whether a and b hold the same bytes, compared a word at a time in place
// of a call for each record's short Path.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= a.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + at, sizeof x);
    std::memcpy(&y, b.data() + at, sizeof y);
    if (x != y) return false;
  }
  for (; at < a.size(); ++at)
    if (a[at] != b[at]) return false;
  return true;
}

// The eight bytes of word with the capitals among them made small letters,
// all at once; bytes of 0x80 and above stay as they are.
std::uint64_t LowerAsciiWord(std::uint64_t word) {
  constexpr std::uint64_t Ones = 0x0101010101010101ULL;
  const std::uint64_t low7 = word & (0x7F * Ones);
  const std::uint64_t atLeastA = low7 + (0x80 - 'A') * Ones;
  const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * Ones;
  const std::uint64_t capitals = atLeastA & ~aboveZ & ~word & (0x80 * Ones);
  return word | (capitals >> 2);
}

// The 16 bytes at bytes as two words, the bytes from length on zero.
void NameWords(const char* bytes, std::size_t length, std::uint64_t& low, std::uint64_t& high) {
  std::memcpy(&low, bytes, sizeof low);
  std::memcpy(&high, bytes + sizeof low, sizeof high);
  if constexpr (std::endian::native == std::endian::little) {
    // Masked in the registers: a partial clear in memory before the load
    // would stall it.
    const auto keep = [](std::size_t bytesKept) {
      return bytesKept >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytesKept)) - 1;
    };
    low &= keep(length);
    high &= length > 8 ? keep(length - 8) : 0;
  } else {
    char block[16];
    std::memcpy(block, bytes, sizeof block);
    std::memset(block + length, 0, sizeof block - length);
    std::memcpy(&low, block, sizeof low);
    std::memcpy(&high, block + sizeof low, sizeof high);
  }
}

std::uint32_t NameKey(std::string_view name) {
  char block[16] = {};
  std::memcpy(block, name.data(), std::min(name.size(), sizeof block));
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  NameWords(block, name.size(), low, high);
  return KeyOfWords(low, high, name.size());
}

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
  std::vector<IndexedArea*> changed;
  for (IndexedArea& area : areas_) {
    if (area.DatabasePath.empty()) {
      area.Problem = "no file name, not read";
      continue;
    }
    // An area read before is looked at by name; one never read is opened
    // at once, its identity taken from the open handle.
    if (area.Current) {
      FileIdentity now;
      if (DosFileIdentity(area.DatabasePath, now) != DosOk) now = FileIdentity();
      if (now == area.Identity) continue;
    }
    changed.push_back(&area);
  }
  ReadAreas(changed);
  databasesRead_ = static_cast<int>(changed.size());
}

void AreaIndex::ReadAreas(const std::vector<IndexedArea*>& changed) {
  if (changed.empty()) return;
  const std::uint8_t mode = DeniedNoneMode();
  // Not bounded by the host's cores: a reader that waits for a held
  // database uses none, and the others must go on meanwhile.
  const std::size_t readers =
      std::clamp<std::size_t>((changed.size() + DatabasesPerReader - 1) / DatabasesPerReader, 1, mostReaders_);
  if (buffers_.size() < readers) buffers_.resize(readers);
  // Each reader takes the next database not taken yet, so that one a node
  // holds keeps only its reader waiting while the others go on; each area
  // is filled by the one reader that took it, in its own place, which keeps
  // the areas in the tree's order whoever read them.
  std::atomic<std::size_t> next{0};
  auto read = [&](std::string& buffer) {
    for (std::size_t at = next.fetch_add(1); at < changed.size(); at = next.fetch_add(1))
      ReadArea(*changed[at], mode, buffer);
  };
  // The futures' ends wait for their readers, before next and read go.
  std::vector<std::future<void>> helpers;
  for (std::size_t r = 1; r < readers; ++r) {
    try {
      helpers.push_back(std::async(std::launch::async, read, std::ref(buffers_[r])));
    } catch (const std::system_error&) {
      break;  // no thread to be had: the ones started and this one read it all
    }
  }
  read(buffers_[0]);
  for (std::future<void>& helper : helpers) helper.get();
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

void AreaIndex::ReadArea(IndexedArea& area, std::uint8_t mode, std::string& buffer) {
  area.Current = false;
  area.Problem.clear();
  area.Names.clear();
  area.Records.clear();
  area.NameKeys.clear();
  area.OtherPaths.clear();
  area.Identity = FileIdentity();
  DosHandle handle;
  if (const DosResult opened = OpenDeniedNone(area.DatabasePath, mode, handle)) {
    if (opened == DosFileNotFound || opened == DosPathNotFound) {
      // Current while it stays missing: a missing file's identity is the
      // empty one.
      area.Problem = "database missing";
      area.Current = true;
      return;
    }
    area.Problem = (opened == DosAccessDenied && IsConflict(opened.Cause()))
                       ? std::string("in use")
                       : std::string("cannot be read: ") + DosErrorText(opened, opened.Cause());
    return;
  }
  // Taken before the first byte is read: a write meanwhile changes what a
  // later look by name sees, and the next renewal reads it again.
  FileIdentity identity;
  if (const DosResult known = DosHandleIdentity(handle.Get(), identity)) {
    area.Problem = std::string("cannot be read: ") + DosErrorText(known, known.Cause());
    return;
  }
  const std::int64_t size = identity.Size;
  if (size > MaxIndexedDatabase) {
    area.Problem = "too large to read";
    return;
  }
  const auto expected = static_cast<std::size_t>(size / AreaFileRecordSize);
  // Filled in place, and cut to what was read at the end. The storage of a
  // renewal is the last reading's, kept.
  area.Records.resize(expected);
  area.NameKeys.resize(expected);
  area.Names.resize(expected * NameCapacity + NameSlack);
  std::size_t count = 0;
  std::size_t namesUsed = 0;
  // The record Path is the area directory cut to its capacity.
  const std::string_view areaPath = area.Area->Record.AreaPath.View().substr(0, PathCapacity);
  // Read a block of whole records at a time into a buffer that stays in the
  // cache while its records are taken apart.
  buffer.resize(RecordsPerBlock * AreaFileRecordSize);
  std::size_t total = 0;
  for (;;) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      std::size_t got = 0;
      if (const DosResult read = DosRead(handle.Get(), buffer.data() + filled, buffer.size() - filled, got)) {
        area.Problem = std::string("cannot be read: ") + DosErrorText(read, read.Cause());
        area.Records.clear();
        area.NameKeys.clear();
        area.Names.clear();
        area.OtherPaths.clear();
        return;
      }
      if (got == 0) break;  // the end (one that shrank meanwhile: the identity tells the next renewal)
      filled += got;
    }
    total += filled;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    const std::size_t records = filled / AreaFileRecordSize;
    if (count + records > area.Records.size()) {  // it grew meanwhile
      area.Records.resize(count + records);
      area.NameKeys.resize(count + records);
      area.Names.resize((count + records) * NameCapacity + NameSlack);
    }
    for (std::size_t r = 0; r < records; ++r)
      AddRecord(area, areaPath, bytes + r * AreaFileRecordSize, count++, namesUsed);
    if (filled < buffer.size()) break;
  }
  area.Records.resize(count);
  area.NameKeys.resize(count);
  area.Names.resize(namesUsed);
  if (total % AreaFileRecordSize != 0)
    area.Problem = "damaged: " + std::to_string(total % AreaFileRecordSize) + " bytes after the last whole record";
  area.Identity = identity;
  area.Current = true;
}

void AreaIndex::AddRecord(IndexedArea& area, std::string_view areaPath, const unsigned char* record, std::size_t place,
                          std::size_t& namesUsed) {
  IndexedRecord& indexed = area.Records[place];  // made fresh by the resize before
  indexed.NameAt = static_cast<std::uint32_t>(namesUsed);
  // The name as the listing matches it: lower case, no trailing blanks.
  const std::string_view stored = CountedAt(record + FileNameAt, NameCapacity);
  std::size_t length = stored.size();
  while (length > 0 && stored[length - 1] == ' ') --length;
  // The name field and the byte after it (a record is far longer), its
  // bytes beyond the name cleared, lowered a word at a time and stored
  // whole: Names has room for the bytes beyond the last name, and the next
  // name or the final cut covers them.
  static_assert(FileNameAt + 1 + 16 <= AreaFileRecordSize);
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  NameWords(stored.data(), length, low, high);
  low = LowerAsciiWord(low);
  high = LowerAsciiWord(high);
  char* name = area.Names.data() + namesUsed;
  std::memcpy(name, &low, sizeof low);
  std::memcpy(name + sizeof low, &high, sizeof high);
  namesUsed += length;
  indexed.NameLength = static_cast<std::uint8_t>(length);
  area.NameKeys[place] = KeyOfWords(low, high, length);
  indexed.Size = LeInt32At(record + FileSizeAt);
  indexed.Time = LeInt32At(record + WhenUpAt);
  if (record[OfflineAt] != 0) indexed.Flags |= IndexOffline;
  // The BBS and this program write the Path in capitals: the case is looked
  // at only when the bytes differ.
  const std::string_view path = CountedAt(record + PathAt, PathCapacity);
  if (!path.empty() && !SameBytes(path, areaPath) && UpperCase(path) != areaPath) {
    indexed.Flags |= IndexElsewhere;
    area.OtherPaths.emplace_back(static_cast<std::uint32_t>(place), UpperCase(path));
  }
}

std::vector<std::string> AreaIndex::FirstLines(const std::vector<IndexHit>& hits) const {
  std::vector<std::string> lines(hits.size());
  const IndexedArea* open = nullptr;
  const std::uint8_t mode = DeniedNoneMode();
  DosHandle handle;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const IndexedArea& area = *hits[i].Area;
    if (open != &area) {
      open = &area;
      if (OpenDeniedNone(area.DatabasePath, mode, handle) != DosOk) handle.Close();
    }
    if (!handle.IsOpen()) continue;
    const auto place = static_cast<std::int64_t>(hits[i].Record - area.Records.data());
    std::int64_t at = 0;
    unsigned char line[DescCapacity + 1];
    std::size_t got = 0;
    if (DosSeek(handle.Get(), place * AreaFileRecordSize + DescLineAt, 0, at) == DosOk &&
        DosRead(handle.Get(), line, sizeof line, got) == DosOk && got == sizeof line)
      lines[i] = CountedAt(line, DescCapacity);
  }
  return lines;
}

std::vector<IndexHit> AreaIndex::Lookup(std::string_view name) const {
  std::string wanted = LowerCase(name);
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  std::vector<IndexHit> hits;
  if (wanted.size() > NameCapacity) return hits;
  const std::uint32_t key = NameKey(wanted);
  for (const IndexedArea& area : areas_) {
    const std::uint32_t* keys = area.NameKeys.data();
    for (std::size_t i = 0, n = area.NameKeys.size(); i < n; ++i) {
      if (keys[i] != key) continue;
      const IndexedRecord& record = area.Records[i];
      if (record.NameLength == wanted.size() && SameFromTheEnd(area.NameOf(record), wanted))
        hits.push_back({&area, &record});
    }
  }
  return hits;
}

std::vector<IndexHit> AreaIndex::Matching(std::string_view pattern) const {
  const std::string lower = LowerCase(pattern);
  std::vector<IndexHit> hits;
  for (const IndexedArea& area : areas_)
    for (const IndexedRecord& record : area.Records)
      if (DosWildcardMatch(lower, area.NameOf(record)) && IsDosName(area.NameOf(record)))
        hits.push_back({&area, &record});
  return hits;
}
