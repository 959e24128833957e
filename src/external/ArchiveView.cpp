#include "external/ArchiveView.h"

#include <algorithm>
#include <cstdlib>

#include "archives/ArchiveDescription.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "external/ViewFile.h"
#include "filelist/ListLine.h"
#include "platform/console/Keyboard.h"
#include "screen/Screen.h"

namespace {

constexpr int FirstRow = 2;
constexpr int KeyRow = 25;
constexpr std::size_t LineWidth = 80;
constexpr std::size_t NameWidth = 50;
// The size column as the file list has it: FormatSize's 10 characters after
// a blank; its 11 (from 100,000,000 bytes) move the date one column to the
// right.
constexpr std::size_t SizeWidth = 10;
constexpr std::uint8_t Rule = 0xC4;

// A name as the screen shows it: DOS separators, and a '?' for each control
// character, so no name can draw anything but itself. A name too long for
// its column keeps its end, where the file name is.
std::string ShownName(std::string_view stored) {
  std::string name;
  for (char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/') name.push_back('\\');
    else name.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  if (name.size() > NameWidth) name = "..." + name.substr(name.size() - (NameWidth - 3));
  return name;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// From a billion bytes on, the file list's format no longer fits its 11
// characters and would be cut into a false figure (a 5 GB member read as
// "5000.000,00"); a member of an archive can be that large, a listed file
// cannot, so such a size is given as its plain digits.
std::string ByteCount(std::int64_t bytes) {
  constexpr std::int64_t Billion = 1'000'000'000;
  return bytes >= Billion ? RightAligned(std::to_string(bytes), SizeWidth) : FormatSize(bytes);
}

std::string SizeText(const ArchiveMember& member) {
  if (member.Directory) return RightAligned("<DIR>", SizeWidth);
  return member.Size < 0 ? RightAligned("?", SizeWidth) : ByteCount(member.Size);
}

// The name column, then the size column: a blank, then the size's text.
std::string NameAndSize(const std::string& name, const std::string& size) { return Fit(name, NameWidth) + " " + size; }

std::string MemberLine(const ArchiveMember& member) {
  // An encrypted member is marked in the first column, which is otherwise blank.
  std::string line = (member.Encrypted ? "*" : " ") + NameAndSize(ShownName(member.Name), SizeText(member)) + "  ";
  if (member.Time != 0) line += FormatDateTime(member.Time);
  return Fit(line, LineWidth);
}

// The comment as text: line breaks kept, ANSI sequences (comments of BBS
// archives are often coloured) and other control characters left out.
std::vector<std::string> CommentLines(std::string_view comment) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < comment.size(); ++i) {
    const char c = comment[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\x1B' && i + 1 < comment.size() && comment[i + 1] == '[') {
      i += 2;
      while (i < comment.size() && (comment[i] < 0x40 || comment[i] > 0x7E)) ++i;
    } else if (c == '\n' || (c == '\r' && (i + 1 == comment.size() || comment[i + 1] != '\n'))) {
      lines.emplace_back();
    } else if (byte >= 0x20 && byte != 0x7F) {
      lines.back().push_back(c);
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string FaultText(const ArchiveFault& fault) {
  switch (fault.Status) {
    case ArchiveStatus::Damaged: return "Damaged archive: " + fault.Text;
    case ArchiveStatus::Unsupported: return "Cannot be unpacked here: " + fault.Text;
    case ArchiveStatus::Stopped: return "Listing stopped: " + fault.Text;
    case ArchiveStatus::CannotRead: return std::string("Not read to its end: ") + DosErrorText(fault.Code);
    case ArchiveStatus::Encrypted: return "Encrypted archive: it needs a password";
    case ArchiveStatus::NeedsUnar: return NeedsUnarText(fault.Text);
    default: return std::string();
  }
}

std::string TotalLine(const ArchiveListing& listing) {
  std::int64_t total = 0;
  for (const ArchiveMember& member : listing.Members)
    if (member.Size > 0) total += member.Size;
  const std::size_t count = listing.Members.size();
  const std::string members = std::to_string(count) + (count == 1 ? " member" : " members");
  return Fit(" " + NameAndSize(members, ByteCount(total)), LineWidth);
}

void DrawTitle(std::string_view dosPath, const ArchiveListing& listing) {
  const std::string right = listing.Format + " ";
  std::string title = Fit(" " + UpperCase(dosPath), LineWidth - right.size()) + right;
  WriteAt(1, 1, title, Settings.InfoColor);
}

// The keys in the style of the main key bar: the key in the number colour,
// what it does in the label colour.
void DrawKeys(std::size_t top, std::size_t count) {
  FillCells(1, KeyRow, static_cast<int>(LineWidth), ' ', Settings.KeyNumberColor);
  struct Key {
    const char* Name;
    const char* Label;
  };
  constexpr Key keys[] = {{"Esc", "Back  "},  {"Enter", "View  "}, {"PgUp", "Page  "},
                          {"PgDn", "Page  "}, {"Home", "First "},  {"End", "Last  "}};
  int x = 1;
  for (const Key& key : keys) {
    WriteAt(x, KeyRow, key.Name, Settings.KeyNumberColor);
    x += static_cast<int>(std::string_view(key.Name).size());
    WriteAt(x, KeyRow, key.Label, Settings.KeyLabelColor);
    x += 7;
  }
  const std::size_t last = std::min(count, top + ArchiveViewRows);
  const std::string where =
      std::to_string(count == 0 ? 0 : top + 1) + "-" + std::to_string(last) + "/" + std::to_string(count) + " ";
  WriteAt(static_cast<int>(LineWidth - where.size()) + 1, KeyRow, where, Settings.KeyNumberColor);
}

void DrawPage(const std::vector<ArchiveViewLine>& lines, std::size_t top, int barLine) {
  for (int row = 0; row < ArchiveViewRows; ++row) {
    const std::size_t at = top + static_cast<std::size_t>(row);
    if (at < lines.size()) {
      const bool bar = static_cast<int>(at) == barLine;
      WriteAt(1, FirstRow + row, lines[at].Text, bar ? Settings.SelectBarColor : lines[at].Attr);
    } else {
      FillCells(1, FirstRow + row, static_cast<int>(LineWidth), ' ', Settings.TextColor);
    }
  }
  DrawKeys(top, lines.size());
}

// Where the list stands: the first line shown, and the member under the bar
// (-1 when there are none: the keys then only scroll).
struct ListPlace {
  int Top = 0;
  int Member = -1;
};

// The place after a key that moves, or false for one that leaves. The bar
// moves over the members, and the page follows it; Home and End also show
// the comment above the members and the total below them.
bool MovedPlace(const KeyCode& key, ListPlace& place, int firstMember, int members, int lastTop) {
  int step = 0;
  if (key.Char == ' ') {
    step = ArchiveViewRows;
  } else if (key.Char != 0) {
    return false;
  } else {
    switch (key.Scan) {
      case Scan::Up: step = -1; break;
      case Scan::Down: step = 1; break;
      case Scan::PgUp: step = -ArchiveViewRows; break;
      case Scan::PgDn: step = ArchiveViewRows; break;
      case Scan::Home: step = -(members + lastTop + 1); break;
      case Scan::End: step = members + lastTop + 1; break;
      default: return false;
    }
  }
  const bool toEnd = std::abs(step) > members + lastTop;
  if (members == 0) {
    place.Top = std::clamp(place.Top + step, 0, lastTop);
    return true;
  }
  place.Member = std::clamp(place.Member + step, 0, members - 1);
  if (std::abs(step) == ArchiveViewRows) place.Top = std::clamp(place.Top + step, 0, lastTop);
  if (toEnd) place.Top = step < 0 ? 0 : lastTop;
  const int line = firstMember + place.Member;
  if (line < place.Top) place.Top = line;
  if (line >= place.Top + ArchiveViewRows) place.Top = line - ArchiveViewRows + 1;
  return true;
}

}  // namespace

bool ShowsAsArchive(const ArchiveListing& listing) {
  const ArchiveStatus status = listing.Fault.Status;
  if (status == ArchiveStatus::NotAnArchive) return false;
  // A read fault before anything was known is no sign of an archive.
  if (status == ArchiveStatus::CannotRead && listing.Members.empty()) return false;
  return !(listing.Format == "TAR" && listing.Members.empty() && status == ArchiveStatus::Read);
}

std::vector<ArchiveViewLine> ArchiveViewLines(const ArchiveListing& listing) {
  std::vector<ArchiveViewLine> lines;
  const std::string rule(LineWidth, static_cast<char>(Rule));
  for (const std::string& text : CommentLines(listing.Comment))
    lines.push_back({Fit(" " + text, LineWidth), Settings.TextColor});
  if (!lines.empty()) lines.push_back({std::string(LineWidth, ' '), Settings.TextColor});
  lines.push_back(
      {Fit(" " + NameAndSize("Name", RightAligned("Size", SizeWidth)) + "  Date", LineWidth), Settings.TextColor});
  lines.push_back({rule, Settings.FrameColor});
  for (const ArchiveMember& member : listing.Members) lines.push_back({MemberLine(member), Settings.SelectColor});
  lines.push_back({rule, Settings.FrameColor});
  lines.push_back({TotalLine(listing), Settings.TextColor});
  const bool anyEncrypted = std::any_of(listing.Members.begin(), listing.Members.end(),
                                        [](const ArchiveMember& member) { return member.Encrypted; });
  if (anyEncrypted) lines.push_back({Fit(" * encrypted: it needs a password", LineWidth), Settings.TextColor});
  const std::string fault = FaultText(listing.Fault);
  if (!fault.empty()) lines.push_back({Fit(" " + fault, LineWidth), Settings.NotOnlineColor});
  return lines;
}

void ShowArchiveListing(std::string_view dosPath, const ArchiveListing& listing, const MemberOpener& open) {
  const std::vector<ArchiveViewLine> lines = ArchiveViewLines(listing);
  const int lastTop = std::max(static_cast<int>(lines.size()) - ArchiveViewRows, 0);
  const int members = static_cast<int>(listing.Members.size());
  const int firstMember = FirstMemberLine(listing);
  ListPlace place;
  if (members > 0) place.Member = 0;
  std::string note;
  for (;;) {
    ClearScreen();
    DrawTitle(dosPath, listing);
    // A member that could not be opened says why on row 1 until the next key.
    if (!note.empty()) WriteAt(1, 1, Fit(" " + note, LineWidth), Settings.NotOnlineColor);
    SetCursor(1, KeyRow);
    for (;;) {
      DrawPage(lines, static_cast<std::size_t>(place.Top), place.Member < 0 ? -1 : firstMember + place.Member);
      const KeyCode key = TakeKey();
      if (!note.empty()) {
        note.clear();
        DrawTitle(dosPath, listing);
      }
      if (key.Char == Char::Enter && place.Member >= 0 && open) break;
      if (!MovedPlace(key, place, firstMember, members, lastTop)) return;
    }
    note = open(listing.Members[static_cast<std::size_t>(place.Member)]);
  }
}

int FirstMemberLine(const ArchiveListing& listing) {
  const std::size_t comment = CommentLines(listing.Comment).size();
  // The comment and a blank line, then the heading and its rule.
  return static_cast<int>(comment == 0 ? 2 : comment + 3);
}
