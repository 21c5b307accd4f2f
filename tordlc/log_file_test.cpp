/*
 * Checks the buffered log reader against ReferenceLines, which cuts the same text into 255-byte
 * blocks without a buffer.
 */
#include "tordlc/log_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tordlc/log_scan_fixture.h"

namespace {

using testing_support::HostPath;
using testing_support::LogLine;
using testing_support::ReferenceLines;

class LogFileReader : public testing_support::LogScanFixture {};

TEST_F(LogFileReader, ReadLogLineGivesTheBlockReadersLines) {
  // With 255 bytes and then an LF, the block holds no LF and the LF is the skipped byte, so no
  // empty line follows.
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n\r\nlast"},
      {"LF only", "one\ntwo\n\nlast\n"},
      {"CR only", std::string(600, 'a') + "\r" + std::string(300, 'b') + "\r\r"},
      {"CR inside", "o\rn\re\r\r\nx"},
      {"long line", std::string(300, 'x') + "\r\nshort\r\n"},
      {"exactly 255 then LF", std::string(255, 'y') + "\nz\n"},
      {"254 and CR LF", std::string(254, 'y') + "\r\nz"},
  };
  for (const Case& c : cases) {
    fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"), c.data);
    EXPECT_EQ(ReadAll(1 << 20), ReferenceLines(c.data)) << c.what;
  }
  // The 256th x is skipped behind the first block, which leaves 300 - 256 = 44 for the second
  // line.
  fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"), std::string(300, 'x') + "\r\nshort\r\n");
  EXPECT_EQ(ReadAll(1 << 20),
            (std::vector<std::string>{std::string(255, 'x'), std::string(44, 'x'), "short"}));
}

TEST_F(LogFileReader, ReadLogLineMatchesTheBlockReaderAcrossBufferRefills) {
  std::mt19937 rng(7);
  const char bytes[] = {'\r', '\n', 'a', 'b', 'c', 'd', 'e', 'f'};
  for (int round = 0; round < 40; ++round) {
    std::string data(std::uniform_int_distribution<int>(0, 5000)(rng), ' ');
    // An LF needs r == 1: one value in 33 for spread 8, one in 257 for spread 64.
    const int spread = round % 2 ? 8 : 64;  // short lines, or lines beyond 255 bytes
    for (char& b : data) {
      const int r = std::uniform_int_distribution<int>(0, spread * 4)(rng);
      b = r < 8 ? bytes[r] : bytes[2 + r % 6];
    }
    fs.add_file(HostPath("/c/LOGS/TORVEL.LOG"), data);
    // The smallest buffer holds just one block; the largest takes the whole log, at most 5000
    // bytes, without a refill.
    for (size_t buffer : {size_t{255}, size_t{256}, size_t{700}, size_t{1} << 20}) {
      ASSERT_EQ(ReadAll(buffer), ReferenceLines(data)) << "round " << round << " buffer " << buffer;
    }
  }
}

}  // namespace
