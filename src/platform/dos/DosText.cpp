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
  return DosOpen(path, mode, file_);
}

void DosTextReader::OpenBytes(std::string_view bytes) {
  Close();
  bytes_.assign(bytes);
  fromBytes_ = true;
}

void DosTextReader::Close() {
  file_.Close();
  fromBytes_ = false;
  bytes_.clear();
  bytesPos_ = 0;
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
  limit_ = MaxFileBytes;
  taken_ = 0;
  error_ = DosOk;
}

bool DosTextReader::ReadChunk(char* chunk, std::size_t size, std::size_t& got) {
  if (fromBytes_) {
    got = std::min(size, bytes_.size() - bytesPos_);
    bytes_.copy(chunk, got, bytesPos_);
    bytesPos_ += got;
    return true;
  }
  error_ = DosRead(file_.Get(), chunk, size, got);
  return error_ == DosOk;
}

// Appends the next chunk; a Ctrl-Z ends the file where it stands, the limit
// where the file would run past it.
bool DosTextReader::Fill() {
  if (eof_ || !IsOpen()) return false;
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[ChunkSize];
  std::size_t got = 0;
  // One byte beyond the limit tells a file that ends there from a longer one.
  const std::uint64_t room = limit_ - std::min(limit_, taken_);
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, room + 1));
  if (!ReadChunk(chunk, size, got) || got == 0) {
    eof_ = true;
    return false;
  }
  const bool beyond = got > room;
  std::string_view data(chunk, beyond ? static_cast<std::size_t>(room) : got);
  taken_ += data.size();
  if (std::size_t z = data.find(CtrlZ); z != std::string_view::npos) {
    data = data.substr(0, z);
    eof_ = true;
  } else if (beyond) {
    eof_ = true;
    error_ = DosReadFault;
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
    any = true;
    // The characters up to the line's end (or the buffer's) at once.
    const std::size_t end = buffer_.find_first_of("\r\n", pos_);
    const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
    if (line.size() < maxLength) line.append(buffer_, pos_, std::min(stop - pos_, maxLength - line.size()));
    pos_ = stop;
    if (pos_ >= buffer_.size()) continue;
    const char c = buffer_[pos_++];
    if (c == '\n') return true;
    if (pos_ >= buffer_.size()) Fill();
    if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
    return true;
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
