// The built-in viewer on a large file: the real program on a terminal of its
// own shows a text file (F3 on it, 100 MB by default, made in the temporary
// directory). Figures: the time from the key until the screen settles (the
// last byte the drawing sends), the bytes sent for it, and how soon Escape
// pressed during the drawing is answered (the last byte after it). The anchor
// is a pager asked for the end of the same file (less +G) on the same kind of
// terminal, from its start until it settles.
// Usage: bench_viewer [megabytes [zirk [pager]]]   (default: 100, this build, /usr/bin/less)
//        bench_viewer --make megabytes DIR          (writes DIR/big.asc)
//        bench_viewer --run zirk|pager PROGRAM DIR  (one pass on DIR/big.asc, for a timer run from outside:
//                                                    start, F3 or +G, settle, quit)
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "support/PtyProcess.h"

namespace {

// The viewer keeps at most this many rows of a picture; the oldest go.
constexpr long CanvasRows = 32768;

// Lines of different lengths and words, as a text file has them, each
// ending in "line N".
std::string TextOfSize(std::size_t size) {
  static const char* const Words[] = {"the",   "sysop", "uploaded", "a",    "new",   "door", "game", "for",
                                      "every", "node",  "of",       "this", "board", "and",  "its",  "users"};
  std::string text;
  text.reserve(size + 200);
  for (int n = 0; text.size() < size; ++n) {
    for (int w = 0; w < 4 + n % 9; ++w) {
      text += Words[(n * 5 + w * 3) % 16];
      text += ' ';
    }
    text += "line " + std::to_string(n) + "\r\n";
  }
  text.resize(size);
  return text;
}

// The number of the last whole line of TextOfSize(size).
long LastWholeLine(const std::string& text) {
  const std::size_t end = text.rfind("\r\n");
  const std::size_t at = end == std::string::npos ? std::string::npos : text.rfind("line ", end);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + 5, nullptr, 10);
}

// The largest line number the output shows ("line N"), -1 for none: what a
// run showed of the file.
long LargestLineShown(const std::string& output) {
  long largest = -1;
  for (std::size_t at = output.find("line "); at != std::string::npos; at = output.find("line ", at + 1)) {
    if (at + 5 < output.size() && output[at + 5] >= '0' && output[at + 5] <= '9')
      largest = std::max(largest, std::strtol(output.c_str() + at + 5, nullptr, 10));
  }
  return largest;
}

struct ViewerFigures {
  double SettleSeconds = 0;
  std::size_t Sent = 0;
  double EscapeSeconds = -1;  // -1: the drawing ended before Escape was pressed
  long Shown = -1;            // the largest line number the viewer showed
};

// Starts zirk in dir on a terminal; its listing ends on the file.
bool StartOnListing(PtyProcess& zirk, const std::string& binary, const std::string& dir) {
  if (!zirk.Start(binary, dir, "\x1b[?62;22c")) return false;
  // Without a BBS installation the picker says so; Escape closes it. The
  // file is the last entry, where the listing starts.
  zirk.DrainUntilQuiet(500, 10000);
  zirk.Type("\x1b");
  zirk.DrainUntilQuiet(500, 10000);
  return true;
}

// Quits; false unless zirk ended with status 0.
bool Quit(PtyProcess& zirk) {
  zirk.Type("q");
  zirk.DrainUntilQuiet(300, 5000);
  zirk.Type("\x1b[21~");
  const ProcessFigures f = zirk.Finish();
  return WIFEXITED(f.Status) && WEXITSTATUS(f.Status) == 0;
}

