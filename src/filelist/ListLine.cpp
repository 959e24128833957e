// Display lines: marker, name, size or label, date and time, description.
#include "filelist/ListLine.h"

#include <algorithm>
#include <cstring>

#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/Descriptions.h"
#include "filelist/InParts.h"

namespace {

constexpr std::size_t LineWidth = 80;
constexpr std::size_t NameColumn = 13;  // the marker and the name
constexpr int DescriptionColumn = 40;   // characters before the description column
constexpr int DescriptionWidth = 40;

// Lines built by one thread at least: fewer are not worth a thread.
constexpr std::size_t LinesPerPart = 2048;

const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string FormatSize(std::int64_t n) {
  std::string text = std::to_string(n);
  if (text.size() > 3) text.insert(text.size() - 3, ",");
  if (text.size() > 7) text.insert(text.size() - 7, ".");
  if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
  if (text.size() > 11) text.resize(11);
  return text;
}

namespace {

constexpr std::size_t DateTimeWidth = 15;

// The two last digits of value.
void PutTwoDigits(char* out, std::uint32_t value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// "dd-Mon-yy hh:mm", DateTimeWidth characters at out.
void PutDateTime(char* out, PackedTime t) {
  auto packed = static_cast<std::uint32_t>(t);
  std::uint32_t minute = (packed >> 5) & 0x3F;
  std::uint32_t hour = (packed >> 11) & 0x1F;
  std::uint32_t day = (packed >> 16) & 0x1F;
  std::uint32_t month = (packed >> 21) & 0x0F;
  std::uint32_t year = 1980 + ((packed >> 25) & 0x7F);
  const char* monthName = month >= 1 && month <= 12 ? MonthNames[month - 1] : MonthNames[0];
  PutTwoDigits(out, day);
  out[2] = '-';
  std::memcpy(out + 3, monthName, 3);
  out[6] = '-';
  PutTwoDigits(out + 7, year % 100);
  out[9] = ' ';
  PutTwoDigits(out + 10, hour);
  out[12] = ':';
  PutTwoDigits(out + 13, minute);
}

}  // namespace

std::string FormatDateTime(PackedTime t) {
  std::string text(DateTimeWidth, ' ');
  PutDateTime(text.data(), t);
  return text;
}

bool BuildEntryLine(ListEntry& entry, std::string_view directory, bool deriveMissing) {
  // Built in place, as Fit(" " + name, 13) + column + " " + date and time
  // + " " + description, cut to the line's width: one of these per entry
  // of a large listing.
  char line[LineWidth];
  std::memset(line, ' ', sizeof line);
  std::memcpy(line + 1, entry.Name.View().data(), std::min<std::size_t>(entry.Name.Size(), NameColumn - 1));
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
  std::size_t at = NameColumn;
  std::memcpy(line + at, column.data(), column.size());
  at += column.size() + 1;
  PutDateTime(line + at, entry.Time);
  at += DateTimeWidth + 1;
  std::memcpy(line + at, entry.Description.View().data(),
              std::min<std::size_t>(entry.Description.Size(), sizeof line - at));
  entry.Line = std::string_view(line, sizeof line);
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
