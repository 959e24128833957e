// DESCRIPT.ION: one line per file, its name, a blank and the description.
#include "filelist/Descriptions.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/InParts.h"
#include "filelist/ListLine.h"
#include "filelist/NameIndex.h"
#include "filelist/WriteFailure.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"

namespace {

// Lines are read whole (up to this length), so that neither a description
// nor a carried line loses its end.
constexpr std::size_t MaxLineLength = 65535;
// Only the first 12 characters of a line's name count when it is matched.
constexpr std::size_t MatchedNameLength = 12;
// Lines given to the entries by one thread at least.
constexpr std::size_t LinesPerPart = 2048;
constexpr std::uint8_t AllButVolume = AttrReadOnly | AttrHidden | AttrSystem | AttrDirectory | AttrArchive;

// Where a line's description starts: after the name and one blank; npos
// when the line has none. A name with blanks stands in double quotes.
std::size_t TextStart(std::string_view line) {
  if (!line.empty() && line[0] == '"') {
    std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != ' ')
      return std::string_view::npos;
    return close + 2;
  }
  std::size_t p = line.find(' ');
  return p == std::string_view::npos || p == 0 ? std::string_view::npos : p + 1;
}

// The name a line matches entries with; empty when it matches none. A quoted
// name matches whole; of a bare one only the first 12 characters count.
std::string_view MatchedName(std::string_view line) {
  std::size_t start = TextStart(line);
  if (start == std::string_view::npos) return {};
  if (line[0] == '"') return line.substr(1, start - 3);
  return line.substr(0, std::min(start - 1, MatchedNameLength));
}

// The text written for an entry: the whole description read from the file,
// unless the description has been changed since.
std::string DescriptionText(const ListEntry& entry) {
  const std::string& full = entry.FullDescription;
  if (!full.empty() && std::string_view(full).substr(0, entry.Description.Size()) == entry.Description.View() &&
      entry.Description.Size() == entry.Description.Capacity())
    return full;
  return entry.Description.Str();
}

// Every name in the directory, upper case. It holds the description file at
// least, so a search that finds nothing failed.
DosResult NamesInDirectory(std::string_view directory, std::unordered_set<std::string>& names) {
  DosFindData found;
  std::string pattern = std::string(directory) + "*.*";
  DosResult rc = DosFindFirst(pattern, AllButVolume, found);
  if (rc != DosOk) return rc;
  for (; rc == DosOk; rc = DosFindNext(found)) names.insert(UpperCase(found.Name));
  // The search reads the directory as it goes: its end is 18, anything else
  // a directory that could not be read to its end.
  return rc == DosNoMoreFiles ? DosOk : rc;
}

// The lines of text read by reader, to its end.
void ReadLines(DosTextReader& reader, std::vector<std::string>& lines) {
  std::string line;
  while (reader.ReadLine(line, MaxLineLength)) lines.push_back(line);
}

// The other case variants of a name stand for the line their owner read,
// though only the owner shows it: should the line change later (another
// program wrote it, or it went with its owner), it was not theirs.
void OwnersLinesLoaded(const EntryList<ListEntry>& entries,
                       const std::unordered_map<std::string_view, ListEntry*>& owners) {
  entries.ForEach([&](ListEntry& entry) {
    auto it = owners.find(entry.Name.View());
    if ((entry.Flags & OnDisk) && it != owners.end() && it->second != &entry)
      entry.LoadedDescription = it->second->LoadedDescription;
  });
}

// The same after a write back, which gave every entry its own text.
void OwnersLinesLoaded(const EntryList<ListEntry>& entries) {
  bool variants = false;
  const std::unordered_map<std::string_view, ListEntry*> owners = NameOwners(entries, &variants);
  if (variants) OwnersLinesLoaded(entries, owners);
}

}  // namespace

std::string WrittenName(std::string_view name) {
  if (name.find(' ') == std::string_view::npos) return std::string(name);
  return "\"" + std::string(name) + "\"";
}

std::string_view DescribedName(std::string_view line) {
  if (!line.empty() && line[0] == '"') {
    std::size_t close = line.find('"', 1);
    return close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
  }
  return line.substr(0, line.find(' '));
}

