// A run over 1000 tagged files of an area of 16000 records and 16000 files,
// as whole processes for a timer run from outside (each pair in turn):
//
//   bench_move --make DIR               the installation in DIR (a temporary
//                                       directory); the tmpfs area under
//                                       /dev/shm, linked from DIR: remove
//                                       both when done
//   bench_move --run DIR WHAT [ZIRK]    the area put back as made, then zirk
//                                       on a terminal: the first 1000 files
//                                       tagged and moved (WHAT "same": to an
//                                       area on the same file system, "tmpfs":
//                                       to one on a tmpfs) or deleted ("delete",
//                                       file and record), or only tagged
//                                       ("tag"), then quit
//   bench_move --anchor DIR WHAT        the area put back, then the same files
//                                       through "mv" or "cp" (and "rm" on the
//                                       originals) or "rm", or "load": zirk
//                                       lists the area and quits, or "restore":
//                                       nothing more
//   bench_move --f8 DIR PAIRS [ZIRK]    timed from within, PAIRS pairs in
//                                       turn: zirk deleting the tagged files
//                                       (file and record), from the moment
//                                       they are tagged to its end, beside
//                                       "rm" of the same files and one write
//                                       of the area's new database (a
//                                       temporary file written and flushed,
//                                       renamed over the old one, the
//                                       directory flushed)
//
// A binary is installed anew when it is newer than its copy in DIR.
// Every mode puts the area back first, so a run's figure holds that too:
// "restore" is its share, to take off both sides. Each run prints what it
// found done after it (files in the target, records left in the area) and
// fails (exit status 3) when that is not what it was to do.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/BbsInstallation.h"
#include "support/PtyProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int Records = 16000;
constexpr int Tagged = 1000;
constexpr const char* BigArea = "C:\\FILES\\BIG\\";
constexpr const char* SameArea = "C:\\FILES\\SAME\\";
constexpr const char* TmpfsArea = "C:\\FILES\\TMPFS\\";

std::string Digits(int n) {
  std::string s = std::to_string(n);
  return std::string(7 - s.size(), '0') + s;
}
std::string HostName(int i) { return "F" + Digits(i) + ".ZIP"; }

// What is put back before every run: the area's files as made (the tagged
// ones linked from the stash), and the databases and DESCRIPT.ION files.
struct Layout {
  explicit Layout(const std::string& dir) : Root(dir), Bbs(dir) {}
  fs::path Root;
  BbsInstallation Bbs;
  fs::path Big() const { return Dir(BigArea); }
  fs::path Same() const { return Dir(SameArea); }
  fs::path Tmpfs() const { return Dir(TmpfsArea); }
  // An area's host directory, without the final slash.
  fs::path Dir(const char* area) const { return fs::path(Bbs.HostPath(area)).parent_path(); }
  fs::path Stash() const { return Root / "STASH"; }
  std::vector<fs::path> Saved() const {
    return {Bbs.HostPath("C:\\BBS\\AREAS\\BIG.DAT"), Bbs.HostPath("C:\\BBS\\AREAS\\SAME.DAT"),
            Bbs.HostPath("C:\\BBS\\AREAS\\TMPFS.DAT"), Big() / "DESCRIPT.ION"};
  }
};

