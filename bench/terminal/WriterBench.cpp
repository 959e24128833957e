// Bytes and time the ANSI writer needs when the highlight in the list panel
// moves by one row, against the least a VT terminal needs for the change.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/console/AnsiWriter.h"
#include "platform/console/Cp437.h"

namespace {

constexpr std::uint8_t ListColor = 0x1E, BarColor = 0x30, HeaderColor = 0x1F, FrameColor = 0x17;
// What a curses library sends for the same two-row change on xterm-256color.
constexpr int CursesReference = 161;

struct Screen {
  std::uint8_t Cells[80 * 25 * 2] = {};
  void Put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    Cells[((y - 1) * 80 + (x - 1)) * 2] = ch;
    Cells[((y - 1) * 80 + (x - 1)) * 2 + 1] = attr;
  }
  void Row(int y, const std::string& text, std::uint8_t attr) {
    for (int x = 1; x <= 80; ++x)
      Put(x, y, x <= static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(x - 1)]) : ' ', attr);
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

std::string HighlightMove(AnsiWriter& writer, const Screen& before, const Screen& after) {
  std::string out;
  writer.Invalidate();
  writer.Render(before.Cells, 1, 1, false, out);
  out.clear();
  writer.Render(after.Cells, 1, 1, false, out);
  return out;
}

void PrintFigures() {
  for (ColorDepth depth : {ColorDepth::Sixteen, ColorDepth::Eight}) {
    const char* name = depth == ColorDepth::Sixteen ? "16 colours" : "8 colours";
    AnsiWriter writer(depth);
    const Screen before = MainScreen(13), after = MainScreen(14);
    const int ours = static_cast<int>(HighlightMove(writer, before, after).size());
    const int least = LeastBytes(before, after, depth);
    std::printf("highlight moves one row (%s): ours %d bytes, least %d bytes, curses reference %d bytes\n", name,
                ours, least, CursesReference);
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
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullPaint);

}  // namespace

int main(int argc, char** argv) {
  PrintFigures();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
