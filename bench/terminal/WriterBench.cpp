// Bytes and time the ANSI writer needs when the highlight in the list panel
// moves by one row, against the least a VT terminal needs for the change; and
// the bytes for the frames the program itself presents when its list of 60
// entries with different descriptions scrolls by one row and by a page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CursesPainter.h"
#include "app/ListerApp.h"
#include "fixtures/TempDir.h"
#include "platform/console/AnsiWriter.h"
#include "platform/console/Console.h"
#include "platform/console/Cp437.h"
#include "platform/console/Keyboard.h"
#include "platform/console/ScriptedConsole.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"
#include "support/BenchmarkRun.h"

namespace {

constexpr std::uint8_t ListColor = 0x1E, BarColor = 0x30, HeaderColor = 0x1F, FrameColor = 0x17;
// What a curses library sends for the same two-row change on xterm-256color.
constexpr int CursesReference = 161;
// What it sends for the program's one-row scroll of 60 entries with
// different descriptions, its line operations allowed (idlok).
constexpr int CursesScrollReference = 199;

struct Screen {
  std::uint8_t Cells[80 * 25 * 2] = {};
  void Put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    Cells[((y - 1) * 80 + (x - 1)) * 2] = ch;
    Cells[((y - 1) * 80 + (x - 1)) * 2 + 1] = attr;
  }
  void Row(int y, const std::string& text, std::uint8_t attr) {
    for (int x = 1; x <= 80; ++x)
      Put(x, y,
          x <= static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(x - 1)]) : ' ',
          attr);
  }
};

std::string ListLine(int n) {
  std::string name = "file" + std::to_string(n) + ".zip";
  std::string line = " " + name + std::string(13 - name.size(), ' ');
  line += std::to_string(100000 + n * 731) + " 12-Mar-24 18:" + std::to_string(10 + n) + "  ";
  line += "Description of upload number " + std::to_string(n);
  return line;
}

Screen MainScreen(int barRow) {
  Screen s;
  s.Row(1, " zirk   C:\\BBS\\FILES\\UPLOADS\\                          12:00:00", HeaderColor);
  s.Row(2, std::string(1, '\xC9') + std::string(78, '\xCD') + '\xBB', FrameColor);
  for (int y = 3; y <= 8; ++y) s.Row(y, std::string(1, '\xBA') + std::string(78, ' ') + '\xBA', FrameColor);
  s.Row(9, std::string(1, '\xC8') + std::string(78, '\xCD') + '\xBC', FrameColor);
  s.Row(10, " 1Desc   2ChConf 3View   4Edit   5Add    6       7Credit 8Delete 9       10Quit", 0x30);
  for (int y = 11; y <= 25; ++y) s.Row(y, ListLine(y - 10), y == barRow ? BarColor : ListColor);
  return s;
}

// The least a VT terminal needs: each changed row, a cursor position, the
// colours of each run, the text up to its last non-blank cell and an erase
// to the end of the line.
int LeastBytes(const Screen& before, const Screen& after, ColorDepth depth) {
  int total = 0;
  for (int y = 1; y <= 25; ++y) {
    const std::uint8_t* a = before.Cells + (y - 1) * 160;
    const std::uint8_t* b = after.Cells + (y - 1) * 160;
    bool changed = false;
    for (int i = 0; i < 160; ++i) changed = changed || a[i] != b[i];
    if (!changed) continue;
    int last = 80;
    while (last > 0 && b[(last - 1) * 2] == ' ' && b[(last - 1) * 2 + 1] == b[159]) --last;
    total += static_cast<int>(std::string("\x1b[" + std::to_string(y) + "H").size());
    int attr = -1;
    for (int x = 0; x < last; ++x) {
      if (b[x * 2 + 1] != attr) {
        attr = b[x * 2 + 1];
        total += static_cast<int>(SgrForAttribute(static_cast<std::uint8_t>(attr), depth).size()) - 2;  // no "0;"
      }
      total += Utf8LengthOfCp437(b[x * 2]);
    }
    if (last < 80) total += 3;
  }
  return total;
}

// The least with the terminal's line operations: the rows of the list panel
// (11-25) moved by the best shift with a delete or insert line at its top row
// (a cursor position and the operation), the rows that come in blank in the
// background of their end, then the least for what still differs.
int LeastWithShift(const Screen& before, const Screen& after, ColorDepth depth) {
  int best = LeastBytes(before, after, depth);
  for (int lines = -14; lines <= 14; ++lines) {
    if (lines == 0) continue;
    Screen moved = before;
    for (int y = 11; y <= 25; ++y) {
      const int from = y + lines;
      std::uint8_t* row = moved.Cells + (y - 1) * 160;
      if (from >= 11 && from <= 25) {
        std::memcpy(row, before.Cells + (from - 1) * 160, 160);
      } else {
        for (int x = 0; x < 80; ++x) row[x * 2] = ' ', row[x * 2 + 1] = after.Cells[(y - 1) * 160 + 159] & 0x70;
      }
    }
    const int operation = static_cast<int>(std::string("\x1b[11H\x1b[M").size());
    best = std::min(best, operation + LeastBytes(moved, after, depth));
  }
  return best;
}

