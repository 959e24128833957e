/*
 * Plans a board by arithmetic alone, so equal counts give equal names; conferences come first
 * because areas are dealt to them by index.
 */
#include "Board.h"

#include <string>

void PlanBoard(BbsInstallation& bbs, int areas, int perArea) {
  constexpr int Conferences = 10;
  for (int c = 0; c < Conferences; ++c)
    bbs.Conference("Conference " + std::to_string(c + 1), static_cast<std::uint8_t>(c + 1));
  for (int a = 0; a < areas; ++a) {
    // Pads to two digits: area 7 gives 107, then "07"; area 100 would repeat "00".
    const std::string number = std::to_string(100 + a).substr(1);
    TestArea& area = bbs.Conferences[static_cast<std::size_t>(a % Conferences)].Area(
        "Area " + number, "C:\\FILES\\A" + number + "\\", "A" + number + ".DAT");
    for (int i = 0; i < perArea; ++i) {
      // Every fiftieth name is one the area before holds (its name a place
      // earlier).
      const bool shared = i % 50 == 49 && a > 0;
      const int owner = shared ? a - 1 : a;
      // Area 1, record 49 becomes f0000048.zip, the name area 0 gave its own record 48.
      const std::string name = "f" + std::to_string(100 + owner).substr(1) +
                               std::to_string(100000 + (shared ? i - 1 : i)).substr(1) + ".zip";
      TestFile file{.Name = name, .Size = 100 + i % 50, .Uploader = "SOME USER"};
      file.Desc = {"File " + std::to_string(i) + " of area " + number, "a second line of its description"};
      if (i % 100 == 7) area.RecordOnly(file);
      else area.Online(file);
      // This extra file offsets the one record 7 lacks, keeping files equal to records per full
      // hundred.
      if (i % 100 == 8) area.DiskOnly({.Name = "d" + name.substr(1), .Size = 10});
    }
  }
}
