// The whole process, from starting zirk to its listing drawn on its terminal
// (then F10, typed ahead, ends it), on an area of 16000 records and 16000
// files, beside floor_scan: the least any listing of that area must do (read
// the database whole, read the directory, one stat and one attribute read per
// entry). Each pair runs in turn, so a drift of the machine's speed meets
// both; the figures are medians, and the fastest run of each beside them.
// A run of zirk that drew no listing (or did not end well) makes the
// benchmark fail. Also the peak memory of zirk listing 16380
// entries, and zirk beside floor_scan on an area of 40000 files and no
// records, of which a list holds 16380: the rest need not be read.
//
//   bench_startup [--other ZIRK] [RUNS]   a fresh area in a temporary directory
//   bench_startup --make DIR              the area in DIR; prints both commands
//   bench_startup --run DIR [ZIRK]        zirk once on a terminal in DIR's area
//   bench_startup --run-many DIR [ZIRK]   the same in the area of 40000 files
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/BbsInstallation.h"
#include "fixtures/TempDir.h"
#include "support/PtyProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int Records = 16000;
constexpr const char* BigArea = "C:\\FILES\\BIG\\";
constexpr const char* FullArea = "C:\\FILES\\FULL\\";
constexpr const char* ManyArea = "C:\\FILES\\MANY\\";
constexpr int ManyFiles = 40000;

std::string Digits(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(static_cast<std::size_t>(width) - s.size(), '0') + s;
}

// The big area: every file in the database and on disk, names F0000000.ZIP
// on disk and lower case in the records, each with a description of its
// own. The full area: as many records, 200 of them repeating the name before
// them, and 378 files the database lacks, so that with "." and ".." the
// listing holds exactly the 16380 entries a list can.
// DESCRIPT.ION describes every file, and descriptions are never derived from
// the records (AUTOSNAP off): the listing then has nothing to write back, and
// F10 ends the program at once.
void MakeAreas(BbsInstallation& bbs) {
  bbs.Ini("AUTOSNAP=No");
  TestConference& main = bbs.Conference("Main", 1);
  TestArea& big = main.Area("Big", BigArea, "BIG.DAT");
  for (int i = 0; i < Records; ++i) {
    const std::string digits = Digits(i, 7);
    big.Online({.Name = "f" + digits + ".zip",
                .Size = 1000 + i,
                .Desc = {"Upload number " + std::to_string(i)},
                .HostName = "F" + digits + ".ZIP",
                .Contents = "x"});
    big.Describe("f" + digits + ".zip", "Upload number " + std::to_string(i) + " of the big area");
  }
  TestArea& full = main.Area("Full", FullArea, "FULL.DAT");
  int name = 0;
  for (int i = 0; i < Records; ++i) {
    const bool repeat = i % 80 == 79;
    if (!repeat) ++name;
    TestFile f{.Name = "g" + Digits(name, 7) + ".zip", .Size = i, .Contents = "y"};
    if (repeat) full.RecordOnly(f);
    else full.Online(f);
  }
  for (int i = 0; i < 378; ++i) full.DiskOnly({.Name = "d" + Digits(i, 7) + ".zip", .Contents = "z"});
  TestArea& many = main.Area("Many", ManyArea, "MANY.DAT");
  for (int i = 0; i < ManyFiles; ++i) many.DiskOnly({.Name = "m" + Digits(i, 7) + ".zip", .Contents = "m"});
  bbs.Write();
}

// A copy of the binary with the installation's zirk.ini beside it: the
// program finds its settings in its own directory.
std::string Install(const BbsInstallation& bbs, const std::string& binary, const std::string& folder) {
  const fs::path dir = fs::path(bbs.Root()) / folder;
  fs::create_directories(dir);
  if (fs::path(bbs.IniHostPath()).lexically_normal() != (dir / "zirk.ini").lexically_normal())
    fs::copy_file(bbs.IniHostPath(), dir / "zirk.ini", fs::copy_options::overwrite_existing);
  fs::copy_file(binary, dir / "zirk", fs::copy_options::overwrite_existing);
  fs::permissions(dir / "zirk", fs::perms::owner_all);
  return (dir / "zirk").string();
}

// The last name of each area: the listing starts on its last entry, so a
// first screen drawn shows it. A run that does not is no figure at all.
std::string LastShown(const std::string& areaDir) {
  if (areaDir.find("/BIG") != std::string::npos) return "f" + Digits(Records - 1, 7) + ".zip";
  if (areaDir.find("/FULL") != std::string::npos) return "d" + Digits(377, 7) + ".zip";
  // The list's 16380 entries: "." and "..", then the files up to this one.
  return "m" + Digits(16377, 7) + ".zip";
}