// The frames the program presents in a directory of 58 files with different
// descriptions (60 entries with "." and ".."): the highlight on the last row
// of the list panel, then one row further (the list scrolls by one), then a
// page further.
struct ProgramFrames {
  Screen LastRow, Scrolled, PagedDown;
};

ProgramFrames MakeProgramFrames() {
  static const char* const Words[] = {"Utilities", "for",  "the",    "sysop", "packer",  "viewer", "door", "game",
                                      "ANSI",      "art",  "pack",   "with",  "source",  "and",    "docs", "update",
                                      "BBS",       "mail", "tosser", "v2.1",  "Windows", "DOS"};
  TempDir dir;
  std::string descriptions;
  for (int i = 0; i < 58; ++i) {
    const std::string name = "up" + std::to_string(100 + i) + ".zip";
    WriteHostFile(dir / name, std::string(static_cast<std::size_t>(100 + i * 37), 'x'));
    std::string text;
    for (int w = 0; w < 3 + i % 6; ++w) text += std::string(Words[(i * 5 + w * 7) % 22]) + " ";
    descriptions += name + " " + text + "\r\n";
  }
  WriteHostFile(dir / "DESCRIPT.ION", descriptions);
  ProgramFrames frames;
  WorkingDirectory cwd(dir.Path());
  ResetDriveTable();
  ScriptedConsole console;
  SetConsole(&console);
  std::string dos;
  DosPathOf(dir / "zirk", dos);
  SetProgramPath(dos);
  const DosDateTime noon{2024, 5, 17, 12, 0, 0, 0};
  SetDosClock(&noon);
  console.PushChar(Char::Escape);  // no BBS installation: the picker says so
  {
    ListerApp app;
    // Frames of a start that failed would measure nothing.
    if (const std::optional<StartupFailure> failure = app.Start()) {
      std::fputs(failure->Report.c_str(), stderr);
      std::exit(2);
    }
    console.PushExtended(Scan::Home);
    for (int i = 0; i < 14; ++i) console.PushExtended(Scan::Down);
    console.PushExtended(Scan::Down);
    console.PushExtended(Scan::PgDn);
    console.PushExtended(Scan::F10);
    app.Run();
  }
  const std::vector<ScreenFrame>& shown = console.Frames();
  if (shown.size() >= 3) {
    std::memcpy(frames.LastRow.Cells, shown[shown.size() - 3].Bytes, sizeof frames.LastRow.Cells);
    std::memcpy(frames.Scrolled.Cells, shown[shown.size() - 2].Bytes, sizeof frames.Scrolled.Cells);
    std::memcpy(frames.PagedDown.Cells, shown[shown.size() - 1].Bytes, sizeof frames.PagedDown.Cells);
  }
  SetConsole(nullptr);
  SetDosClock(nullptr);
  ResetDriveTable();
  return frames;
}

std::string HighlightMove(AnsiWriter& writer, const Screen& before, const Screen& after) {
  std::string out;
  writer.Invalidate();
  writer.Render(before.Cells, 1, 1, false, out);
  out.clear();
  writer.Render(after.Cells, 1, 1, false, out);
  return out;
}

// False when the program's frames did not change where the list moved.
bool PrintProgramFigures() {
  const ProgramFrames frames = MakeProgramFrames();
  for (ColorDepth depth : {ColorDepth::Sixteen, ColorDepth::Eight}) {
    const char* name = depth == ColorDepth::Sixteen ? "16 colours" : "8 colours";
    AnsiWriter writer(depth);
    const int scroll = static_cast<int>(HighlightMove(writer, frames.LastRow, frames.Scrolled).size());
    const int page = static_cast<int>(HighlightMove(writer, frames.Scrolled, frames.PagedDown).size());
    AnsiWriter plain(depth, false);
    const int scrollPlain = static_cast<int>(HighlightMove(plain, frames.LastRow, frames.Scrolled).size());
    const int least = LeastWithShift(frames.LastRow, frames.Scrolled, depth);
    const int pageLeast = LeastWithShift(frames.Scrolled, frames.PagedDown, depth);
    std::printf(
        "the program's list scrolls one row (%s): ours %d bytes (%d without line operations), least %d, "
        "curses with line operations %d\n",
        name, scroll, scrollPlain, least, CursesScrollReference);
    std::printf("the program's list moves a page down (%s): ours %d bytes, least %d (ours / least %.2f)\n", name, page,
                pageLeast, static_cast<double>(page) / pageLeast);
    if (scroll == 0 || page == 0 || least == 0 || pageLeast == 0) {
      std::fprintf(stderr, "the program's list did not move: its frames are the same\n");
      return false;
    }
  }
  return true;
}

