// Writes the large board for the whole-process benchmarks into a directory:
//   bench_wholebbs_board DIR ZIRK FLOOR_SCAN [AREAS [PER_AREA]]
// DIR/ZIRK/zirk is then the program to run there with --report, and
// DIR/floor.sh runs FLOOR_SCAN over every area's database and directory, the
// floor the report is measured against, the two timed as whole processes in
// turn, pair by pair (each run as `/usr/bin/time -v sh DIR/floor.sh` and
// `/usr/bin/time -v DIR/ZIRK/zirk --report` would time it).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "Board.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: bench_wholebbs_board DIR ZIRK FLOOR_SCAN [AREAS [PER_AREA]]\n";
    return 2;
  }
  const std::string dir = argv[1];
  const int areas = argc > 4 ? std::stoi(argv[4]) : 100;
  const int perArea = argc > 5 ? std::stoi(argv[5]) : 2000;
  BbsInstallation bbs(dir);
  PlanBoard(bbs, areas, perArea);
  bbs.Write();
  std::filesystem::copy_file(argv[2], bbs.ProgramHostPath(), std::filesystem::copy_options::overwrite_existing);
  std::ofstream floor(dir + "/floor.sh");
  for (const TestConference& conference : bbs.Conferences)
    for (const TestArea& area : conference.Areas)
      floor << argv[3] << " '" << bbs.AreaDbHostPath(area) << "' '" << bbs.HostPath(area.Path) << "' >/dev/null\n";
  std::cout << bbs.ProgramHostPath() << "\n";
  return 0;
}