void MakeAreas(Layout& layout) {
  BbsInstallation& bbs = layout.Bbs;
  bbs.Ini("AUTOSNAP=No");
  bbs.Ini("[DELETE]");
  bbs.Ini("DELETEFILE=Yes");
  bbs.Ini("CLEANUP=Yes");
  TestConference& main = bbs.Conference("Main", 1);
  TestArea& big = main.Area("Big", BigArea, "BIG.DAT");
  for (int i = 0; i < Records; ++i) {
    const std::string name = "f" + Digits(i) + ".zip";
    // The tagged files carry some bytes, so that a copy costs what it does.
    big.Online({.Name = name,
                .Size = i < Tagged ? 16384 : 1000 + i,
                .Desc = {"Upload number " + std::to_string(i)},
                .HostName = HostName(i),
                .Contents = i < Tagged ? "" : "x"});
    big.Describe(name, "Upload number " + std::to_string(i) + " of the big area");
  }
  main.Area("Same", SameArea, "SAME.DAT").Online({.Name = "old.zip", .Size = 5, .Contents = "old"});
  main.Area("Tmpfs", TmpfsArea, "TMPFS.DAT").Online({.Name = "old.zip", .Size = 5, .Contents = "old"});
  bbs.Write();
  // The tmpfs area is a directory on /dev/shm, linked into the tree.
  const fs::path ram = fs::path("/dev/shm") / ("zirk-bench-move-" + std::to_string(getpid()));
  fs::create_directories(ram);
  for (const auto& item : fs::directory_iterator(layout.Tmpfs())) fs::copy(item.path(), ram / item.path().filename());
  fs::remove_all(layout.Tmpfs());
  fs::create_directory_symlink(ram, layout.Tmpfs());
  fs::create_directories(layout.Stash() / "SAVED");
  for (int i = 0; i < Tagged; ++i) fs::create_hard_link(layout.Big() / HostName(i), layout.Stash() / HostName(i));
  for (const fs::path& file : layout.Saved()) fs::copy_file(file, layout.Stash() / "SAVED" / file.filename());
}

void Restore(const Layout& layout) {
  for (int i = 0; i < Tagged; ++i) {
    std::error_code ignored;
    fs::remove(layout.Same() / HostName(i), ignored);
    fs::remove(layout.Tmpfs() / HostName(i), ignored);
    if (!fs::exists(layout.Big() / HostName(i)))
      fs::create_hard_link(layout.Stash() / HostName(i), layout.Big() / HostName(i));
  }
  for (const fs::path& file : layout.Saved())
    fs::copy_file(layout.Stash() / "SAVED" / file.filename(), file, fs::copy_options::overwrite_existing);
}

// Tags the first files from the top (Home, then Space on each, a few keys
// at a time as a sysop types them), runs the command ("tag": none, F10 at
// once), closes the summary and quits.
bool Drive(PtyProcess& zirk, const std::string& what) {
  if (zirk.DrainUntilQuiet(50, 5000) <= 0) return false;
  zirk.Type("\x1b[H");
  zirk.Type(std::string(Tagged, ' '));
  zirk.DrainUntilQuiet(10, 10000);
  if (what == "delete") zirk.Type("\x1b[19~");
  else if (what != "tag") {
    zirk.Type("\x1b[17~");
    zirk.DrainUntilQuiet(10, 1000);
    zirk.Type(std::string("\x1b[C") + (what == "same" ? "\x1b[B" : "\x1b[B\x1b[B") + "\r");
  }
  if (what != "tag") zirk.Type("x");
  zirk.Type("\x1b[21~");
  return true;
}

std::string Installed(const Layout& layout, const std::string& binary) {
  const fs::path dir = layout.Root / ("ZIRK-" + std::to_string(std::hash<std::string>{}(binary) % 100000));
  if (!fs::exists(dir / "zirk") || fs::last_write_time(dir / "zirk") < fs::last_write_time(binary)) {
    fs::create_directories(dir);
    fs::copy_file(layout.Bbs.IniHostPath(), dir / "zirk.ini", fs::copy_options::overwrite_existing);
    fs::copy_file(binary, dir / "zirk", fs::copy_options::overwrite_existing);
  }
  return (dir / "zirk").string();
}

int Count(const fs::path& dir) {
  int n = 0;
  for (int i = 0; i < Tagged; ++i) n += fs::exists(dir / HostName(i));
  return n;
}

// The whole records of a database.
int RecordsOf(const fs::path& database) { return static_cast<int>(fs::file_size(database) / AreaFileRecordSize); }

