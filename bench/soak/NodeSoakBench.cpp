// Three zirk writers and one BBS node on one area for a fixed time. Each
// writer runs edit-and-write-back runs as the program does (load the area,
// change a record and a description of its own files, write back); the node
// takes no locks, as a BBS in an emulator does: for each upload it creates
// the file, appends a 533-byte record to the area database and a line to
// DESCRIPT.ION with plain write() calls. At the end it counts what is
// missing: the node's records and lines, the writers' edits, torn records.
//
// Usage: bench_node_soak [--seconds S] [--node-ms M] [--pause-ms P] [--label L]
//   S: how long the four processes run (default 45);
//   M: the node's pause between uploads (default 50, about 20 a second);
//   P: a writer's pause between runs, the sysop at the keyboard (default 100).
// Exits 0 when nothing is missing or torn, 1 otherwise, 2 on a failed set-up.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/AreaFileRecord.h"
#include "core/TextHelpers.h"
#include "filelist/Listing.h"
#include "fixtures/BbsInstallation.h"
#include "fixtures/StartedCore.h"
#include "fixtures/TempDir.h"
#include "platform/console/Console.h"
#include "platform/console/ScriptedConsole.h"

namespace {

constexpr const char* AreaDir = "C:\\FILES\\SOAK\\";
constexpr int Writers = 3;
constexpr int FilesPerWriter = 4;

struct Options {
  int Seconds = 45;
  int NodeMs = 50;
  int PauseMs = 100;
  std::string Label = "zirk";
};

using Clock = std::chrono::steady_clock;

std::string WriterFile(int writer, int file) {
  return "w" + std::to_string(writer) + "f" + std::to_string(file) + ".zip";
}

// 8.3 upload names the node gives, in the capitals a DOS program writes.
std::string UploadName(int seq) {
  char name[16];
  std::snprintf(name, sizeof name, "N%07d.ZIP", seq);
  return name;
}
std::string UploadLine(int seq) { return UploadName(seq) + " node upload " + std::to_string(seq); }

// One plain write at the end of the file, as a DOS program that takes no
// locks appends: open, seek to the end, write, close.
bool AppendPlain(const std::string& path, const void* bytes, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::lseek(fd, 0, SEEK_END) >= 0 && ::write(fd, bytes, size) == static_cast<ssize_t>(size);
  return ::close(fd) == 0 && ok;
}

// The node: uploads until the deadline; returns how many it made.
int RunNode(const BbsInstallation& bbs, const std::string& database, Clock::time_point deadline, int pauseMs) {
  const std::string dir = bbs.HostPath(AreaDir);
  int seq = 0;
  while (Clock::now() < deadline) {
    ++seq;
    const std::string name = UploadName(seq);
    if (!AppendPlain(dir + name, "upload", 6)) std::_Exit(3);
    AreaFileRecord record;
    record.FileName = name;
    record.Path = AreaDir;
    record.Uploader = "NODE 2";
    record.FileSize = 6;
    char bytes[AreaFileRecordSize];
    RecordToBytes(record, bytes);
    if (!AppendPlain(database, bytes, sizeof bytes)) std::_Exit(4);
    const std::string line = UploadLine(seq) + "\r\n";
    if (!AppendPlain(dir + "DESCRIPT.ION", line.data(), line.size())) std::_Exit(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return seq;
}

ListEntry* Named(ListerCore& core, const std::string& name) {
  return core.Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
}

// What one writer last wrote of each of its files, and what it could not.
struct WriterResult {
  int Runs = 0;
  int RecordsNotWritten = 0;
  int DescriptionsNotWritten = 0;
  std::map<std::string, std::string> Uploaders;     // file -> last uploader written
  std::map<std::string, std::string> Descriptions;  // file -> last description written
};

void SaveResult(const std::string& path, const WriterResult& r) {
  std::ofstream out(path);
  out << r.Runs << "\n" << r.RecordsNotWritten << "\n" << r.DescriptionsNotWritten << "\n";
  for (const auto& [file, uploader] : r.Uploaders) out << "U\t" << file << "\t" << uploader << "\n";
  for (const auto& [file, text] : r.Descriptions) out << "D\t" << file << "\t" << text << "\n";
}

// One edit-and-write-back run, as a change of directory in the program
// does it: load the area, change the record and the description of one of
// this writer's files, write back.
void WriterRun(ListerCore& core, int writer, WriterResult& result) {
  const int run = ++result.Runs;
  const std::string file = WriterFile(writer, run % FilesPerWriter);
  const std::string uploader = "W" + std::to_string(writer) + " RUN " + std::to_string(run);
  const std::string description = "writer " + std::to_string(writer) + " run " + std::to_string(run);
  ListEntry* entry = nullptr;
  if (SetPath(core, AreaDir)) {
    FindCurrentArea(core);
    if (LoadListing(core)) entry = Named(core, file);
  }
  if (!entry) std::_Exit(6);
  entry->Record.Uploader = uploader;
  entry->Description = description;
  core.AreaDirty = 1;
  core.DescriptionsDirty = 1;
  FlushListing(core);
  if (core.AreaDirty) ++result.RecordsNotWritten;
  else result.Uploaders[file] = uploader;
  if (core.DescriptionsDirty) ++result.DescriptionsNotWritten;
  else result.Descriptions[file] = description;
  // What could not be written is counted; the next load starts afresh, so
  // the figures stay those of the run.
  core.AreaDirty = 0;
  core.DescriptionsDirty = 0;
}

// A writer: one program session, with runs until the deadline.
void RunWriter(int writer, const Options& options, Clock::time_point deadline, const std::string& resultPath) {
  ScriptedConsole console;
  SetConsole(&console);
  WriterResult result;
  {
    StartedCore core;
    while (Clock::now() < deadline) {
      WriterRun(core, writer, result);
      std::this_thread::sleep_for(std::chrono::milliseconds(options.PauseMs));
    }
  }
  SetConsole(nullptr);
  SaveResult(resultPath, result);
}

bool LoadResult(const std::string& path, WriterResult& r) {
  std::ifstream in(path);
  if (!(in >> r.Runs >> r.RecordsNotWritten >> r.DescriptionsNotWritten)) return false;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    (line[0] == 'U' ? r.Uploaders : r.Descriptions)[line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
  }
  return true;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--seconds") o.Seconds = std::atoi(argv[i + 1]);
    else if (key == "--node-ms") o.NodeMs = std::atoi(argv[i + 1]);
    else if (key == "--pause-ms") o.PauseMs = std::atoi(argv[i + 1]);
    else if (key == "--label") o.Label = argv[i + 1];
  }
  return o;
}

// DESCRIPT.ION's lines, without their line ends.
std::vector<std::string> HostLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool Waited(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  TempDir root;
  BbsInstallation bbs{root.Path()};
  TestArea& area = bbs.Conference("Main", 1).Area("Soak", AreaDir, "SOAK.DAT");
  for (int w = 1; w <= Writers; ++w)
    for (int f = 0; f < FilesPerWriter; ++f) {
      area.Online({.Name = WriterFile(w, f), .Size = 100, .Uploader = "SYSOP"});
      area.Describe(WriterFile(w, f), "first text");
    }
  bbs.Write();
  bbs.InstallAsProgram();
  const std::string database = bbs.AreaDbHostPath(bbs.Conferences[0].Areas[0]);
  const std::string descriptions = bbs.HostPath(AreaDir) + "DESCRIPT.ION";

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.Seconds);
  std::vector<pid_t> writers;
  for (int w = 1; w <= Writers; ++w) {
    pid_t pid = ::fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      RunWriter(w, options, deadline, root / ("writer" + std::to_string(w)));
      std::_Exit(0);
    }
    writers.push_back(pid);
    // Two sessions that read the settings file at the same moment refuse
    // each other (it is opened in compatibility mode): one at a time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return 2;
  pid_t node = ::fork();
  if (node == 0) {
    int uploads = RunNode(bbs, database, deadline, options.NodeMs);
    std::_Exit(::write(pipeFds[1], &uploads, sizeof uploads) == sizeof uploads ? 0 : 7);
  }
  int uploads = 0;
  bool ran = node > 0 && ::read(pipeFds[0], &uploads, sizeof uploads) == sizeof uploads && Waited(node);
  for (pid_t pid : writers) ran = Waited(pid) && ran;
  if (!ran) {
    std::fprintf(stderr, "%s: a process of the soak failed\n", options.Label.c_str());
    return 2;
  }

  // The database as the processes left it.
  std::string bytes;
  {
    std::ifstream in(database, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t torn = bytes.size() % AreaFileRecordSize;
  std::set<std::string> known;
  for (int w = 1; w <= Writers; ++w)
    for (int f = 0; f < FilesPerWriter; ++f) known.insert(UpperCase(WriterFile(w, f)));
  for (int seq = 1; seq <= uploads; ++seq) known.insert(UploadName(seq));
  std::map<std::string, int> recordCount;
  std::map<std::string, std::string> uploaderOf;
  int tornRecords = torn ? 1 : 0;
  for (std::size_t at = 0; at + AreaFileRecordSize <= bytes.size(); at += AreaFileRecordSize) {
    AreaFileRecord record;
    RecordFromBytes(record, bytes.data() + at);
    const std::string name = UpperCase(record.FileName.View());
    if (!known.count(name) || record.Path.View() != AreaDir) {
      ++tornRecords;
      continue;
    }
    ++recordCount[name];
    uploaderOf[name] = record.Uploader.Str();
  }
  std::map<std::string, std::string> lineOf;
  for (const std::string& line : HostLines(descriptions)) {
    std::size_t blank = line.find(' ');
    if (blank != std::string::npos) lineOf[UpperCase(line.substr(0, blank))] = line.substr(blank + 1);
  }

  int recordsMissing = 0, linesMissing = 0, duplicates = 0;
  for (int seq = 1; seq <= uploads; ++seq) {
    const std::string name = UploadName(seq);
    if (!recordCount.count(name)) ++recordsMissing;
    else if (recordCount[name] > 1) ++duplicates;
    const std::string expected = UploadLine(seq).substr(name.size() + 1);
    if (lineOf[name] != expected) ++linesMissing;
  }
  int runs = 0, editsMissing = 0, notWritten = 0, edits = 0;
  for (int w = 1; w <= Writers; ++w) {
    WriterResult result;
    if (!LoadResult(root / ("writer" + std::to_string(w)), result)) return 2;
    runs += result.Runs;
    notWritten += result.RecordsNotWritten + result.DescriptionsNotWritten;
    for (const auto& [file, uploader] : result.Uploaders) {
      ++edits;
      if (uploaderOf[UpperCase(file)] != uploader) ++editsMissing;
    }
    for (const auto& [file, text] : result.Descriptions) {
      ++edits;
      if (lineOf[UpperCase(file)] != text) ++editsMissing;
    }
  }
  std::printf("%-10s %ds, %d writer runs, %d node uploads (record + line each)\n", options.Label.c_str(),
              options.Seconds, runs, uploads);
  std::printf("%-10s node records missing: %d of %d (%.2f%%), node lines missing: %d, duplicated records: %d\n",
              options.Label.c_str(), recordsMissing, uploads, uploads ? 100.0 * recordsMissing / uploads : 0.0,
              linesMissing, duplicates);
  std::printf(
      "%-10s writer edits missing: %d of the %d last written, writes given up (kept pending): %d, "
      "torn records: %d\n",
      options.Label.c_str(), editsMissing, edits, notWritten, tornRecords);
  // A soak in which no writer ran or the node uploaded nothing lost nothing
  // because it did nothing.
  if (runs == 0 || uploads == 0 || edits == 0) {
    std::fprintf(stderr, "%s: the soak did nothing (%d writer runs, %d uploads, %d edits)\n", options.Label.c_str(),
                 runs, uploads, edits);
    return 1;
  }
  return recordsMissing || linesMissing || editsMissing || tornRecords || duplicates ? 1 : 0;
}
