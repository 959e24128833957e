#include "external/ArchiveView.h"

#include <algorithm>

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
constexpr std::size_t SizeWidth = 11;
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

std::string SizeText(const ArchiveMember& member) {
  if (member.Directory) return "<DIR>";
  return member.Size < 0 ? "?" : std::to_string(member.Size);
}

std::string MemberLine(const ArchiveMember& member) {
  std::string line = " " + Fit(ShownName(member.Name), NameWidth) + RightAligned(SizeText(member), SizeWidth) + "  ";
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
    case ArchiveStatus::Stopped: return "Listing stopped: " + fault.Text;
    case ArchiveStatus::CannotRead: return std::string("Not read to its end: ") + DosErrorText(fault.Code);
    default: return std::string();
  }
}

std::string TotalLine(const ArchiveListing& listing) {
  std::int64_t total = 0;
  for (const ArchiveMember& member : listing.Members)
    if (member.Size > 0) total += member.Size;
  const std::size_t count = listing.Members.size();
  const std::string members = std::to_string(count) + (count == 1 ? " member" : " members");
  return Fit(" " + Fit(members, NameWidth) + RightAligned(std::to_string(total), SizeWidth), LineWidth);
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
  constexpr Key keys[] = {
      {"Esc", "Back  "}, {"PgUp", "Page  "}, {"PgDn", "Page  "}, {"Home", "First "}, {"End", "Last  "}};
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

void DrawPage(const std::vector<ArchiveViewLine>& lines, std::size_t top) {
  for (int row = 0; row < ArchiveViewRows; ++row) {
    const std::size_t at = top + static_cast<std::size_t>(row);
    if (at < lines.size()) WriteAt(1, FirstRow + row, lines[at].Text, lines[at].Attr);
    else FillCells(1, FirstRow + row, static_cast<int>(LineWidth), ' ', Settings.TextColor);
  }
  DrawKeys(top, lines.size());
}

// The first line shown after a key that moves, or -1 for one that leaves.
int MovedTop(const KeyCode& key, int top, int lastTop) {
  if (key.Char == ' ') return std::min(top + ArchiveViewRows, lastTop);
  if (key.Char != 0) return -1;
  switch (key.Scan) {
    case Scan::Up: top -= 1; break;
    case Scan::Down: top += 1; break;
    case Scan::PgUp: top -= ArchiveViewRows; break;
    case Scan::PgDn: top += ArchiveViewRows; break;
    case Scan::Home: top = 0; break;
    case Scan::End: top = lastTop; break;
    default: return -1;
  }
  return std::clamp(top, 0, lastTop);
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
      {Fit(" " + Fit("Name", NameWidth) + RightAligned("Size", SizeWidth) + "  Date", LineWidth), Settings.TextColor});
  lines.push_back({rule, Settings.FrameColor});
  for (const ArchiveMember& member : listing.Members) lines.push_back({MemberLine(member), Settings.SelectColor});
  lines.push_back({rule, Settings.FrameColor});
  lines.push_back({TotalLine(listing), Settings.TextColor});
  const std::string fault = FaultText(listing.Fault);
  if (!fault.empty()) lines.push_back({Fit(" " + fault, LineWidth), Settings.NotOnlineColor});
  return lines;
}

void ShowArchiveListing(std::string_view dosPath, const ArchiveListing& listing) {
  const std::vector<ArchiveViewLine> lines = ArchiveViewLines(listing);
  const int lastTop = std::max(static_cast<int>(lines.size()) - ArchiveViewRows, 0);
  ClearScreen();
  DrawTitle(dosPath, listing);
  SetCursor(1, KeyRow);
  int top = 0;
  for (;;) {
    DrawPage(lines, static_cast<std::size_t>(top));
    top = MovedTop(TakeKey(), top, lastTop);
    if (top < 0) return;
  }
}
