// Display lines: marker, name, size or label, date and time, description.
#include "filelist/ListLine.h"

#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/Descriptions.h"
#include "filelist/InParts.h"

namespace {

constexpr int LineWidth = 80;
constexpr int DescriptionColumn = 40;  // characters before the description column
constexpr int DescriptionWidth = 40;

// Lines built by one thread at least: fewer are not worth a thread.
constexpr std::size_t LinesPerPart = 2048;

const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string FormatSize(std::int32_t n) {
  std::string text = std::to_string(n);
  if (text.size() > 3) text.insert(text.size() - 3, ",");
  if (text.size() > 7) text.insert(text.size() - 7, ".");
  if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
  if (text.size() > 11) text.resize(11);
  return text;
}

std::string FormatDateTime(PackedTime t) {
  auto packed = static_cast<std::uint32_t>(t);
  std::uint32_t minute = (packed >> 5) & 0x3F;
  std::uint32_t hour = (packed >> 11) & 0x1F;
  std::uint32_t day = (packed >> 16) & 0x1F;
  std::uint32_t month = (packed >> 21) & 0x0F;
  std::uint32_t year = 1980 + ((packed >> 25) & 0x7F);
  const char* monthName = month >= 1 && month <= 12 ? MonthNames[month - 1] : MonthNames[0];
  return ZeroPad(day, 2) + "-" + monthName + "-" + ZeroPad(year % 100, 2) + " " + ZeroPad(hour, 2) + ":" +
         ZeroPad(minute, 2);
}

bool BuildEntryLine(ListEntry& entry, std::string_view directory, bool deriveMissing) {
  std::string line = Fit(" " + entry.Name.Str(), 13);
  bool derived = false;
  if (deriveMissing && entry.Description.Empty()) {
    derived = true;
    entry.Description = DeriveDescription(entry.Record);
  }
  std::string column;
  if (!(entry.Flags & OnDisk)) {
    entry.Status = entry.Record.Path.View() == directory ? StatusNotFound : StatusNotInDir;
    column = " <DELETED>";
  } else if (entry.Flags & NoDosForm) {
    // Listed so that the sysop sees it, in the colours of its kind, but no
    // command takes it.
    entry.Status = (entry.Attr & AttrDirectory) ? StatusDirectory
                   : (entry.Flags & InDatabase) ? StatusOnline
                                                : StatusNotOnline;
    column = "  <NO DOS>";
  } else if (entry.Attr & AttrDirectory) {
    entry.Status = StatusDirectory;
    if (entry.Name == ".") column = " <CURRENT>";
    else if (entry.Name == "..") column = "  <PARENT>";
    else column = "     <DIR>";
  } else {
    entry.Status = (entry.Flags & InDatabase) ? StatusOnline : StatusNotOnline;
    column = FormatSize(entry.Size);
  }
  line += column;
  line += " " + FormatDateTime(entry.Time) + " " + entry.Description.Str();
  entry.Line = Fit(line, LineWidth);
  return derived;
}

void BuildLine(ListerCore& app, ListEntry& entry) {
  bool deriveMissing = Settings.AutoSnap || !Settings.UseDosDesc;
  if (BuildEntryLine(entry, app.Directory.View(), deriveMissing)) app.DescriptionsDirty = 1;
}

void BuildAllLines(ListerCore& app) {
  // Each line is the entry's own: a long list is built in parts side by side.
  const bool deriveMissing = Settings.AutoSnap || !Settings.UseDosDesc;
  const std::string_view directory = app.Directory.View();
  bool derived[MaxLoadParts] = {};
  InParts(static_cast<std::size_t>(app.Entries.Count()), LinesPerPart,
          [&](std::size_t part, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
              if (BuildEntryLine(*app.Entries.At(static_cast<int>(i)), directory, deriveMissing)) derived[part] = true;
          });
  for (const bool d : derived)
    if (d) app.DescriptionsDirty = 1;
}

void RenewDescriptionColumn(ListEntry& entry) {
  std::string line = Fit(entry.Line.Str(), DescriptionColumn);
  line += Fit(entry.Description.Str(), DescriptionWidth);
  entry.Line = line;
}