int undrawnRuns = 0;

ProcessFigures RunZirk(const std::string& installed, const std::string& areaDir) {
  PtyProcess zirk;
  if (!zirk.Start(installed, areaDir, AnswerAndQuit)) {
    ++undrawnRuns;
    std::fprintf(stderr, "%s did not start\n", installed.c_str());
    return {};
  }
  const ProcessFigures f = zirk.Finish();
  const bool drawn = zirk.Tail().find(LastShown(areaDir)) != std::string::npos;
  if (!drawn || !WIFEXITED(f.Status) || WEXITSTATUS(f.Status) != 0) {
    ++undrawnRuns;
    std::fprintf(stderr, "%s in %s: %s, exit status %d\n", installed.c_str(), areaDir.c_str(),
                 drawn ? "listing drawn" : "no listing drawn", WIFEXITED(f.Status) ? WEXITSTATUS(f.Status) : -1);
  }
  return f;
}

double Fastest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

struct Series {
  explicit Series(std::string name) : Name(std::move(name)) {}
  std::string Name;
  std::vector<double> Wall, Cpu, Ratio;
  long Peak = 0;
  int Failed = 0;  // runs that did not end with status 0: they measured nothing
  void Add(const ProcessFigures& f) {
    if (!WIFEXITED(f.Status) || WEXITSTATUS(f.Status) != 0) ++Failed;
    Wall.push_back(f.WallSeconds);
    Cpu.push_back(f.UserSeconds + f.SysSeconds);
    Peak = std::max(Peak, f.PeakKilobytes);
  }
  void Print() const {
    std::printf("%-22s wall %.3f s median (%.3f .. %.3f), cpu %.3f s, peak %ld kB\n", Name.c_str(), Median(Wall),
                *std::min_element(Wall.begin(), Wall.end()), *std::max_element(Wall.begin(), Wall.end()), Median(Cpu),
                Peak);
  }
};

