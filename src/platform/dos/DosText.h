#pragma once
// DOS text files: lines end in CR LF (a line feed alone is accepted), and a
// Ctrl-Z ends the file.
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/DosTypes.h"

class DosTextReader {
 public:
  DosTextReader() = default;
  DosTextReader(const DosTextReader&) = delete;
  DosTextReader& operator=(const DosTextReader&) = delete;
  ~DosTextReader();
  // Opens for reading with the given open mode (read only, compatibility by default).
  DosResult Open(std::string_view path, std::uint8_t mode = 0);
  // False at the end of the file. maxLength cuts the returned line; the rest
  // of a longer line is skipped.
  bool ReadLine(std::string& line, std::size_t maxLength = 255);
  void Close();
  bool IsOpen() const { return handle_ >= 0; }

 private:
  bool Fill();
  int handle_ = -1;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

// Joins lines into the bytes of a DOS text file (CR LF after every line).
std::string DosTextBytes(const std::vector<std::string>& lines);