// The name resolves to the file in whatever case another program spelt it;
// one made anew is spelt as DOS programs spell it, in capitals.
std::string DescriptionFilePath(std::string_view directory) { return std::string(directory) + "DESCRIPT.ION"; }

DescriptionFileLines ReadDescriptionLines(std::string_view path) {
  DescriptionFileLines file;
  DosTextReader reader;
  if (const DosResult opened = OpenSharedText(path, reader); opened != DosOk) {
    file.Seen = opened != DosFileNotFound && opened != DosPathNotFound;
    return file;
  }
  file.Seen = true;
  std::string line;
  while (reader.ReadLine(line, MaxLineLength)) {
    file.Spans.emplace_back(file.Text.size(), line.size());
    file.Text += line;
    file.NameHashes.push_back(NameIndex::NameHash(MatchedName(line)));
  }
  reader.Close();
  return file;
}

DescriptionFileLines ReadDescriptionLines(const ListerCore& app) {
  if (app.Directory.Empty()) return DescriptionFileLines{.Seen = true, .Text = {}, .Spans = {}, .NameHashes = {}};
  return ReadDescriptionLines(DescriptionFilePath(app.Directory.View()));
}

void TakeDescriptions(ListerCore& app, const DescriptionFileLines& file) {
  app.DescriptionsDirty = 0;
  app.DescriptionFileSeen = file.Seen;
  TakeDescriptionLines(file, app.Entries);
}

bool ReadDescriptionFile(std::string_view path, EntryList<ListEntry>& entries) {
  const DescriptionFileLines file = ReadDescriptionLines(path);
  TakeDescriptionLines(file, entries);
  return file.Seen;
}

namespace {

// The lines of the file whose names are in share (of shares) given to the
// owner of their name, in file order.
void GiveLines(const DescriptionFileLines& file, const NameIndex& owners, std::size_t share, std::size_t shares) {
  for (std::size_t i = 0; i < file.Count(); ++i) {
    if (NameIndex::HashShare(file.NameHashes[i], shares) != share) continue;
    const std::string_view line = file.Line(i);
    const std::string_view name = MatchedName(line);
    ListEntry* const entry = name.empty() ? nullptr : owners.FirstOf(name, file.NameHashes[i]);
    if (!entry) continue;
    std::string_view text = line.substr(TextStart(line));
    entry->Description = text;
    entry->LoadedDescription.assign(text);
    if (text.size() > entry->Description.Capacity()) entry->FullDescription.assign(text);
    else entry->FullDescription.clear();
  }
}

}  // namespace

void TakeDescriptionLines(const DescriptionFileLines& file, EntryList<ListEntry>& entries) {
  if (file.Count() == 0) return;
  // A line is given to its name's owner only (NameOwners' rule): of the
  // entries that may own a name, the one index holds for it.
  NameIndex owners(static_cast<std::size_t>(entries.Count()));
  bool variants = false;
  entries.ForEach([&](ListEntry& entry) {
    if (!MayOwnName(entry)) return;
    const std::uint64_t hash = NameIndex::NameHash(entry.Name.View());
    if (owners.FirstOf(entry.Name.View(), hash)) variants = true;
    else owners.Add(entry.Name.View(), hash, &entry);
  });
  // Names with case variants are rare: where there are some, the index is
  // made again from the rule, which does not follow the list's order.
  std::unordered_map<std::string_view, ListEntry*> variantOwners;
  if (variants) {
    variantOwners = NameOwners(entries);
    NameIndex byRule(static_cast<std::size_t>(entries.Count()));
    for (const auto& [name, entry] : variantOwners) byRule.Add(name, entry);
    owners = std::move(byRule);
  }
  // Each thread gives the lines of its share of the names in file order, so
  // the last line of a name is still the one its entry keeps.
  const std::size_t count = file.Count();
  const std::size_t shares = LoadParts(count, LinesPerPart);
  InParts(count, LinesPerPart,
          [&](std::size_t share, std::size_t, std::size_t) { GiveLines(file, owners, share, shares); });
  if (variants) OwnersLinesLoaded(entries, variantOwners);
}

