#include "external/ViewFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "archives/ArchiveDescription.h"
#include "archives/ArchiveReader.h"
#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "external/AnsiRenderer.h"
#include "external/ArchiveView.h"
#include "external/ChildRunner.h"
#include "external/Sauce.h"
#include "platform/console/Keyboard.h"
#include "platform/console/Video.h"
#include "platform/dos/BoundedChild.h"
#include "platform/dos/ChildProcess.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"
#include "screen/PickList.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr std::size_t ReadBlock = 1024;
constexpr std::size_t CommandCapacity = 255;
constexpr int ViewerSlots = 5;
// A member opened from the archive list is unpacked into memory up to this.
constexpr std::size_t MemberViewCap = 8u << 20;

// The parts of a file name as the view command looks at it: name up to 8
// characters, the extension from the last dot with up to 3 characters after
// it, upper-cased for the look-ups; Title is the two as the list spells
// them, for the menu's frame.
struct NameParts {
  std::string Name;
  std::string Extension;
  std::string Title;
};

NameParts SplitName(std::string_view fileName) {
  NameParts parts;
  const std::size_t dot = fileName.rfind('.');
  parts.Name = std::string(fileName.substr(0, dot).substr(0, 8));
  parts.Title = parts.Name;
  if (dot != std::string_view::npos) {
    parts.Extension = UpperCase(fileName.substr(dot, 4));
    parts.Title += fileName.substr(dot, 4);
  }
  return parts;
}

std::string_view UpToPercent(std::string_view command) { return command.substr(0, command.find('%')); }

// The file's SAUCE record, from its last 128 bytes; the file is read from its
// start afterwards.
bool ReadSauceOf(int handle, std::int64_t size, SauceRecord& sauce) {
  if (size < static_cast<std::int64_t>(SauceBytes)) return false;
  std::string tail(SauceBytes, '\0');
  std::int64_t at = 0;
  std::size_t got = 0;
  const bool read = DosSeek(handle, size - static_cast<std::int64_t>(SauceBytes), 0, at) == DosOk &&
                    DosRead(handle, tail.data(), tail.size(), got) == DosOk && got == tail.size();
  DosSeek(handle, 0, 0, at);
  return read && ParseSauce(tail, sauce);
}

// While a file is drawn, the screen shows the drawing this often, so what is
// sent to the terminal does not grow with the file; keys are asked for more
// often, so Escape answers at once.
constexpr std::int64_t PaintEveryMs = 250;
constexpr std::int64_t KeyCheckEveryMs = 4;

// The drawing so far on the text screen. A picture that asked for a bright
// background shows bit 7 as one, not as blink.
void ShowDrawing(AnsiRenderer& renderer) {
  if (renderer.BrightBackgrounds) BiosSetBlink(false);
  renderer.Show();
}

// Feeds the file to the renderer in blocks of 1024 bytes until its end, a
// Ctrl-Z, or Escape between two blocks; true when Escape stopped it. The
// screen is painted every PaintEveryMs and at the end.
// A file's next block: the bytes read into buffer, 0 at its end or a fault.
using BlockReader = std::function<std::size_t(std::uint8_t* buffer, std::size_t count)>;

bool RenderFile(const BlockReader& read, std::int64_t size, AnsiRenderer& renderer) {
  std::array<std::uint8_t, ReadBlock> buffer{};
  std::int64_t offset = 0;
  std::int64_t lastPaint = MonotonicMs();
  // The first block boundary asks for a key.
  std::int64_t lastCheck = lastPaint - KeyCheckEveryMs;
  for (;;) {
    const std::size_t got = read(buffer.data(), buffer.size());
    offset += static_cast<std::int64_t>(got);
    std::size_t n = got;
    // The last byte of a file is never shown (the end-of-file mark of DOS
    // texts); an empty file shows nothing.
    if (offset >= size && n > 0) --n;
    renderer.Draw(buffer.data(), n);
    if (n != ReadBlock || renderer.Ended) {
      ShowDrawing(renderer);
      return false;
    }
    const std::int64_t now = MonotonicMs();
    if (now - lastPaint >= PaintEveryMs) {
      ShowDrawing(renderer);
      lastPaint = now;
      lastCheck = now - KeyCheckEveryMs;  // the check below presents it
    }
    if (now - lastCheck < KeyCheckEveryMs) continue;
    lastCheck = now;
    // Another key than Escape is taken and the drawing goes on. The check
    // never waits: a block may show nothing new, and the drawing must not
    // sleep until the clock's next minute.
    if (KeyPressedNow() && TakeKey().Char == Char::Escape) {
      ShowDrawing(renderer);
      return true;
    }
  }
}