// The figures of F3 on the file, then of Escape pressed during the drawing;
// false, with why, unless each run did what it measures.
bool MeasureViewer(const std::string& binary, const std::string& dir, double escapeAfter, ViewerFigures& f,
                   std::string& why) {
  {
    PtyProcess zirk;
    if (!StartOnListing(zirk, binary, dir)) return (why = "cannot start " + binary), false;
    const std::size_t before = zirk.OutputBytes();
    const double start = MonotonicSeconds();
    zirk.Type("\x1bOR");  // F3
    f.SettleSeconds = zirk.DrainUntilQuiet(1500, 300000) - start;
    f.Sent = zirk.OutputBytes() - before;
    f.Shown = LargestLineShown(zirk.Tail().substr(zirk.Tail().size() - std::min(f.Sent, zirk.Tail().size())));
    if (!Quit(zirk)) return (why = "zirk did not quit after the viewer"), false;
  }
  if (f.SettleSeconds <= escapeAfter) return true;
  PtyProcess zirk;
  if (!StartOnListing(zirk, binary, dir)) return (why = "cannot start " + binary), false;
  zirk.Type("\x1bOR");
  zirk.DrainUntilQuiet(static_cast<int>(escapeAfter * 1000), static_cast<int>(escapeAfter * 1000));
  const std::size_t before = zirk.OutputBytes();
  const double pressed = MonotonicSeconds();
  zirk.Type("\x1b");
  f.EscapeSeconds = zirk.DrainUntilQuiet(500, 300000) - pressed;
  // Escape stops the drawing where it is, and that screen is shown.
  const std::size_t after = std::min(zirk.OutputBytes() - before, zirk.Tail().size());
  if (LargestLineShown(zirk.Tail().substr(zirk.Tail().size() - after)) < 0)
    return (why = "Escape during the drawing showed no screen of the file"), false;
  if (!Quit(zirk)) return (why = "zirk did not quit after Escape"), false;
  return true;
}

}  // namespace

// One whole pass for a timing from outside; the settle wait is short, so the
// process ends soon after the screen does.
// The exit status tells whether the file was shown.
int RunOnce(const std::string& kind, const std::string& program, const std::string& dir) {
  PtyProcess p;
  if (kind == "zirk") {
    if (!StartOnListing(p, program, dir)) return 1;
    p.Type("\x1bOR");
    p.DrainUntilQuiet(300, 300000);
    const bool shown = LargestLineShown(p.Tail()) >= 0;
    return Quit(p) && shown ? 0 : 1;
  }
  if (!p.Start(std::vector<std::string>{program, "+G", "big.asc"}, dir, "")) return 1;
  p.DrainUntilQuiet(300, 300000);
  const bool shown = LargestLineShown(p.Tail()) >= 0;
  p.Type("q");
  p.Finish();
  return shown ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make") {
    WriteHostFile(std::string(argv[3]) + "/big.asc", TextOfSize(std::strtoul(argv[2], nullptr, 10) << 20));
    return 0;
  }
  if (argc == 5 && std::string(argv[1]) == "--run") return RunOnce(argv[2], argv[3], argv[4]);
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::string binary = argc > 2 ? argv[2] : ZIRK_BINARY;
  const std::string pager = argc > 3 ? argv[3] : "/usr/bin/less";
  const std::size_t size = megabytes << 20;
  TempDir dir;
  const std::string text = TextOfSize(size);
  WriteHostFile(dir / "big.asc", text);
  const long lastLine = LastWholeLine(text);

  ViewerFigures viewer;
  std::string why;
  if (!MeasureViewer(binary, dir.Path(), 0.2, viewer, why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  // The drawing reached the end of the file: the screen it settled on is
  // among the last rows the viewer keeps.
  if (lastLine < 0 || viewer.Shown < std::max(0L, lastLine - CanvasRows)) {
    std::fprintf(stderr, "the viewer showed up to line %ld of %ld: the file was not drawn to its end\n", viewer.Shown,
                 lastLine);
    return 1;
  }
  PtyProcess less;
  const double lessStart = MonotonicSeconds();
  if (!less.Start(std::vector<std::string>{pager, "+G", "big.asc"}, dir.Path(), "")) {
    std::fprintf(stderr, "cannot start %s\n", pager.c_str());
    return 1;
  }
  const double lessSeconds = less.DrainUntilQuiet(1500, 300000) - lessStart;
  const std::size_t lessSent = less.OutputBytes();
  const long lessShown = LargestLineShown(less.Tail());
  less.Type("q");
  less.Finish();
  if (lessShown < lastLine) {
    std::fprintf(stderr, "%s +G showed up to line %ld of %ld: it did not reach the end\n", pager.c_str(), lessShown,
                 lastLine);
    return 1;
  }

  std::printf("text file of %zu MB, 80x25 terminal\n", megabytes);
  std::printf("  %-28s settles in %7.3f s, %9zu bytes sent", "zirk F3 (built-in viewer)", viewer.SettleSeconds,
              viewer.Sent);
  if (viewer.EscapeSeconds >= 0) std::printf(", Escape at 0.2 s answered in %.3f s", viewer.EscapeSeconds);
  std::printf("\n  %-28s settles in %7.3f s, %9zu bytes sent\n", (pager + " +G").c_str(), lessSeconds, lessSent);
  return 0;
}
