#include "platform/dos/DosText.h"

#include <algorithm>

#include "platform/dos/Dos.h"

namespace {
constexpr char CtrlZ = 0x1A;
constexpr std::size_t ChunkSize = 4096;
}  // namespace

DosTextReader::~DosTextReader() { Close(); }

DosResult DosTextReader::Open(std::string_view path, std::uint8_t mode) {
  Close();
  DosResult r = DosOpen(path, mode, handle_);
  if (r != DosOk) handle_ = -1;
  return r;
}

void DosTextReader::OpenBytes(std::string_view bytes) {
  Close();
  bytes_.assign(bytes);
  fromBytes_ = true;
}

void DosTextReader::Close() {
  if (handle_ >= 0) DosClose(handle_);
  handle_ = -1;
  fromBytes_ = false;
  bytes_.clear();
  bytesPos_ = 0;
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
}

bool DosTextReader::ReadChunk(char* chunk, std::size_t size, std::size_t& got) {
  if (!fromBytes_) return DosRead(handle_, chunk, size, got) == DosOk;
  got = std::min(size, bytes_.size() - bytesPos_);
  bytes_.copy(chunk, got, bytesPos_);
  bytesPos_ += got;
  return true;
}

// Appends the next chunk; a Ctrl-Z ends the file where it stands.
bool DosTextReader::Fill() {
  if (eof_ || !IsOpen()) return false;
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[ChunkSize];
  std::size_t got = 0;
  if (!ReadChunk(chunk, sizeof chunk, got) || got == 0) {
    eof_ = true;
    return false;
  }
  std::string_view data(chunk, got);
  if (std::size_t z = data.find(CtrlZ); z != std::string_view::npos) {
    data = data.substr(0, z);
    eof_ = true;
  }
  buffer_.append(data);
  return !data.empty();
}

// A line ends at LF, CR LF or a CR alone (as DOS text readers take it).
bool DosTextReader::ReadLine(std::string& line, std::size_t maxLength) {
  line.clear();
  bool any = false;
  for (;;) {
    if (pos_ >= buffer_.size() && !Fill()) return any;
    char c = buffer_[pos_++];
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      if (pos_ >= buffer_.size()) Fill();
      if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
      return true;
    }
    if (line.size() < maxLength) line += c;
  }
}

std::string DosTextBytes(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}