// The SAUCE fields in a window over the picture, until a key.
void ShowSauceWindow(const SauceRecord& sauce) {
  ScreenRect rect;
  SetRect(rect, 19, 9, 62, 14);
  ScreenWindow window;
  window.Open(rect, SingleBox, Settings.FrameColor);
  const std::string lines[] = {"Title : " + sauce.Title, "Author: " + sauce.Author, "Group : " + sauce.Group,
                               "Date  : " + SauceDateText(sauce.Date)};
  for (int i = 0; i < 4; ++i) WriteAt(21, 10 + i, Fit(lines[i], 40), Settings.TextColor);
  TakeKey();
}

// The first row of the canvas shown after a navigation key, or -1 for a key
// that leaves the viewer.
int ScrolledTop(const KeyCode& key, int top, int lastTop) {
  if (key.Char != 0) return -1;
  switch (key.Scan) {
    case Scan::Up: top -= 1; break;
    case Scan::Down: top += 1; break;
    case Scan::PgUp: top -= AnsiRenderer::Rows; break;
    case Scan::PgDn: top += AnsiRenderer::Rows; break;
    case Scan::Home: top = 0; break;
    case Scan::End: top = lastTop; break;
    default: return -1;
  }
  return std::clamp(top, 0, lastTop);
}

// After the drawing, the picture waits for a key, which leaves. A picture
// taller than the screen shows its first screen (or the one Escape stopped
// at), and Up, Down, PgUp, PgDn, Home and End move through it. Tab shows the
// SAUCE record, where the file has one.
void LookAtPicture(const AnsiRenderer& renderer, bool stopped, const SauceRecord* sauce) {
  const int lastTop = renderer.CanvasRows() - AnsiRenderer::Rows;
  const bool tall = lastTop > 0;
  int top = stopped ? renderer.Top : 0;
  if (tall) renderer.ShowCanvas(top);
  for (;;) {
    const KeyCode key = TakeKey();
    if (sauce && key.Char == Char::Tab) {
      ShowSauceWindow(*sauce);
      continue;
    }
    if (!tall) return;
    top = ScrolledTop(key, top, lastTop);
    if (top < 0) return;
    renderer.ShowCanvas(top);
  }
}

