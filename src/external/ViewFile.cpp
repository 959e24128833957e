#include "external/ViewFile.h"

#include <array>
#include <cstdint>
#include <string>

#include "core/ListerCore.h"
#include "core/SharedFile.h"
#include "core/SettingsRecord.h"
#include "external/AnsiRenderer.h"
#include "external/ChildRunner.h"
#include "core/TextHelpers.h"
#include "platform/dos/ChildProcess.h"
#include "platform/dos/Dos.h"
#include "platform/console/Keyboard.h"
#include "screen/PickList.h"
#include "screen/Screen.h"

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

// Reads one key whole, the scan code of an extended key included.
std::uint8_t TakeKey() {
  const std::uint8_t ch = ReadKey();
  if (ch == 0) ReadKey();
  return ch;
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

  PickList menu;
  menu.Init(rect, Settings.SelectBarColor, Settings.SelectColor);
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
    if (slot == 0)
      ShowFileInternally(app, fileName);
    else
      RunViewer(app, Settings.ExternalViewers[slot - 1].Command.View(), dosPath);
  }
  menu.Done();
}

}  // namespace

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
  if (!app.CurrentEntry) return;
  // The whole name, never cut: a cut name would be another file.
  const std::string fileName = app.CurrentEntry->Name.Str();
  const std::string dosPath = app.Directory.Str() + fileName;
  const NameParts parts = SplitName(fileName);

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
  const std::string path = app.Directory.Str() + std::string(fileName);
  // Viewing only reads: read-only files (a CD-ROM area) and files a BBS node
  // is writing can be shown.
  SetShareMode(ShareReadSelector);
  const std::uint8_t mode = CurrentOpenMode();
  SetShareMode(NormalSelector);
  int handle = -1;
  const bool opened = DosOpen(path, mode, handle) == DosOk;
  {
    AnsiRenderer renderer;
    if (opened) {
      std::array<std::uint8_t, ReadBlock> buffer{};
      std::int64_t size = 0;
      DosFileSize(handle, size);
      std::int64_t offset = 0;
      std::size_t n = 0;
      do {
        std::size_t got = 0;
        if (DosRead(handle, buffer.data(), buffer.size(), got) != DosOk) got = 0;
        offset += static_cast<std::int64_t>(got);
        n = got;
        // The last byte of a file is never shown (the end-of-file mark of
        // DOS texts); an empty file shows nothing.
        if (offset >= size && n > 0) --n;
        renderer.Write(buffer.data(), static_cast<std::uint16_t>(n));
        if (n != ReadBlock) break;
        if (KeyPressed() && TakeKey() == Char::Escape) break;
      } while (true);
      DosClose(handle);
    }
  }
  TakeKey();
  app.RedrawList = 1;
  app.DrawLayout();
  app.DrawKeyBar(1);
}
