#pragma once
// DOS text files: lines end in CR LF, a line feed alone or a carriage return
// alone, and a Ctrl-Z ends the file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/Dos.h"
#include "platform/dos/DosTypes.h"

class DosTextReader {
 public:
  // A DOS file holds at most 2 GiB - 1 bytes; no text is read past that.
  static constexpr std::uint64_t MaxFileBytes = 0x7FFFFFFF;

  DosTextReader() = default;
  DosTextReader(const DosTextReader&) = delete;
  DosTextReader& operator=(const DosTextReader&) = delete;
  ~DosTextReader();
  // Opens for reading with the given open mode (read only, compatibility by default).
  DosResult Open(std::string_view path, std::uint8_t mode = 0);
  // Reads a copy of bytes as a file's contents. They go through the same
  // chunked refill as a file's, so text held in memory is split into lines
  // exactly as the file with these bytes would be.
  void OpenBytes(std::string_view bytes);
  // False at the end of the file. maxLength cuts the returned line; the rest
  // of a longer line is skipped.
  bool ReadLine(std::string& line, std::size_t maxLength = 255);
  // Reads at most limit bytes (a format may hold fewer than a DOS file);
  // applies from now on and ends with Close.
  void LimitBytes(std::uint64_t limit) { limit_ = limit; }
  // What ended the reading before the end of the file: the code of a read
  // that failed, or 30 once the limit was reached with more bytes to come;
  // 0 while the file reads to its end (or its Ctrl-Z).
  DosResult Error() const { return error_; }
  void Close();
  bool IsOpen() const { return file_.IsOpen() || fromBytes_; }

 private:
  bool Fill();
  // The next at most size bytes of the source; false on a read error.
  bool ReadChunk(char* chunk, std::size_t size, std::size_t& got);
  DosHandle file_;
  bool fromBytes_ = false;
  std::string bytes_;
  std::size_t bytesPos_ = 0;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  std::uint64_t limit_ = MaxFileBytes;
  std::uint64_t taken_ = 0;
  DosResult error_ = 0;
};

// Joins lines into the bytes of a DOS text file (CR LF after every line).
std::string DosTextBytes(const std::vector<std::string>& lines);