void Report(const Layout& layout, const std::string& what) {
  std::printf("%s: %d left in the area, %d in the same-fs target, %d in the tmpfs target, area database %ju bytes\n",
              what.c_str(), Count(layout.Big()), Count(layout.Same()), Count(layout.Tmpfs()),
              static_cast<std::uintmax_t>(fs::file_size(layout.Saved()[0])));
}

// Whether the run did what it was to (what: a --run or --anchor mode): a
// benchmark of a run that did nothing measures nothing.
bool Done(const Layout& layout, const std::string& what) {
  const auto& saved = layout.Saved();
  const bool gone = Count(layout.Big()) == 0;
  const bool kept = Count(layout.Big()) == Tagged;
  const bool recordsGone = RecordsOf(saved[0]) == Records - Tagged;
  const bool recordsKept = RecordsOf(saved[0]) == Records;
  if (what == "same") return gone && Count(layout.Same()) == Tagged && recordsGone && RecordsOf(saved[1]) == 1 + Tagged;
  if (what == "tmpfs")
    return gone && Count(layout.Tmpfs()) == Tagged && recordsGone && RecordsOf(saved[2]) == 1 + Tagged;
  if (what == "delete") return gone && recordsGone;
  if (what == "mv") return gone && Count(layout.Same()) == Tagged;
  if (what == "cp") return gone && Count(layout.Tmpfs()) == Tagged;
  if (what == "rm") return gone;
  return kept && recordsKept;  // tag, load, restore: nothing changes
}

// Report, and the exit status: 3 when the run did not do its work.
int Checked(const Layout& layout, const std::string& what, int status) {
  Report(layout, what);
  if (Done(layout, what)) return status;
  std::fprintf(stderr, "bench_move: %s did not do its work\n", what.c_str());
  return 3;
}

// zirk on a terminal in the area, typed to (what: see Drive) or only
// answering the terminal query and quitting.
int RunZirk(const Layout& layout, const std::string& binary, const std::string& what) {
  PtyProcess zirk;
  const bool typed = what != "load";
  if (!zirk.Start(Installed(layout, binary), layout.Big().string(), typed ? "\x1b[?62;22c" : AnswerAndQuit)) return 1;
  if (typed && !Drive(zirk, what)) return 1;
  const ProcessFigures f = zirk.Finish();
  return WIFEXITED(f.Status) ? WEXITSTATUS(f.Status) : 1;
}

std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  for (int i = 0; i < Tagged; ++i) names.push_back((dir / HostName(i)).string());
  return names;
}

int Anchor(const Layout& layout, const std::string& what) {
  std::vector<std::string> argv;
  if (what == "load") return RunZirk(layout, ZIRK_BINARY, what);
  if (what == "restore") return 0;
  argv = {what == "mv" ? "/bin/mv" : what == "cp" ? "/bin/cp" : "/bin/rm"};
  for (const std::string& file : Files(layout.Big())) argv.push_back(file);
  if (what == "mv") argv.push_back(layout.Same().string());
  if (what == "cp") argv.push_back(layout.Tmpfs().string() + "/");
  int status = RunPlain(argv).Status;
  if (what == "cp") {
    argv = {"/bin/rm"};
    for (const std::string& file : Files(layout.Big())) argv.push_back(file);
    status |= RunPlain(argv).Status;
  }
  return status;
}

// One tagged F8 timed from within: zirk started, the files tagged and the
// screen settled, then the clock runs from F8 to zirk's end (the summary
// closed and the write back at the quit included). Seconds, or -1.
double TimeZirkDelete(const Layout& layout, const std::string& binary) {
  PtyProcess zirk;
  if (!zirk.Start(Installed(layout, binary), layout.Big().string(), "\x1b[?62;22c")) return -1;
  if (zirk.DrainUntilQuiet(50, 5000) <= 0) return -1;
  zirk.Type("\x1b[H");
  zirk.Type(std::string(Tagged, ' '));
  zirk.DrainUntilQuiet(100, 20000);
  const double start = MonotonicSeconds();
  zirk.Type("\x1b[19~x\x1b[21~");
  const ProcessFigures f = zirk.Finish();
  const double seconds = MonotonicSeconds() - start;
  return WIFEXITED(f.Status) && WEXITSTATUS(f.Status) == 0 ? seconds : -1;
}

