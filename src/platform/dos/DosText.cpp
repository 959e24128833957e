#include "platform/dos/DosText.h"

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

void DosTextReader::Close() {
  if (handle_ >= 0) DosClose(handle_);
  handle_ = -1;
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
}

// Appends the next chunk; a Ctrl-Z ends the file where it stands.
bool DosTextReader::Fill() {
  if (eof_ || handle_ < 0) return false;
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[ChunkSize];
  std::size_t got = 0;
  if (DosRead(handle_, chunk, sizeof chunk, got) != DosOk || got == 0) {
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