DosResult DescriptionFileBytes(const EntryList<ListEntry>& entries, std::string_view directory, std::string& bytes) {
  DescriptionMerge merge;
  if (DosResult r = MergeDescriptions(entries, directory, merge)) return r;
  bytes = std::move(merge.Bytes);
  return DosOk;
}

namespace {

// The text an entry's line gets: the listing's, unless only another program
// changed it since the load.
std::string MergedText(const ListEntry& entry, const std::unordered_map<std::string_view, std::string_view>& theirs,
                       DescriptionMerge& merge) {
  std::string text = DescriptionText(entry);
  auto it = theirs.find(entry.Name.View());
  const std::string_view now = it == theirs.end() ? std::string_view() : it->second;
  const bool ours = text != entry.LoadedDescription, others = now != entry.LoadedDescription;
  if (others && !ours) text.assign(now);
  if (others && ours && text != now) merge.ChangedElsewhere.push_back(entry.Name.Str());
  return text;
}

// Then the present lines of other files that exist. The directory holds the
// description file at least: a search that finds nothing failed. It is read
// only for lines no entry of the listing stands for, so a file the listing
// wrote itself is merged without reading the directory.
DosResult AddOtherFilesLines(const std::vector<std::string>& present, const std::unordered_set<std::string>& written,
                             const std::unordered_map<std::string_view, ListEntry*>& owners, std::string_view directory,
                             std::vector<std::string>& lines) {
  std::vector<const std::string*> others;
  for (const std::string& line : present) {
    std::string described = UpperCase(DescribedName(line));
    if (described.empty() || written.count(described)) continue;
    // The line an entry of the listing read: the entry now stands for it,
    // also when its description was cleared.
    std::string_view matched = MatchedName(line);
    if (!matched.empty() && owners.count(matched)) continue;
    others.push_back(&line);
  }
  std::unordered_set<std::string> inDirectory;
  if (!others.empty())
    if (DosResult r = NamesInDirectory(directory, inDirectory)) return r;
  for (const std::string* line : others)
    if (inDirectory.count(UpperCase(DescribedName(*line)))) lines.push_back(*line);
  return DosOk;
}

}  // namespace

DosResult PresentLines(std::string_view directory, std::string_view carried, std::vector<std::string>& present,
                       std::string* bytes) {
  std::string raw;
  const DosResult opened = ReadSharedText(DescriptionFilePath(directory), raw, DosTextReader::MaxFileBytes);
  if (opened == DosFileNotFound || opened == DosPathNotFound) return DosOk;
  if (opened != DosOk) return opened;
  DosTextReader reader;
  reader.OpenBytes(raw);
  ReadLines(reader, present);
  reader.Close();
  if (bytes != nullptr) *bytes = std::move(raw);
  if (carried.empty()) return DosOk;
  reader.OpenBytes(carried);
  ReadLines(reader, present);
  reader.Close();
  return DosOk;
}

DosResult MergeDescriptions(const EntryList<ListEntry>& entries, std::string_view directory, DescriptionMerge& merge,
                            std::string_view carried) {
  std::vector<std::string> present;
  if (DosResult r = PresentLines(directory, carried, present, &merge.Present)) return r;
  std::unordered_map<std::string_view, std::string_view> theirs;
  for (const std::string& line : present) {
    std::string_view name = MatchedName(line);
    if (!name.empty()) theirs[name] = std::string_view(line).substr(TextStart(line));
  }

  std::vector<std::string> lines;
  std::unordered_set<std::string> written;
  // A name without a DOS form owns no line and is never written into the
  // file; a line the file already has for it is carried like that of an
  // unlisted file.
  const std::unordered_map<std::string_view, ListEntry*> owners = NameOwners(entries);
  entries.ForEach([&](const ListEntry& entry) {
    const bool onDisk = entry.Flags & OnDisk;
    const auto owner = owners.find(entry.Name.View());
    const bool ownsLine = owner != owners.end() && owner->second == &entry;
    merge.Texts.push_back(ownsLine ? MergedText(entry, theirs, merge)
                          : onDisk ? DescriptionText(entry)
                                   : std::string());
    if (!ownsLine || merge.Texts.back().empty()) return;
    lines.push_back(WrittenName(entry.Name.View()) + " " + merge.Texts.back());
    written.insert(UpperCase(entry.Name.View()));
  });

  if (DosResult r = AddOtherFilesLines(present, written, owners, directory, lines)) return r;
  merge.Bytes = DosTextBytes(lines);
  return DosOk;
}

