/*
 * Turns the lines of the settings file into fields of a SettingsRecord. ReadSettingsFile opens the
 * file, and ReadSettingsLines feeds its lines to one SettingsParser, whose current section carries
 * over from line to line. ParseLine sorts a line into key, header or bare text, and KeyValue
 * passes a key to the method of that section. A false from one of these methods travels back up
 * and stops the reading, while the settings applied by earlier lines stay. The parser also notes
 * MSG-2 and drive lines, because the caller has work left to do after them.
 */
#include "config/SettingsParser.h"

#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosText.h"

namespace {

// Filler some editors of the time left in front of a line.
constexpr char LineFiller = 0x14;

// Looks at the first character only: "Yes" and "y" give 1, while an empty value, "1" or " Y" gives
// 0. An odd value therefore counts as no and does not make the line bad.
std::uint8_t YesNo(std::string_view value) { return !value.empty() && (value[0] == 'Y' || value[0] == 'y') ? 1 : 0; }

// Returns a shorter view of the same text, not a copy, so it is valid only as long as that text.
// Tabs stay, and a value of blanks alone becomes empty.
std::string_view WithoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

struct SectionName {
  std::string_view Name;
  SettingsSection Section;
};
// The names must be in capitals, because Header raises the name to upper case before it compares
// them.
constexpr SectionName SectionNames[] = {
    {"SYSTEM", SettingsSection::System},     {"ADD", SettingsSection::Add},
    {"CREDIT", SettingsSection::Credit},     {"INTERNAL", SettingsSection::Internal},
    {"EXTERNAL", SettingsSection::External}, {"COLOR", SettingsSection::Color},
    {"DELETE", SettingsSection::Delete},     {"DRIVES", SettingsSection::Drives},
};

// The slots of a COLOR key; a key with one slot has no second.
struct ColorKey {
  std::string_view Key;
  std::uint8_t SettingsRecord::*First;
  std::uint8_t SettingsRecord::*Second;
};
// Pointers to members let one loop in ColorKey fill any row, so a new colour key needs only a new
// row, with its name in capitals.
const ColorKey ColorKeys[] = {
    {"ONLINE", &SettingsRecord::OnlineColor, &SettingsRecord::OnlineBarColor},
    {"NOTONLINE", &SettingsRecord::NotOnlineColor, &SettingsRecord::NotOnlineBarColor},
    {"DIRECTORY", &SettingsRecord::DirectoryColor, &SettingsRecord::DirectoryBarColor},
    {"NOTFOUND", &SettingsRecord::NotFoundColor, &SettingsRecord::NotFoundBarColor},
    {"NOTINDIR", &SettingsRecord::NotInDirColor, &SettingsRecord::NotInDirBarColor},
    {"SELECT", &SettingsRecord::SelectColor, &SettingsRecord::SelectBarColor},
    {"KEYS", &SettingsRecord::KeyLabelColor, &SettingsRecord::KeyNumberColor},
    {"EDIT", &SettingsRecord::EditColor, &SettingsRecord::EditActiveColor},
    {"INFO", &SettingsRecord::InfoColor, &SettingsRecord::ProgressColor},
    {"TEXT", &SettingsRecord::TextColor, nullptr},
    {"WIN", &SettingsRecord::FrameColor, nullptr},
};

}  // namespace

// The order of the tests decides what a line is. Filler goes first, so that a comment or a header
// behind it is still recognised. The equals sign is tested before the bracket, so "[A=B]" is a key
// line and not a header.
bool SettingsParser::ParseLine(std::string_view line) {
  while (!line.empty() && line.front() == LineFiller) line.remove_prefix(1);
  if (line.empty() || line.front() == ';') return true;

  std::size_t equals = line.find('=');
  // The cut is at the first equals sign, so "WORKDIR=A=B" gives the value "A=B". Only the key is
  // raised to upper case; the value keeps its case and its blanks.
  if (equals != std::string_view::npos) return KeyValue(UpperCase(line.substr(0, equals)), line.substr(equals + 1));
  if (line.front() == '[') return Header(line);
  if (section_ == SettingsSection::Internal) {
    // The first bare line under [INTERNAL] sets the extensions; once they are set, further bare
    // lines are accepted without effect.
    if (settings_.InternalViewExts.Empty()) settings_.InternalViewExts = line;
    return true;
  }
  return false;
}