// The areas are made by a child process: the memory the installation takes
// would otherwise be part of every run's peak (a forked child's peak counts
// what it shared with its parent before it started its program).
bool MakeAreasApart(const std::string& root) {
  const pid_t pid = fork();
  if (pid == 0) {
    BbsInstallation bbs(root);
    MakeAreas(bbs);
    _exit(0);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Pairs {
  std::string Ours, Theirs;  // installed binaries; Theirs empty: none
  std::string AreaDir;
  std::vector<std::string> Floor;
  int Runs;
};

// After a warm-up of each (the caches then hold the area for every run),
// zirk and floor_scan in turn, and the other zirk after them when given;
// each zirk's ratio to floor_scan taken pair by pair.
void RunPairs(const Pairs& p, Series& zirk, Series& old, Series& scan) {
  RunZirk(p.Ours, p.AreaDir);
  RunPlain(p.Floor);
  if (!p.Theirs.empty()) RunZirk(p.Theirs, p.AreaDir);
  for (int i = 0; i < p.Runs; ++i) {
    const ProcessFigures a = RunZirk(p.Ours, p.AreaDir);
    const ProcessFigures b = RunPlain(p.Floor);
    zirk.Add(a);
    scan.Add(b);
    zirk.Ratio.push_back(a.WallSeconds / b.WallSeconds);
    if (!p.Theirs.empty()) {
      const ProcessFigures c = RunZirk(p.Theirs, p.AreaDir);
      old.Add(c);
      old.Ratio.push_back(c.WallSeconds / b.WallSeconds);
    }
  }
}

int Compare(const std::string& other, int runs) {
  TempDir root;
  std::fprintf(stderr, "making an area of %d records and %d files ...\n", Records, Records);
  if (!MakeAreasApart(root.Path())) return 1;
  BbsInstallation bbs(root.Path());
  const std::string areaDir = bbs.HostPath(BigArea), db = bbs.HostPath("C:\\BBS\\AREAS\\BIG.DAT");
  const std::string ours = Install(bbs, ZIRK_BINARY, "ZIRK");
  const std::string theirs = other.empty() ? "" : Install(bbs, other, "ZIRK2");
  const std::vector<std::string> floor = {ZIRK_FLOOR_SCAN, db, areaDir};

  Series zirk{"zirk (this build)"}, old{"zirk (" + other + ")"}, scan{"floor_scan"};
  RunPairs({ours, theirs, areaDir, floor, runs}, zirk, old, scan);
  std::printf("whole process on %d records and %d files, %d runs each in turn:\n", Records, Records, runs);
  zirk.Print();
  if (!theirs.empty()) old.Print();
  scan.Print();
  std::printf("ratio zirk / floor_scan, pair by pair: median %.2f (%.2f .. %.2f)\n", Median(zirk.Ratio),
              *std::min_element(zirk.Ratio.begin(), zirk.Ratio.end()),
              *std::max_element(zirk.Ratio.begin(), zirk.Ratio.end()));
  if (!theirs.empty())
    std::printf("ratio other zirk / floor_scan: median %.2f; this build / other: %.2f\n", Median(old.Ratio),
                Median(zirk.Wall) / Median(old.Wall));
  std::printf("fastest run each: zirk / floor_scan %.2f", Fastest(zirk.Wall) / Fastest(scan.Wall));
  if (!theirs.empty()) std::printf(", other zirk / floor_scan %.2f", Fastest(old.Wall) / Fastest(scan.Wall));
  std::printf("\n");

  Series full{"zirk, 16380 entries"};
  for (int i = 0; i < 3; ++i) full.Add(RunZirk(ours, bbs.HostPath(FullArea)));
  std::printf("peak memory listing 16380 entries: %ld kB (whole process; floor_scan: %ld kB)\n", full.Peak, scan.Peak);

  // 40000 files, no records: floor_scan reads every entry, a listing needs
  // only the first 16380.
  const std::string manyDir = bbs.HostPath(ManyArea);
  const std::vector<std::string> manyFloor = {ZIRK_FLOOR_SCAN, bbs.HostPath("C:\\BBS\\AREAS\\MANY.DAT"), manyDir};
  Series many{"zirk, 40000 files"}, manyScan{"floor_scan, 40000"}, manyOld{"other zirk, 40000"};
  RunPairs({ours, theirs, manyDir, manyFloor, runs}, many, manyOld, manyScan);
  many.Print();
  if (!theirs.empty()) manyOld.Print();
  manyScan.Print();
  std::printf("ratio zirk / floor_scan on 40000 files: median %.2f", Median(many.Ratio));
  if (!theirs.empty()) std::printf("; other zirk / floor_scan: %.2f", Median(manyOld.Ratio));
  std::printf("\n");
  int failed = 0;
  for (const Series* series : {&zirk, &old, &scan, &full, &many, &manyScan, &manyOld}) {
    if (series->Failed) std::fprintf(stderr, "%s: %d run(s) failed\n", series->Name.c_str(), series->Failed);
    failed += series->Failed;
  }
  if (undrawnRuns > 0)
    std::fprintf(stderr, "%d runs of zirk drew no listing: the figures above are void\n", undrawnRuns);
  return failed || undrawnRuns > 0 ? 1 : 0;
}

int Make(const std::string& dir) {
  BbsInstallation bbs(dir);
  MakeAreas(bbs);
  Install(bbs, ZIRK_BINARY, "ZIRK");
  std::printf("%s %s %s\n", ZIRK_FLOOR_SCAN, bbs.HostPath("C:\\BBS\\AREAS\\BIG.DAT").c_str(),
              bbs.HostPath(BigArea).c_str());
  std::printf("%s --run %s\n", fs::read_symlink("/proc/self/exe").string().c_str(), dir.c_str());
  return 0;
}

// The binary is installed anew when it is newer than the copy in DIR.
int RunOnce(const std::string& dir, const std::string& binary, const char* area) {
  BbsInstallation bbs(dir);
  const std::string source = binary.empty() ? std::string(ZIRK_BINARY) : fs::absolute(binary).string();
  const std::string folder = binary.empty() ? "ZIRK" : "ZIRK2";
  std::string installed = (fs::path(dir) / folder / "zirk").string();
  if (!fs::exists(installed) || fs::last_write_time(installed) < fs::last_write_time(source))
    installed = Install(bbs, source, folder);
  RunZirk(installed, bbs.HostPath(area));
  return undrawnRuns > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--make") return Make(args[1]);
  if (args.size() >= 2 && args[0] == "--run") return RunOnce(args[1], args.size() > 2 ? args[2] : "", BigArea);
  if (args.size() >= 2 && args[0] == "--run-many") return RunOnce(args[1], args.size() > 2 ? args[2] : "", ManyArea);
  std::string other;
  if (args.size() >= 2 && args[0] == "--other") {
    other = fs::absolute(args[1]).string();
    args.erase(args.begin(), args.begin() + 2);
  }
  const int runs = args.empty() ? 9 : std::atoi(args[0].c_str());
  return Compare(other, runs > 0 ? runs : 9);
}
