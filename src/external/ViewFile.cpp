#include "external/ViewFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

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

// The parts of a file name as the view command looks at it: name up to 8
// characters, the extension from the last dot with up to 3 characters after
// it, upper-cased.
struct NameParts {
  std::string Name;
  std::string Extension;
};

NameParts SplitName(std::string_view fileName) {
  NameParts parts;
  const std::size_t dot = fileName.rfind('.');
  parts.Name = std::string(fileName.substr(0, dot).substr(0, 8));
  if (dot != std::string_view::npos) parts.Extension = UpperCase(fileName.substr(dot, 4));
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
bool RenderFile(int handle, std::int64_t size, AnsiRenderer& renderer) {
  std::array<std::uint8_t, ReadBlock> buffer{};
  std::int64_t offset = 0;
  std::int64_t lastPaint = MonotonicMs();
  // The first block boundary asks for a key.
  std::int64_t lastCheck = lastPaint - KeyCheckEveryMs;
  for (;;) {
    std::size_t got = 0;
    if (DosRead(handle, buffer.data(), buffer.size(), got) != DosOk) got = 0;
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

void RunViewer(ListerCore& app, std::string_view commandTemplate, std::string_view dosPath) {
  std::string argument;
  if (!ViewerFileArgument(dosPath, argument)) return;
  const std::string command = ViewerCommand(commandTemplate, argument);
  // A cut command would name another file.
  if (command.size() > CommandCapacity) return;
  RunCommandLine(app, CountedString<255>(command));
}

void ShowMenu(ListerCore& app, const NameParts& parts, std::string_view fileName, std::string_view dosPath) {
  ScreenRect rect;
  SetRect(rect, 20, 12, 60, 18);
  FillRect(rect, 0x0F20);
  DrawFrame(SingleBox, Settings.FrameColor, rect);
  WriteAt(22, 12, "VIEW: " + parts.Name + parts.Extension, Settings.TextColor);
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
  app.DrawList();

  if (key.Char == Char::Enter) {
    const int slot = slotOfLine[static_cast<std::size_t>(menu.Current)];
    if (slot == 0) ShowFileInternally(app, fileName);
    else RunViewer(app, Settings.ExternalViewers[slot - 1].Command.View(), dosPath);
  }
}

// While a slow archive is read, row 1 says so and Escape ends the reading;
// other keys are taken and dropped, as while a picture is drawn.
ArchiveListing ListForViewer(int handle, std::string_view path) {
  WriteAt(1, 1, Fit(" Reading " + std::string(path) + " ... Esc stops", ScreenColumns), Settings.InfoColor);
  ArchiveLimits limits;
  limits.KeepGoing = [] { return !(KeyPressed() && TakeKey().Char == Char::Escape); };
  ArchiveListing listing;
  ListArchive(handle, listing, limits);
  ClearScreen();
  return listing;
}

// The file's bytes through the renderer, then the picture until a key.
void ShowAsPicture(DosHandle file) {
  const int handle = file.Get();
  AnsiRenderer renderer;
  SauceRecord sauce;
  std::int64_t size = 0, at = 0;
  DosFileSize(handle, size);
  DosSeek(handle, 0, 0, at);
  const bool hasSauce = ReadSauceOf(handle, size, sauce);
  // iCE colours: attribute bit 7 is a bright background, as the art was
  // drawn with the VGA's blink bit off.
  if (hasSauce && sauce.IceColors) BiosSetBlink(false);
  renderer.ControlGlyphs = hasSauce && sauce.CharacterArt;
  const bool stopped = RenderFile(handle, size, renderer);
  file.Close();  // not held while the picture waits for a key
  LookAtPicture(renderer, stopped, hasSauce ? &sauce : nullptr);
  BiosSetBlink(true);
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

void ViewFile(ListerCore& app) {
  // A directory is no file to show (nor "." and ".."): nothing is opened and
  // no key is waited for, so a tagged run goes on with its next entry.
  if (!app.CurrentEntry || (app.CurrentEntry->Attr & AttrDirectory)) return;
  const ListEntry& entry = *app.CurrentEntry;
  // The whole name as the host spells it, never cut: a cut name, or another
  // spelling of it, would be another file.
  std::string dosPath;
  if (!EntryPath(app.Directory.View(), entry, dosPath)) return;
  const std::string fileName = entry.HostName.empty() ? entry.Name.Str() : entry.HostName;
  const NameParts parts = SplitName(entry.Name.View());

  if (!parts.Extension.empty() && Settings.InternalViewExts.View().find(parts.Extension) != std::string_view::npos) {
    ShowFileInternally(app, fileName);
    return;
  }
  for (const ExternalViewer& viewer : Settings.ExternalViewers) {
    if (parts.Extension.empty() || viewer.Exts.View().find(parts.Extension) == std::string_view::npos) continue;
    RunViewer(app, viewer.Command.View(), dosPath);
    return;
  }
  ShowMenu(app, parts, fileName, dosPath);
}

void ShowFileInternally(ListerCore& app, std::string_view fileName) {
  ClearScreen();
  std::string path;
  // A name that has no DOS form opens nothing: the screen stays blank until a key.
  DosJoinName(app.Directory.View(), fileName, path);
  // Viewing only reads: read-only files (a CD-ROM area) and files a BBS node
  // is writing can be shown.
  SetShareMode(ShareReadSelector);
  const std::uint8_t mode = CurrentOpenMode();
  SetShareMode(NormalSelector);
  DosHandle handle;
  if (path.empty() || DosOpen(path, mode, handle) != DosOk) {
    LookAtPicture(AnsiRenderer(), false, nullptr);
  } else {
    // An archive is known by its bytes, whatever its name: its members are
    // listed; any other file is drawn as before.
    const ArchiveListing listing = ListForViewer(handle.Get(), path);
    if (ShowsAsArchive(listing)) {
      handle.Close();
      ShowArchiveListing(path, listing);
    } else {
      ShowAsPicture(std::move(handle));
    }
  }
  app.RedrawList = 1;
  app.DrawLayout();
  app.DrawKeyBar(1);
}
