#include "host/textfile.h"

#include <gtest/gtest.h>

#include "common/io_error.h"
#include "host/testing/fixture.h"

namespace {

using TextFiles = testing_support::HostFixture;
using testing_support::HostPath;

std::vector<std::string> lines_of(host::MemFileSystem& fs, const std::string& bytes,
                                  size_t buffer = 4096) {
  fs.add_file(HostPath("/bbs/T.TXT"), bytes);
  dos::TextReader r(buffer);
  EXPECT_TRUE(r.open("T.TXT"));
  std::vector<std::string> out;
  std::string line;
  while (r.read_line(line)) out.push_back(line);
  return out;
}

// Each case is read through buffers of several sizes, so that a CR LF also
// falls on both sides of a block boundary (sizes 1 to 3 split "ab\r\n" there).
TEST_F(TextFiles, LineEnds) {
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"ab\r\ncd\r\nef", {"ab", "cd", "ef"}},
      {"a\rb", {"a", "b"}},    // bare CR ends a line, last line without end
      {"a\nb\n", {"a", "b"}},  // a host editor's lines
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\nb\x1a"
       "c\r\n",
       {"a", "b"}},  // Ctrl-Z ends the file
      {"\x1a"
       "a",
       {}},
      {"", {}},
      {std::string(300, 'x') + "\r\ny", {std::string(255, 'x'), "y"}},
      {std::string(300, 'x') + "\ny", {std::string(255, 'x'), "y"}},
  };
  for (const auto& c : cases) {
    for (size_t buffer : {4096, 3, 2, 1}) {
      EXPECT_EQ(lines_of(fs, c.bytes, buffer), c.lines) << buffer;
    }
  }
}

}  // namespace
