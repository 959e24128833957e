/*
 * Compares what the index knows of each area with what is on disk and turns each difference into a
 * line of text and a count. BuildAreaReport renews the index first, then hands each area to a
 * Reporter, which pairs the area's records with a sorted list of the files in its directory.
 * Records and files left without a partner become findings. A last pass over all the areas
 * together looks for names that several of them hold. Everything goes through one Reporter, which
 * writes a heading only when a finding follows it.
 */
#include "bbs/AreaReport.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string_view>

#include "bbs/AreaIndex.h"
#include "core/TextHelpers.h"
#include "filelist/Listing.h"
#include "platform/AsciiCase.h"
#include "platform/dos/Dos.h"

namespace {

// A file of an area directory, as the listing would show it.
struct DiskFile {
  std::string Name;  // lower case
  std::int32_t Size = 0;
  // Set once a record of the area names this file; those still false after the last record are
  // reported as having none.
  bool Matched = false;
};

std::string AreaTitle(const IndexedArea& area) {
  return Printable(area.ConfName()) + " | " + Printable(area.AreaName()) + " (" +
         Printable(area.Area->Record.AreaPath.View()) + ")";
}

std::string SizeText(std::int64_t size) { return GroupedNumber(size) + " bytes"; }

// The listing's files of directory, by name; false when it cannot be searched.
bool ReadDirectory(std::string_view directory, std::vector<DiskFile>& files) {
  // The pattern is joined to the directory as it stands, so the path must already end in its
  // separator.
  DosFindData found;
  DosResult rc = DosFindFirst(std::string(directory) + "*.*", ListingSearchAttr, found);
  // Finding no file at all is a valid, empty result and not a failure.
  if (rc != DosOk && rc != DosNoMoreFiles && rc != DosFileNotFound) return false;
  for (; rc == DosOk; rc = DosFindNext(found)) {
    if (found.Attr & AttrDirectory) continue;
    files.push_back({LowerCase(found.Name), found.Size});
  }
  // Record finds names by binary search, which needs this order.
  std::sort(files.begin(), files.end(), [](const DiskFile& a, const DiskFile& b) { return a.Name < b.Name; });
  return true;
}

// Collects the findings under headings. A heading is held back until its first finding, so an area
// in good order leaves no line in the report.
class Reporter {
 public:
  explicit Reporter(AreaReport& report) : report_(report) {}

  // The records must be taken before the files are gone through, because Record sets the Matched
  // marks that the second loop reads. An area with a Problem is still compared when some of its
  // records were read.
  void Area(const IndexedArea& area) {
    title_ = AreaTitle(area);
    titled_ = false;
    if (!area.Problem.empty())
      Finding("database " + Printable(area.Area->Record.AreaDbName.View()) + ": " + area.Problem);
    // Without its records the directory would only repeat that every file
    // lacks one.
    if (!area.Problem.empty() && area.Records.empty()) return;
    std::vector<DiskFile> files;
    const std::string_view directory = area.Area->Record.AreaPath.View();
    if (!IsPrintablePath(directory) || !ReadDirectory(directory, files)) {
      Finding("directory cannot be read");
      files.clear();
    }
    for (const IndexedRecord& record : area.Records) Record(area, record, files);
    for (const DiskFile& file : files) {
      if (file.Matched) continue;
      if (!IsDosName(file.Name)) Finding("file without a DOS name: " + Printable(file.Name));
      else Finding("file without a record: " + file.Name);
    }
  }

  void Line(const std::string& text) { report_.Lines.push_back(text); }
  // Writes the pending heading once, before the first finding under it. Only findings are counted:
  // headings and lines given straight to Line leave the total alone.
  void Finding(const std::string& text) {
    if (!titled_ && !title_.empty()) {
      Line(title_);
      titled_ = true;
    }
    Line("  " + text);
    ++report_.Findings;
  }
  void Title(std::string title) {
    title_ = std::move(title);
    titled_ = false;
  }

 private:
  // A directory from AreaDir is searched only when it is plain text.
  static bool IsPrintablePath(std::string_view path) { return !path.empty() && Printable(path) == path; }

  // Checks one record and stops at the first thing that settles it. A record that points to
  // another directory is not matched here, so a file of the same name in this directory still
  // counts as one without a record.
  void Record(const IndexedArea& area, const IndexedRecord& record, std::vector<DiskFile>& files) {
    const std::string_view name = area.NameOf(record);
    if (!IsDosName(name)) {
      Finding("record name is no DOS name: " + Printable(name));
      return;
    }
    if (record.Flags & IndexElsewhere) {
      // The distance from the start of Records is the record's place, the key used in OtherPaths.
      // This holds only while record refers to the element itself; a copy would give a meaningless
      // place.
      const auto place = static_cast<std::uint32_t>(&record - area.Records.data());
      auto other = std::find_if(area.OtherPaths.begin(), area.OtherPaths.end(),
                                [&](const auto& entry) { return entry.first == place; });
      Finding("record in another directory: " + std::string(name) + " (" +
              (other == area.OtherPaths.end() ? std::string() : Printable(other->second)) + ")");
      return;
    }
    // Both sides are lower case, so a plain comparison is enough. The search gives the first name
    // not less than the one sought: with a.zip and c.zip on disk, b.zip lands on c.zip, hence the
    // test for equality below.
    auto file = std::lower_bound(files.begin(), files.end(), name,
                                 [](const DiskFile& f, std::string_view n) { return f.Name < n; });
    if (file == files.end() || file->Name != name) {
      if (!(record.Flags & IndexOffline)) Finding("record without its file: " + std::string(name));
      return;
    }
    file->Matched = true;
    // The off line flag plays no part here: when the file is present its size is compared all the
    // same.
    if (file->Size != record.Size)
      Finding("size differs: " + std::string(name) + " (record " + SizeText(record.Size) + ", file " +
              SizeText(file->Size) + ")");
  }