// Characters no DOS file name holds and a DOS interpreter gives a meaning to
// (redirections, pipes, separators, wildcards).
bool SafeForDos(std::string_view path) {
  for (unsigned char c : path)
    if (c < 0x20 || std::string_view("\"*+,;<=>?[]| ").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// False when the command would be too long: a cut command would name
// another file.
bool RunViewerOn(ListerCore& app, std::string_view commandTemplate, std::string_view argument) {
  const std::string command = ViewerCommand(commandTemplate, argument);
  if (command.size() > CommandCapacity) return false;
  RunCommandLine(app, CountedString<255>(command));
  return true;
}

void RunViewer(ListerCore& app, std::string_view commandTemplate, std::string_view dosPath) {
  std::string argument;
  if (!ViewerFileArgument(dosPath, argument)) return;
  RunViewerOn(app, commandTemplate, argument);
}

// The external viewer whose extensions hold the name's, or null.
const ExternalViewer* ViewerFor(const NameParts& parts) {
  if (parts.Extension.empty()) return nullptr;
  for (const ExternalViewer& viewer : Settings.ExternalViewers)
    if (viewer.Exts.View().find(parts.Extension) != std::string_view::npos) return &viewer;
  return nullptr;
}

bool ViewedInternally(const NameParts& parts) {
  return !parts.Extension.empty() && Settings.InternalViewExts.View().find(parts.Extension) != std::string_view::npos;
}

void ShowMenu(ListerCore& app, const NameParts& parts, std::string_view fileName, std::string_view dosPath) {
  ScreenRect rect;
  SetRect(rect, 20, 12, 60, 18);
  FillRect(rect, 0x0F20);
  DrawFrame(SingleBox, Settings.FrameColor, rect);
  WriteAt(22, 12, "VIEW: " + parts.Title, Settings.TextColor);
  SetRect(rect, 21, 13, 59, 17);

  PickList menu(rect, Settings.SelectBarColor, Settings.SelectColor);
  // The slot each line stands for; 0 is the built-in viewer.
  std::array<int, ViewerSlots + 1> slotOfLine{};
  menu.Add(" INTERNAL");
  for (int slot = 1; slot <= ViewerSlots; ++slot) {
    const ExternalViewer& viewer = Settings.ExternalViewers[slot - 1];
    if (viewer.Command.Empty()) continue;
    slotOfLine[static_cast<std::size_t>(menu.Count())] = slot;
    menu.Add(" " + std::string(UpToPercent(viewer.Command.View())));
  }
  menu.Draw();
  KeyCode key;
  do {
    menu.HandleKey(key);
  } while (key.Char != Char::Escape && key.Char != Char::Enter);
  app.RepaintNow();

  if (key.Char == Char::Enter) {
    const int slot = slotOfLine[static_cast<std::size_t>(menu.Current)];
    if (slot == 0) ShowFileInternally(app, fileName);
    else RunViewer(app, Settings.ExternalViewers[slot - 1].Command.View(), dosPath);
  }
}

// Viewing only reads: read-only files (a CD-ROM area) and files a BBS node
// is writing can be shown.
std::uint8_t ViewerOpenMode() {
  SetShareMode(ShareReadSelector);
  const std::uint8_t mode = CurrentOpenMode();
  SetShareMode(NormalSelector);
  return mode;
}

// While a slow archive is read, row 1 says so and Escape ends the reading;
// other keys are taken and dropped, as while a picture is drawn.
ArchiveLimits StoppedByEscape() {
  ArchiveLimits limits;
  limits.KeepGoing = [] { return !(KeyPressed() && TakeKey().Char == Char::Escape); };
  return limits;
}

ArchiveListing ListForViewer(int handle, std::string_view path) {
  WriteAt(1, 1, Fit(" Reading " + std::string(path) + " ... Esc stops", ScreenColumns), Settings.InfoColor);
  ArchiveListing listing;
  ListArchive(handle, listing, StoppedByEscape());
  ClearScreen();
  return listing;
}

// The bytes through the renderer, then the picture until a key. The file
// (when the bytes come from one) is closed by done before the wait.
void ShowRendered(const BlockReader& read, std::int64_t size, const SauceRecord* sauce,
                  const std::function<void()>& done) {
  AnsiRenderer renderer;
  // iCE colours: attribute bit 7 is a bright background, as the art was
  // drawn with the VGA's blink bit off.
  if (sauce && sauce->IceColors) BiosSetBlink(false);
  renderer.ControlGlyphs = sauce && sauce->CharacterArt;
  const bool stopped = RenderFile(read, size, renderer);
  if (done) done();
  LookAtPicture(renderer, stopped, sauce);
  BiosSetBlink(true);
}

void ShowAsPicture(DosHandle file) {
  const int handle = file.Get();
  SauceRecord sauce;
  std::int64_t size = 0, at = 0;
  DosFileSize(handle, size);
  DosSeek(handle, 0, 0, at);
  const bool hasSauce = ReadSauceOf(handle, size, sauce);
  const BlockReader read = [handle](std::uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    return DosRead(handle, buffer, count, got) == DosOk ? got : 0;
  };
  // Not held while the picture waits for a key.
  ShowRendered(read, size, hasSauce ? &sauce : nullptr, [&file] { file.Close(); });
}

// A member unpacked into memory, drawn as a file of those bytes is.
void ShowBytesAsPicture(std::string_view bytes) {
  SauceRecord sauce;
  const bool hasSauce = bytes.size() >= SauceBytes && ParseSauce(bytes.substr(bytes.size() - SauceBytes), sauce);
  std::size_t offset = 0;
  const BlockReader read = [&](std::uint8_t* buffer, std::size_t count) {
    const std::size_t n = std::min(count, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    offset += n;
    return n;
  };
  ShowRendered(read, static_cast<std::int64_t>(bytes.size()), hasSauce ? &sauce : nullptr, {});
}

// A member's bytes, as the external viewer gets them: a file in a private
// directory, named MEMBER and the member's extension (letters and digits
// only), never by its stored name. The directory goes when the viewer ends.
std::string ShowMemberExternally(ListerCore& app, const ExternalViewer& viewer, const NameParts& parts,
                                 std::string_view bytes) {
  const PrivateDirectory directory;
  std::string extension;
  for (char c : parts.Extension)
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) extension.push_back(c);
  std::string hostPath;
  if (!directory.Write("MEMBER" + (extension.empty() ? "" : "." + extension), bytes, hostPath))
    return "No temporary copy could be made";
  std::string argument, dosPath;
  if (CommandsUseHostShell()) argument = ShellQuote(hostPath);
  else if (DosPathOf(hostPath, dosPath) && SafeForDos(dosPath)) argument = dosPath;
  else return "The temporary copy has no DOS path for the viewer";
  if (!RunViewerOn(app, viewer.Command.View(), argument)) return "The viewer's command is too long";
  // The archive list is drawn again over the notice the run left on row 1:
  // it comes back as the list's own note.
  return RunFailureNotice(ViewerCommand(viewer.Command.View(), argument));
}

// Enter on a member of the archive list: unpacked (at most MemberViewCap
// bytes) and shown as F3 shows a file of its name.
std::string ViewMember(ListerCore& app, std::string_view archivePath, const ArchiveListing& listing,
                       const ArchiveMember& member) {
  if (member.Directory) return {};
  std::string_view leaf = member.Name;
  if (const std::size_t slash = leaf.find_last_of("/\\"); slash != std::string_view::npos)
    leaf.remove_prefix(slash + 1);
  const std::string shown(leaf);
  if (member.Encrypted) return shown + " is encrypted";
  DosHandle handle;
  if (DosResult opened = DosOpen(archivePath, ViewerOpenMode(), handle))
    return "Not read: " + shown + " (" + DosErrorText(opened) + ")";
  WriteAt(1, 1, Fit(" Unpacking " + shown + " ... Esc stops", ScreenColumns), Settings.InfoColor);
  ExtractedMember extracted;
  ExtractMemberAt(handle.Get(), listing, member, MemberViewCap, extracted, StoppedByEscape());
  handle.Close();
  switch (extracted.Fault.Status) {
    case ArchiveStatus::Read: break;
    case ArchiveStatus::Encrypted: return shown + " is encrypted";
    case ArchiveStatus::NeedsUnar: return NeedsUnarText(extracted.Fault.Text);
    case ArchiveStatus::CannotRead: return "Not read: " + shown + " (" + DosErrorText(extracted.Fault.Code) + ")";
    default: return shown + " not unpacked: " + extracted.Fault.Text;
  }
  if (extracted.Which < 0) return shown + " not unpacked";
  if (extracted.Cut) return shown + " is larger than " + std::to_string(MemberViewCap >> 20) + " MiB: not opened";
  const NameParts parts = SplitName(leaf);
  const ExternalViewer* viewer = ViewedInternally(parts) ? nullptr : ViewerFor(parts);
  if (viewer != nullptr) return ShowMemberExternally(app, *viewer, parts, extracted.Bytes);
  ClearScreen();
  ShowBytesAsPicture(extracted.Bytes);
  return {};
}

}  // namespace

KeyCode TakeKey() {
  KeyCode key;
  key.Char = ReadKey();
  if (key.Char == 0) key.Scan = ReadKey();
  return key;
}

std::string ViewerCommand(std::string_view commandTemplate, std::string_view fileArgument) {
  std::string command = "/C ";
  command += UpToPercent(commandTemplate);
  command += fileArgument;
  return command;
}

bool ViewerFileArgument(std::string_view dosPath, std::string& argument) {
  // The POSIX shell gets the host path as one quoted word; a DOS interpreter
  // gets the DOS path, which it cannot quote, so a name that would read as
  // its syntax is not handed to it at all.
  if (CommandsUseHostShell()) return HostShellWord(std::string(dosPath), argument);
  if (!SafeForDos(dosPath)) return false;
  argument = dosPath;
  return true;
}

Outcome ViewFile(ListerCore& app) {
  // A directory is no file to show (nor "." and ".."): nothing is opened and
  // no key is waited for, so a tagged run goes on with its next entry.
  if (!app.CurrentEntry() || (app.CurrentEntry()->Attr & AttrDirectory)) return Outcome::Refused("no file");
  const ListEntry& entry = *app.CurrentEntry();
  // The whole name as the host spells it, never cut: a cut name, or another
  // spelling of it, would be another file.
  std::string dosPath;
  if (!EntryPath(app.Directory.View(), entry, dosPath)) return Outcome::Refused("no path for the name");
  const std::string fileName = entry.HostName.empty() ? entry.Name.Str() : entry.HostName;
  const NameParts parts = SplitName(entry.Name.View());

  if (ViewedInternally(parts)) {
    ShowFileInternally(app, fileName);
    return Outcome::Done();
  }
  if (const ExternalViewer* viewer = ViewerFor(parts)) {
    RunViewer(app, viewer->Command.View(), dosPath);
    return Outcome::Done();
  }
  ShowMenu(app, parts, fileName, dosPath);
  return Outcome::Done();
}

void ShowFileInternally(ListerCore& app, std::string_view fileName) {
  ClearScreen();
  std::string path;
  // A name that has no DOS form opens nothing: the screen stays blank until a key.
  DosJoinName(app.Directory.View(), fileName, path);
  DosHandle handle;
  if (path.empty() || DosOpen(path, ViewerOpenMode(), handle) != DosOk) {
    LookAtPicture(AnsiRenderer(), false, nullptr);
  } else {
    // An archive is known by its bytes, whatever its name: its members are
    // listed; any other file is drawn as before.
    const ArchiveListing listing = ListForViewer(handle.Get(), path);
    if (ShowsAsArchive(listing)) {
      handle.Close();
      ShowArchiveListing(path, listing,
                         [&](const ArchiveMember& member) { return ViewMember(app, path, listing, member); });
    } else {
      ShowAsPicture(std::move(handle));
    }
  }
  app.RequestRepaint();
  app.DrawLayout();
  app.DrawKeyBar(1);
}