// On GNU screen (TERM=screen: no back-colour-erase, eight colours) beside
// the curses library painting the same frames: a full repaint and the
// program's one-row scroll.
// False when the curses library could not paint them.
bool PrintScreenFigures() {
  const ProgramFrames frames = MakeProgramFrames();
  // The library's first refresh clears the screen its own way; painted on
  // what it cleared, its repaint is the least it can send.
  const Screen blank;
  const std::vector<std::size_t> all =
      CursesBytes("screen", {blank.Cells, frames.LastRow.Cells, frames.Scrolled.Cells});
  if (all.size() != 3) {
    std::fprintf(stderr, "TERM=screen: the curses library did not start\n");
    return false;
  }
  AnsiWriter writer(ColorDepthFor("screen", ""), LineOperationsFor("screen"));
  writer.SetBackColorErase(false);
  std::string repaint, scroll;
  writer.Render(frames.LastRow.Cells, 1, 1, false, repaint);
  writer.Render(frames.Scrolled.Cells, 1, 1, false, scroll);
  const std::size_t curses[] = {all[1], all[2]};
  std::printf(
      "TERM=screen full repaint: ours %zu bytes (clear included), curses %zu bytes on its own cleared "
      "screen, %zu for its clear (ours / curses %.2f)\n",
      repaint.size(), curses[0], all[0], static_cast<double>(repaint.size()) / static_cast<double>(curses[0]));
  std::printf("TERM=screen one-row scroll: ours %zu bytes, curses %zu bytes (ours / curses %.2f)\n", scroll.size(),
              curses[1], static_cast<double>(scroll.size()) / static_cast<double>(curses[1]));
  return !repaint.empty() && !scroll.empty() && curses[0] > 0 && curses[1] > 0;
}

void PrintFigures() {
  for (ColorDepth depth : {ColorDepth::Sixteen, ColorDepth::Eight}) {
    const char* name = depth == ColorDepth::Sixteen ? "16 colours" : "8 colours";
    AnsiWriter writer(depth);
    const Screen before = MainScreen(13), after = MainScreen(14);
    const int ours = static_cast<int>(HighlightMove(writer, before, after).size());
    const int least = LeastBytes(before, after, depth);
    std::printf("highlight moves one row (%s): ours %d bytes, least %d bytes, curses reference %d bytes\n", name, ours,
                least, CursesReference);
    std::string first;
    writer.Invalidate();
    writer.Render(after.Cells, 1, 1, false, first);
    std::printf("full first paint (%s): %zu bytes\n", name, first.size());
  }
}

void BM_HighlightMove(benchmark::State& state) {
  AnsiWriter writer;
  const Screen a = MainScreen(13), b = MainScreen(14);
  std::string out;
  writer.Render(a.Cells, 1, 1, false, out);
  bool flip = false;
  for (auto _ : state) {
    out.clear();
    writer.Render(flip ? a.Cells : b.Cells, 1, 1, false, out);
    flip = !flip;
    benchmark::DoNotOptimize(out.data());
  }
  if (out.empty()) state.SkipWithError("the highlight move sent nothing");
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_HighlightMove);

void BM_UnchangedFrame(benchmark::State& state) {
  // What every idle poll costs: the frame is compared with the shadow.
  AnsiWriter writer;
  const Screen a = MainScreen(13);
  std::string out;
  writer.Render(a.Cells, 1, 1, false, out);
  for (auto _ : state) {
    out.clear();
    writer.Render(a.Cells, 1, 1, false, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (!out.empty()) state.SkipWithError("an unchanged frame sent bytes: the shadow was not compared");
}
BENCHMARK(BM_UnchangedFrame);

void BM_FullPaint(benchmark::State& state) {
  AnsiWriter writer;
  const Screen a = MainScreen(13);
  std::string out;
  for (auto _ : state) {
    out.clear();
    writer.Invalidate();
    writer.Render(a.Cells, 1, 1, false, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out.empty()) state.SkipWithError("the full paint sent nothing");
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullPaint);

}  // namespace

int main(int argc, char** argv) {
  PrintFigures();
  if (!PrintProgramFigures() || !PrintScreenFigures()) return 1;
  benchmark::Initialize(&argc, argv);
  const int status = RunBenchmarksOrFail();
  benchmark::Shutdown();
  return status;
}