// Takes the text between the brackets: in "[ADD]" the closing one is at 4, so three characters
// from position 1 are the name. Text after the bracket is ignored. "[]" and unknown names are bad
// lines and leave the section as it was.
bool SettingsParser::Header(std::string_view line) {
  std::size_t close = line.find(']');
  if (close == std::string_view::npos || close == 1) return false;
  std::string name = UpperCase(line.substr(1, close - 1));
  for (const auto& known : SectionNames) {
    if (known.Name == name) {
      section_ = known.Section;
      return true;
    }
  }
  return false;
}

bool SettingsParser::KeyValue(const std::string& key, std::string_view value) {
  switch (section_) {
    case SettingsSection::None:
    // Key lines before the first header or under [INTERNAL] are accepted and change nothing.
    case SettingsSection::Internal: return true;
    case SettingsSection::System: return SystemKey(key, value);
    case SettingsSection::Add: return AddKey(key, value);
    case SettingsSection::Credit: return CreditKey(key, value);
    case SettingsSection::External: return ExternalKey(key, value);
    case SettingsSection::Color: return ColorKey(key, value);
    case SettingsSection::Delete: return DeleteKey(key, value);
    case SettingsSection::Drives: return Drive(key, value);
  }
  return false;
}

bool SettingsParser::SystemKey(const std::string& key, std::string_view value) {
  SettingsRecord& s = settings_;
  if (key == "USEDOSDESC") s.UseDosDesc = YesNo(value);
  else if (key == "AUTOSNAP") s.AutoSnap = YesNo(value);
  else if (key == "CONFIGBBS") s.BbsHome = value;
  else if (key == "WORKDIR") s.WorkDir = value;
  else return false;
  return true;
}

bool SettingsParser::AddKey(const std::string& key, std::string_view value) {
  SettingsRecord& s = settings_;
  if (key == "IMPORTDES") {
    s.ImportDes = YesNo(value);
  } else if (key == "DUPECHECK") {
    s.DupeCheck = YesNo(value);
  } else if (key == "MAINTAIN") {
    s.MaintainCommand = WithoutTrailingBlanks(value);
    // Naming the command is what turns adding on, even when the value is empty. ReadSettingsLines
    // cleared the switch beforehand.
    s.AddEnabled = 1;
  } else if (key != "ASK") {
    return false;
  }
  return true;
}

bool SettingsParser::CreditKey(const std::string& key, std::string_view value) {
  SettingsRecord& s = settings_;
  // MSG-1, MSG-2, MSG+1 and MSG+2 fill message slots 1 to 4.
  static constexpr const char* MessageKeys[] = {"MSG-1", "MSG-2", "MSG+1", "MSG+2"};
  for (int slot = 1; slot <= 4; ++slot) {
    if (key != MessageKeys[slot - 1]) continue;
    s.CreditMessages[slot] = value;
    // Noted even for an empty value, so that SettingsReader::Read does not put its default text
    // over what the file says.
    if (slot == 2) messageMinus2Read_ = true;
    return true;
  }
  if (key == "DELETEUSER") s.CreditDeleteUser = YesNo(value);
  else if (key == "DELETEFILE") s.CreditDeleteFile = YesNo(value);
  else if (key == "OFFLINE") s.CreditOffline = YesNo(value);
  else if (key == "FACTOR") s.CreditFactor = ParseNumber(value);
  else if (key != "ASK" && key != "CLEANUP") return false;
  return true;
}

