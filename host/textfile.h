// DOS text files, read line by line through a buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"

namespace dos {

// Reads a text file. A line ends at CR LF, at a lone CR or at a lone LF, so
// that a file saved by a host editor reads as the BBS's own. A Ctrl-Z (26)
// ends the file. Of a line longer than the limit, the rest is skipped.
class TextReader {
 public:
  explicit TextReader(size_t buffer_size = 4096) : buf_(buffer_size) {}
  ~TextReader() { close(); }

  // source: see open_file.
  bool open(std::string_view dos_path, uint8_t mode = kReadOnly,
            PathSource source = PathSource::kDos);
  // Reads the next line into line (without its line end). Returns false at the
  // end of the file or when a read failed (the pending code tells which).
  bool read_line(std::string& line, size_t limit = 255);
  // True when no further line can be read.
  bool eof();
  void close();
  File& file() { return file_; }

 private:
  // Makes at least one byte available; false at the end or on failure.
  bool fill();

  File file_;
  std::vector<char> buf_;
  size_t at_ = 0, end_ = 0;
  bool ended_ = false;  // Ctrl-Z seen or physical end reached
};

}  // namespace dos
