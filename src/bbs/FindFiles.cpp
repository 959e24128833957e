/*
 * Asks for a pattern, gathers the matching files from the indexed areas and shows them in a pick
 * list; the chosen one's area becomes the listing. Two searches fill the same kind of vector: a
 * name pattern is answered from the index's records, while "/words" builds a temporary listing per
 * area and scans its descriptions. Lines and results share one order, so the picked line's index
 * selects the result. Results point to their conference and area, which must outlive them.
 */
#include "bbs/FindFiles.h"

#include <algorithm>

#include "bbs/AreaIndex.h"
#include "bbs/AreaPicker.h"
#include "bbs/LineWindow.h"
#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/Descriptions.h"
#include "filelist/ListLine.h"
#include "filelist/Listing.h"
#include "platform/AsciiCase.h"
#include "platform/console/Keyboard.h"
#include "screen/LineEditor.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr std::size_t LineWidth = 78;

// Every word (lower case) is in text, in any case.
bool HasWords(std::string_view text, const std::vector<std::string>& words) {
  const std::string lower = LowerCase(text);
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return lower.find(word) != std::string::npos; });
}

// Splits at blanks and lowers the case, which HasWords relies on: "Doom  LEVELS" gives "doom" and
// "levels", the double blank adding no empty word.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (IsBlank(c)) {
      if (!word.empty()) words.push_back(LowerCase(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(LowerCase(word));
  return words;
}

// The area's listing as a load would build it (records, files, DESCRIPT.ION),
// searched for the words; the listing on screen is not touched.
void FindWordsInArea(const IndexedArea& area, const std::vector<std::string>& words, std::vector<FoundFile>& found) {
  EntryList<ListEntry> entries;
  std::int16_t total = 0;
  // The records come first, then the directory is merged into them, then DESCRIPT.ION is read for
  // the entries gathered. An area in use is searched by its files and DESCRIPT.ION alone.
  if (!area.DatabasePath.empty() && area.Problem != "in use") ReadAreaDatabase(area.DatabasePath, entries, total);
  const std::string directory = area.Area->Record.AreaPath.Str();
  MergeDirectory(directory + "*.*", entries, total);
  ReadDescriptionFile(DescriptionFilePath(directory), entries);
  entries.ForEach([&](const ListEntry& entry) {
    if (entry.Attr & AttrDirectory) return;
    // The line feeds put between the lines keep the end of one and the start of the next from
    // forming a word together.
    std::string text = entry.Description.Str();
    if (entry.Flags & InDatabase)
      for (const auto& line : entry.Record.DescLines) text += "\n" + line.Str();
    if (!HasWords(text, words)) return;
    // The record's first line is shown even when the match is further down; the DESCRIPT.ION text
    // stands in when it is empty.
    std::string first = (entry.Flags & InDatabase) ? entry.Record.DescLines[0].Str() : std::string();
    if (first.empty()) first = entry.Description.Str();
    found.push_back({const_cast<Conference*>(area.Conf), const_cast<FileArea*>(area.Area), entry.Name.Str(), entry.Size,
                     entry.Time, first});
  });
}

}  // namespace

std::vector<FoundFile> FindInAreas(ListerCore& app, AreaIndex& index, std::string_view pattern) {
  index.Renew(app.Conferences);
  std::vector<FoundFile> found;
  while (!pattern.empty() && IsBlank(pattern.back())) pattern.remove_suffix(1);
  while (!pattern.empty() && IsBlank(pattern.front())) pattern.remove_prefix(1);
  if (pattern.empty()) return found;
  if (pattern.front() == '/') {
    const std::vector<std::string> words = Words(pattern.substr(1));
    // A lone "/" gives no words, and HasWords is true for an empty list, so going on would return
    // every file.
    if (words.empty()) return found;
    for (const IndexedArea& area : index.Areas()) FindWordsInArea(area, words, found);
    return found;
  }
  const std::vector<IndexHit> hits = index.Matching(pattern);
  // Fetched in one call for all hits; firstLines[i] belongs to hits[i].
  std::vector<std::string> firstLines = index.FirstLines(hits);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const IndexHit& hit = hits[i];
    found.push_back({const_cast<Conference*>(hit.Area->Conf), const_cast<FileArea*>(hit.Area->Area),
                     std::string(hit.Area->NameOf(*hit.Record)), hit.Record->Size, hit.Record->Time,
                     std::move(firstLines[i])});
  }
  return found;
}

std::string FoundLine(const FoundFile& found) {
  std::string size = GroupedNumber(found.Size);
  // Right-aligned: 2,345,678 has 9 characters and gets 2 blanks. The columns before the
  // description take 61, leaving it 17 of the 78; a size from 1,000,000,000 up is wider than 11
  // and takes from those.
  if (size.size() < 11) size.insert(0, 11 - size.size(), ' ');
  const std::string line = Fit(Printable(found.Conf->Record.ConfName.View()), 10) + " " +
                           Fit(Printable(found.Area->Record.AreaName.View()), 14) + " " +
                           Fit(Printable(found.Name), 12) + " " + size + " " + FormatDateTime(found.Time).substr(0, 9) +
                           " " + Printable(found.FirstLine);
  return Fit(line, LineWidth);
}

bool GoToFound(ListerCore& app, const FoundFile& found) {
  // A copy, since SetPath changes the directory and EnterArea is given the one that was left.
  const CountedString<67> before = app.Directory;
  if (!SetPath(app, found.Area->Record.AreaPath.View())) return false;
  EnterArea(app, before, *found.Conf, *found.Area);
  const int at = app.Entries.IndexOf(
      app.Entries.FirstThat([&](const ListEntry& entry) { return entry.Name.View() == found.Name; }));
  // A file gone since the search has no index in the new listing, and the first entry is
  // highlighted instead.
  app.SelectIndex(std::max(at, 0));
  app.RequestRepaint();
  return true;
}

void FindFiles(ListerCore& app, AreaIndex& index) {
  std::string pattern;
  {
    constexpr int Top = 10;
    ScreenRect rect;
    SetRect(rect, 10, Top, 70, Top + 4);
    ScreenWindow window;
    window.Open(rect, DoubleTopBox, Settings.FrameColor);
    WriteAt(12, Top + 1, "Find in every area: a name (DOOM*.ZIP) or /words", Settings.TextColor);
    WriteAt(12, Top + 2, "Find:", Settings.TextColor);
    LineEditor editor;
    editor.Init(18, Top + 2, 50, Settings.EditActiveColor, "");
    KeyCode key;
    do {
      editor.Edit(key);
    } while (key.Char != Char::Enter && key.Char != Char::Escape);
    if (key.Char == Char::Escape) return;
    pattern = editor.Text.Str();
  }
  const std::vector<FoundFile> found = FindInAreas(app, index, pattern);
  std::vector<std::string> lines;
  lines.reserve(found.size());
  for (const FoundFile& file : found) lines.push_back(FoundLine(file));
  // This line is no result: choosing is off while found is empty, so it cannot be picked.
  if (lines.empty()) lines.push_back("Nothing found for " + Printable(pattern));
  const int chosen =
      ShowLines("Found: " + GroupedNumber(static_cast<std::int64_t>(found.size())), lines, !found.empty());
  if (chosen >= 0 && chosen < static_cast<int>(found.size()) &&
      !GoToFound(app, found[static_cast<std::size_t>(chosen)]))
    ShowNotice("Cannot list " + Printable(found[static_cast<std::size_t>(chosen)].Area->Record.AreaPath.View()));
  app.RepaintNow();
}
