#include "host/textfile.h"

#include <cstring>

#include "common/io_error.h"
#include "common/strings.h"

namespace dos {

bool TextReader::open(std::string_view dos_path, uint8_t mode, PathSource source) {
  close();
  at_ = end_ = 0;
  ended_ = false;
  return open_file(file_, dos_path, mode, source);
}

void TextReader::close() {
  if (file_.is_open()) close_file(file_);
}

bool TextReader::fill() {
  if (at_ < end_) return true;
  if (ended_ || !file_.is_open() || io::io_pending()) return false;
  at_ = 0;
  end_ = read_some(file_, buf_.data(), buf_.size());
  if (end_ == 0) ended_ = true;
  return end_ > 0;
}

bool TextReader::eof() {
  if (!fill()) return true;
  if (buf_[at_] == 26) {
    ended_ = true;
    at_ = end_ = 0;
    return true;
  }
  return false;
}

bool TextReader::read_line(std::string& line, size_t limit) {
  line.clear();
  if (eof()) return false;
  while (fill()) {
    const char* start = buf_.data() + at_;
    const size_t avail = end_ - at_;
    const size_t n = text::find_stop(start, avail, '\r', '\n', 26);
    if (line.size() < limit) line.append(start, std::min(n, limit - line.size()));
    at_ += n;
    if (n == avail) continue;  // the line goes on in the next block
    if (buf_[at_] == 26) {
      ended_ = true;
      at_ = end_ = 0;
      return true;
    }
    // An LF right behind a CR belongs to its line end, also when the CR was
    // the last byte of a block.
    const bool cr = buf_[at_++] == '\r';
    if (cr && fill() && buf_[at_] == '\n') ++at_;
    return true;
  }
  return !io::io_pending();
}

}  // namespace dos