  AreaReport& report_;
  std::string title_;
  bool titled_ = false;
};

// A record of the index, by the hash of its name.
struct NamePlace {
  std::size_t Hash;
  std::uint32_t Area;
  std::uint32_t Record;
};

// The areas that hold the name of places[i] among places[i, end) (one hash),
// each once; the places of that name are marked done.
std::vector<std::uint32_t> Holders(std::span<const IndexedArea> areas, const std::vector<NamePlace>& places,
                                   std::size_t i, std::size_t end, std::vector<bool>& done) {
  // The names are views into the areas' own text, so the index must not be renewed while they are
  // in use.
  auto nameOf = [&](const NamePlace& p) { return areas[p.Area].NameOf(areas[p.Area].Records[p.Record]); };
  const std::string_view name = nameOf(places[i]);
  std::vector<std::uint32_t> holders;
  for (std::size_t j = i; j < end; ++j) {
    if (done[j] || nameOf(places[j]) != name) continue;
    done[j] = true;
    // Comparing with the last holder is enough to avoid repeats, since places of one hash come in
    // area order: areas 2, 2, 5 give 2, 5.
    if (holders.empty() || holders.back() != places[j].Area) holders.push_back(places[j].Area);
  }
  return holders;
}

std::string HolderNames(std::span<const IndexedArea> areas, const std::vector<std::uint32_t>& holders) {
  std::string text;
  for (std::uint32_t holder : holders)
    text +=
        (text.empty() ? "" : ", ") + Printable(areas[holder].ConfName()) + " | " + Printable(areas[holder].AreaName());
  return text;
}

// Names held by more than one area, each with the areas that hold it.
void SharedNames(const AreaIndex& index, Reporter& reporter) {
  const std::span<const IndexedArea> areas = index.Areas();
  std::vector<NamePlace> places;
  for (std::uint32_t a = 0; a < areas.size(); ++a)
    for (std::uint32_t r = 0; r < areas[a].Records.size(); ++r)
      places.push_back({std::hash<std::string_view>{}(areas[a].NameOf(areas[a].Records[r])), a, r});
  // By hash, and within one hash in the tree's order.
  std::sort(places.begin(), places.end(), [](const NamePlace& x, const NamePlace& y) {
    return x.Hash != y.Hash ? x.Hash < y.Hash : x.Area != y.Area ? x.Area < y.Area : x.Record < y.Record;
  });
  std::vector<bool> done(places.size(), false);
  std::vector<std::string> found;
  for (std::size_t first = 0; first < places.size();) {
    std::size_t last = first;
    while (last < places.size() && places[last].Hash == places[first].Hash) ++last;
    // One hash may stand for several names: each is taken apart.
    for (std::size_t i = first; i < last; ++i) {
      // An earlier round of this run already gathered every place of this name.
      if (done[i]) continue;
      const IndexedArea& area = areas[places[i].Area];
      const std::string name = Printable(area.NameOf(area.Records[places[i].Record]));
      const std::vector<std::uint32_t> holders = Holders(areas, places, i, last, done);
      if (holders.size() > 1) found.push_back(name + " in " + HolderNames(areas, holders));
    }
    first = last;
  }
  // The runs came in hash order, which means nothing to a reader; sorting the finished texts puts
  // them in order of name.
  std::sort(found.begin(), found.end());
  reporter.Title("Names in more than one area");
  for (const std::string& text : found) reporter.Finding(text);
}

}  // namespace

// Renew has to come before anything else reads the index, as the problems, the areas and the
// shared names all rest on it. The closing line goes through Line, so it neither counts as a
// finding nor brings out a heading still pending.
AreaReport BuildAreaReport(AreaIndex& index, const EntryList<Conference>& conferences) {
  AreaReport report;
  index.Renew(conferences);
  Reporter reporter(report);
  if (conferences.Count() == 0) {
    reporter.Title("Conferences");
    reporter.Finding("no conferences (Conf.f missing, empty or not readable)");
  }
  if (!index.AreaDirProblems().empty()) {
    reporter.Title("Area files");
    for (const std::string& problem : index.AreaDirProblems()) reporter.Finding(problem);
  }
  for (const IndexedArea& area : index.Areas()) reporter.Area(area);
  SharedNames(index, reporter);
  const std::string areas = std::to_string(index.Areas().size()) + " areas";
  if (report.Findings == 0) reporter.Line("No findings in " + areas + ".");
  else reporter.Line(GroupedNumber(report.Findings) + " findings in " + areas + ".");
  return report;
}