bool WriteDescriptions(ListerCore& app) {
  if (app.Directory.Empty()) {
    app.DescriptionsDirty = 0;
    return true;
  }
  // No file at the load and no line to give it: nothing of the listing's
  // can be in a file another program made since, nor is one to be made.
  if (!app.DescriptionFileSeen &&
      !app.Entries.FirstThat([](const ListEntry& e) { return (e.Flags & OnDisk) && !DescriptionText(e).empty(); })) {
    app.DescriptionsDirty = 0;
    return true;
  }
  std::string path = DescriptionFilePath(app.Directory.View());
  DescriptionMerge merge;
  bool readFailed = false;
  // A hidden or read-only file must be replaceable; should the rewrite fail,
  // the old file gets its attributes back. Only a rewrite touches them.
  std::uint8_t oldAttr = 0;
  const bool existed = DosGetAttributes(path, oldAttr) == DosOk;
  bool opened = false;
  RewriteResult result = RewriteMerged(path, AttrArchive | AttrHidden, [&](MergeRound& round) {
    merge = DescriptionMerge();
    // Without every line of the old file the new one would lose those it carries.
    if (DosResult r = MergeDescriptions(app.Entries, app.Directory.View(), merge, round.Carried)) {
      readFailed = true;
      return r;
    }
    // No file and no line for one: a directory without descriptions gets
    // no empty file. A file that already holds these bytes is left as it
    // is: an unchanged listing writes nothing.
    round.WriteNothing =
        round.Read.Exists ? round.Carried.empty() && merge.Present == merge.Bytes : merge.Bytes.empty();
    round.Bytes = merge.Bytes;
    if (!round.WriteNothing && existed && !opened) {
      DosSetAttributes(path, AttrArchive);
      opened = true;
    }
    return DosOk;
  });
  if (readFailed) {
    if (opened) DosSetAttributes(path, oldAttr);
    ReportWriteFailure(
        app, "descriptions", DosHostSpelling(path),
        std::string("its lines could not be read (") + DosErrorText(result.Code, result.Code.Cause()) + ")");
    return false;
  }
  if (!WrittenOrReported(app, "descriptions", DosHostSpelling(path), result)) {
    if (opened) DosSetAttributes(path, oldAttr);
    return false;
  }
  // The entries now stand for the lines as written, other programs' included.
  std::size_t i = 0;
  app.Entries.ForEach([&](ListEntry& e) {
    const std::string& text = merge.Texts[i++];
    if (!(e.Flags & OnDisk)) return;
    if (text != DescriptionText(e)) {
      e.Description = text;
      e.FullDescription = text.size() > e.Description.Capacity() ? text : std::string();
      RenewDescriptionColumn(e);
    }
    e.LoadedDescription = text;
  });
  OwnersLinesLoaded(app.Entries);
  if (!merge.ChangedElsewhere.empty())
    ShowNotice("Description changed elsewhere too: " + merge.ChangedElsewhere.front());
  app.DescriptionsDirty = 0;
  return true;
}

std::string DeriveDescription(const AreaFileRecord& record) {
  int best = 0;
  int bestCount = 0;
  for (int i = 0; i < 8; ++i) {
    int count = 0;
    for (char c : record.DescLines[i].View())
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++count;
    if (count > bestCount) {
      best = i;
      bestCount = count;
    }
  }
  std::string_view line = record.DescLines[best].View();
  std::size_t start = 0;
  while (start < line.size()) {
    auto c = static_cast<unsigned char>(line[start]);
    if (c != ' ' && c >= 0x20 && c < 0x7F) break;
    ++start;
  }
  std::string result;
  for (char ch : line.substr(start)) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c <= 0x7F) result += ch;
  }
  if (result.size() > 40) result.resize(40);
  return result;
}