// What zirk's side does, by the shortest way: "rm" of the same files, then
// the database without their records written once as the safe rewrite
// writes it. The new bytes are made before the clock runs. Seconds, or -1.
double TimeRemoveAndWrite(const Layout& layout) {
  const fs::path database = layout.Saved()[0];
  std::ifstream in(database, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes.erase(0, std::size_t{Tagged} * AreaFileRecordSize);
  std::vector<std::string> argv = {"/bin/rm"};
  for (const std::string& file : Files(layout.Big())) argv.push_back(file);
  const fs::path temp = database.parent_path() / ("." + database.filename().string() + ".bench.tmp");
  const double start = MonotonicSeconds();
  if (RunPlain(argv).Status != 0) return -1;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), database.c_str()) == 0;
  const int dir = open(database.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dir >= 0 && fsync(dir) == 0;
  if (dir >= 0) close(dir);
  const double seconds = MonotonicSeconds() - start;
  return ok ? seconds : -1;
}

// PAIRS pairs in turn, each side after the area is put back; the medians
// and the median of the pairs' ratios. 3 when a side did not do its work.
int CompareDelete(const Layout& layout, const std::string& binary, int pairs) {
  std::vector<double> zirk, anchor, ratios;
  for (int pair = 0; pair < pairs; ++pair) {
    Restore(layout);
    const double a = TimeZirkDelete(layout, binary);
    if (a < 0 || !Done(layout, "delete")) return Checked(layout, "delete", 1);
    Restore(layout);
    const double b = TimeRemoveAndWrite(layout);
    if (b < 0 || !Done(layout, "delete")) return Checked(layout, "rm and one write", 1);
    std::printf("pair %d: F8 %.3f s, rm + one write %.3f s, %.2fx\n", pair + 1, a, b, a / b);
    zirk.push_back(a);
    anchor.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf("F8 of %d tagged of %d, from the tags to the end: median %.3f s (%.3f-%.3f)\n", Tagged, Records,
              Median(zirk), *std::min_element(zirk.begin(), zirk.end()), *std::max_element(zirk.begin(), zirk.end()));
  std::printf("rm of the same files + one write of the database: median %.3f s (%.3f-%.3f)\n", Median(anchor),
              *std::min_element(anchor.begin(), anchor.end()), *std::max_element(anchor.begin(), anchor.end()));
  std::printf("ratio, median of the pairs: %.2fx\n", Median(ratios));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--make") {
    Layout layout(fs::absolute(args[1]).string());
    MakeAreas(layout);
    return 0;
  }
  if (args.size() >= 3 && args[0] == "--f8") {
    Layout layout(fs::absolute(args[1]).string());
    const int pairs = std::max(1, std::atoi(args[2].c_str()));
    return CompareDelete(layout, args.size() > 3 ? fs::absolute(args[3]).string() : ZIRK_BINARY, pairs);
  }
  if (args.size() >= 3 && (args[0] == "--run" || args[0] == "--anchor")) {
    Layout layout(fs::absolute(args[1]).string());
    Restore(layout);
    const int status = args[0] == "--anchor"
                           ? Anchor(layout, args[2])
                           : RunZirk(layout, args.size() > 3 ? fs::absolute(args[3]).string() : ZIRK_BINARY, args[2]);
    return Checked(layout, args[2], status);
  }
  std::fprintf(stderr,
               "usage: bench_move --make DIR | --run DIR same|tmpfs|delete|tag [ZIRK] | --anchor DIR "
               "mv|cp|rm|load|restore | --f8 DIR PAIRS [ZIRK]\n");
  return 2;
}