// Each line takes the next of five slots, in file order, and a sixth line is bad. The count
// belongs to the parser, so a second [EXTERNAL] header continues it and does not start over.
bool SettingsParser::ExternalKey(const std::string& key, std::string_view value) {
  if (viewerCount_ >= 5) return false;
  ExternalViewer& slot = settings_.ExternalViewers[viewerCount_++];
  if (key.empty()) return false;
  slot.Exts = key;
  slot.Command = value;
  return true;
}

// Only the low byte of each number is kept, so 300 is stored as 44. For a key with two slots,
// "ONLINE=7" stores 7 in the first and 0 in the second, replacing any default there.
bool SettingsParser::ColorKey(const std::string& key, std::string_view value) {
  for (const auto& colorKey : ColorKeys) {
    if (colorKey.Key != key) continue;
    ColorPair pair = ParseColorPair(value);
    settings_.*colorKey.First = static_cast<std::uint8_t>(pair.First & 0xFF);
    if (colorKey.Second) settings_.*colorKey.Second = static_cast<std::uint8_t>(pair.Second & 0xFF);
    return true;
  }
  return false;
}

bool SettingsParser::DeleteKey(const std::string& key, std::string_view value) {
  if (key == "DELETEFILE") settings_.DeleteFileOnDisk = YesNo(value);
  else if (key == "CLEANUP") settings_.DeleteRecord = YesNo(value);
  else if (key != "ASK") return false;
  return true;
}

// "C=/srv/bbs" or "C:=/srv/bbs": the letter's drive becomes that host
// directory, which must exist.
bool SettingsParser::Drive(const std::string& key, std::string_view value) {
  // ParseLine has already raised the key to upper case, so "c=" passes this range test as well.
  if (key.empty() || key.size() > 2 || key[0] < 'A' || key[0] > 'Z') return false;
  if (key.size() == 2 && key[1] != ':') return false;
  // MapDrive changes the drive table, so it comes after every check of the key and value. Its
  // refusal makes the line bad, and drivesMapped_ is set only after a success.
  if (value.empty() || !MapDrive(key[0], std::string(value))) return false;
  drivesMapped_ = true;
  return true;
}

// "14,31" gives 14 and 31. With a second comma, everything behind the first one goes to
// ParseNumber as a single text.
ColorPair ParseColorPair(std::string_view value) {
  ColorPair pair;
  std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) {
    pair.First = ParseNumber(value);
  } else {
    pair.First = ParseNumber(value.substr(0, comma));
    pair.Second = ParseNumber(value.substr(comma + 1));
  }
  return pair;
}

// The result separates three outcomes: a missing file leaves Opened false with no error, a failed
// open sets OpenError, and an opened file reports through ErrorLine.
SettingsFileResult ReadSettingsFile(SettingsRecord& settings, std::string_view dosPath) {
  DosTextReader reader;
  // Two nodes that start the program at the same moment open the file in
  // the compatibility mode at once, which the sharing rules refuse to the
  // second: it waits the bounded retry for the first to let go.
  const DosResult opened = OpenSharedText(dosPath, reader);
  // Only a file that is not there means every default; one that is there but
  // cannot be read would silently drop the sysop's drives and settings.
  if (opened == DosFileNotFound || opened == DosPathNotFound) return SettingsFileResult{};
  if (opened != DosOk) {
    SettingsFileResult failed;
    failed.OpenError = opened;
    failed.OpenCause = opened.Cause();
    return failed;
  }
  return ReadSettingsLines(settings, reader);
}

SettingsFileResult ReadSettingsLines(SettingsRecord& settings, DosTextReader& reader) {
  SettingsFileResult result;
  result.Opened = true;
  settings.AddEnabled = 0;
  SettingsParser parser(settings);
  std::string line;
  // Lines count from 1, blank lines and comments included, so the number matches what an editor
  // shows and 0 stays free to mean no error.
  for (int number = 1; reader.ReadLine(line, SettingsLineLength); ++number) {
    if (!parser.ParseLine(line)) {
      result.ErrorLine = number;
      result.ErrorText = line;
      break;
    }
  }
  result.MessageMinus2Read = parser.MessageMinus2Read();
  result.DrivesMapped = parser.DrivesMapped();
  return result;
}
