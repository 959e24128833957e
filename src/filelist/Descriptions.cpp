// DESCRIPT.ION: one line per file, its name, a blank and the description.
#include "filelist/Descriptions.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ListerCore.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/WriteFailure.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"

namespace {

// Lines are read whole (up to this length), so that neither a description
// nor a carried line loses its end.
constexpr std::size_t MaxLineLength = 65535;
// Only the first 12 characters of a line's name count when it is matched.
constexpr std::size_t MatchedNameLength = 12;
constexpr std::uint8_t AllButVolume = AttrReadOnly | AttrHidden | AttrSystem | AttrDirectory | AttrArchive;

// Where a line's description starts: after the name and one blank; npos
// when the line has none. A name with blanks stands in double quotes.
std::size_t TextStart(std::string_view line) {
  if (!line.empty() && line[0] == '"') {
    std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != ' ') return std::string_view::npos;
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

// How an entry's name is written at the start of its line: in double quotes
// when it holds a blank, so that it reads back whole.
std::string WrittenName(std::string_view name) {
  if (name.find(' ') == std::string_view::npos) return std::string(name);
  return "\"" + std::string(name) + "\"";
}

// The file a line describes, whole (other tools quote names with blanks).
std::string_view DescribedName(std::string_view line) {
  if (!line.empty() && line[0] == '"') {
    std::size_t close = line.find('"', 1);
    return close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
  }
  return line.substr(0, line.find(' '));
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
  return DosOk;
}

// What the listing writes itself: the names of its lines and of every entry
// on disk, whose old line it stands for.
struct ListingLines {
  std::vector<std::string> Lines;
  std::unordered_set<std::string> Written;
  std::unordered_set<std::string_view> Listed;
};

// The old file's lines that the listing does not stand for and that name
// something in the directory, after the listing's own. 0, or why the old
// lines could not all be read (then they are not to be replaced).
DosResult CarryOldLines(std::string_view directory, ListingLines& listing) {
  DosTextReader reader;
  DosResult opened = OpenSharedText(DescriptionFilePath(directory), reader);
  // Only a file that is certainly not there has no lines to carry.
  if (opened == DosFileNotFound || opened == DosPathNotFound) return DosOk;
  if (opened != DosOk) return opened;
  std::unordered_set<std::string> present;
  if (DosResult r = NamesInDirectory(directory, present)) return r;
  std::string line;
  while (reader.ReadLine(line, MaxLineLength)) {
    std::string described = UpperCase(DescribedName(line));
    if (described.empty() || listing.Written.count(described) || !present.count(described)) continue;
    // The line an entry of the listing read: the entry now stands for it,
    // also when its description was cleared.
    std::string_view matched = MatchedName(line);
    if (!matched.empty() && listing.Listed.count(matched)) continue;
    listing.Lines.push_back(line);
  }
  return reader.Error();
}

}  // namespace

std::string DescriptionFilePath(std::string_view directory) { return std::string(directory) + "Descript.ion"; }

void ReadDescriptions(ListerCore& app) {
  app.DescriptionsDirty = 0;
  if (app.Directory.Empty()) return;
  ReadDescriptionFile(DescriptionFilePath(app.Directory.View()), app.Entries);
}

void ReadDescriptionFile(std::string_view path, EntryList<ListEntry>& entries) {
  DosTextReader reader;
  if (OpenSharedText(path, reader) != DosOk) return;
  // The first entry on disk of each name (a line names the first one only).
  std::unordered_map<std::string_view, ListEntry*> onDisk;
  onDisk.reserve(static_cast<std::size_t>(entries.Count()) * 2 + 16);
  entries.ForEach([&](ListEntry& entry) {
    if (entry.Flags & OnDisk) onDisk.emplace(entry.Name.View(), &entry);
  });
  std::string line;
  while (reader.ReadLine(line, MaxLineLength)) {
    std::string_view name = MatchedName(line);
    if (name.empty()) continue;
    auto it = onDisk.find(name);
    if (it == onDisk.end()) continue;
    std::string_view text = std::string_view(line).substr(TextStart(line));
    ListEntry& entry = *it->second;
    entry.Description = text;
    if (text.size() > entry.Description.Capacity())
      entry.FullDescription.assign(text);
    else
      entry.FullDescription.clear();
  }
  reader.Close();
}

DosResult DescriptionFileBytes(const EntryList<ListEntry>& entries, std::string_view directory, std::string& bytes) {
  ListingLines listing;
  entries.ForEach([&](const ListEntry& entry) {
    if (!(entry.Flags & OnDisk)) return;
    listing.Listed.insert(entry.Name.View());
    if (entry.Description.Empty()) return;
    listing.Lines.push_back(WrittenName(entry.Name.View()) + " " + DescriptionText(entry));
    listing.Written.insert(UpperCase(entry.Name.View()));
  });
  if (DosResult r = CarryOldLines(directory, listing)) return r;
  bytes = DosTextBytes(listing.Lines);
  return DosOk;
}

bool WriteDescriptions(ListerCore& app) {
  if (app.Directory.Empty()) {
    app.DescriptionsDirty = 0;
    return true;
  }
  std::string path = DescriptionFilePath(app.Directory.View());
  std::string bytes;
  // Without every line of the old file the new one would lose those it carries.
  if (DosResult r = DescriptionFileBytes(app.Entries, app.Directory.View(), bytes)) {
    ReportWriteFailure(app, "descriptions", path,
                       std::string("its lines could not be read (") + DosErrorText(r, DosLastCause()) + ")");
    return false;
  }
  // A hidden or read-only file must be replaceable; should the rewrite fail,
  // the old file gets its attributes back.
  std::uint8_t oldAttr = 0;
  bool existed = DosGetAttributes(path, oldAttr) == DosOk;
  if (existed) DosSetAttributes(path, AttrArchive);
  RewriteResult result = RewriteShared(path, bytes, AttrArchive | AttrHidden);
  if (result.Outcome == RewriteOutcome::NotReplaced) {
    if (existed) DosSetAttributes(path, oldAttr);
    ReportWriteFailure(app, "descriptions", path, RewriteFailureText(result));
    return false;
  }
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
