// NormaliseCounter and RaiseCounter on one FILES.BBS line under fuzzed
// settings. Input: left bracket, right bracket, width, flags (bit 0 zero fill,
// bit 1 list style 7), two amount codes, then the line.
//
// Properties: lines that are no file lines stay as they are; normalising
// agrees with building the line anew; normalising a second time changes
// nothing, and raising by a and then by b gives the line that raising by a + b
// gives (a raise stops at kCounterMax, so the sum is taken with the same
// stop). A file line without any blank or tab is the one exception to both:
// it gets one blank and the counter appended, and that line is brought into
// the column form by the next normalising; for it the lines agree once
// normalised again. Both hold only under settings whose counter can be read
// back: a left bracket of code 32 or less is trimmed away with the blanks in
// front of the description, and a right bracket that is a digit, a sign or a
// blank is read as part of the number, so that the counter is not found
// again; a flag word of style 7 takes a left bracket "/". With zero fill a
// negative count (a sign in the line) is written as "[0-4]", zeros in front
// of its sign, which reads as no number.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_host.h"
#include "tordlc/counter_field.h"

namespace {

// Small amounts, amounts around the top of the counter and beyond 32 bits.
uint64_t Amount(uint8_t code) {
  if (code < 128) return code;
  if (code < 192) return static_cast<uint64_t>(kCounterMax) - 32 + (code - 128);
  if (code < 224) return (uint64_t{1} << 32) + (code - 192);
  return UINT64_MAX - (code - 224);
}

uint64_t SaturatingSum(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The settings under which a counter that was written is found and read
// again.
bool CounterReadsBack(const ConfigRecord& settings) {
  const unsigned char left = static_cast<unsigned char>(settings.CounterLeftChar);
  const unsigned char right = static_cast<unsigned char>(settings.CounterRightChar);
  return left > 32 && right > 32 && !(right >= '0' && right <= '9') && right != '+' &&
         right != '-' && !(settings.FileListStyle == 7 && left == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  ConfigRecord settings;
  settings.CounterLeftChar = static_cast<char>(data[0]);
  settings.CounterRightChar = static_cast<char>(data[1]);
  settings.CounterWidth = data[2];
  settings.CounterZeroFill = (data[3] & 1) != 0;
  settings.FileListStyle = (data[3] & 2) != 0 ? 7 : 0;
  const uint64_t a = Amount(data[4]), b = Amount(data[5]);
  const std::string line(reinterpret_cast<const char*>(data) + 6, size - 6);

  std::string normalised = line, rebuilt = line;
  NormaliseCounter(settings, normalised);
  RebuildFileLine(settings, rebuilt);
  std::string raised_a = line;
  RaiseCounter(settings, raised_a, a);

  if (!IsFileLine(line)) {
    FUZZ_CHECK(normalised == line);
    FUZZ_CHECK(rebuilt == line);
    FUZZ_CHECK(raised_a == line);
    return 0;
  }
  FUZZ_CHECK(normalised == rebuilt);
  if (!CounterReadsBack(settings)) return 0;
  if (settings.CounterZeroFill && line.find('-') != std::string::npos) return 0;
  const bool has_name_end = LineFileName(line).size() < line.size();
  std::string twice = normalised;
  NormaliseCounter(settings, twice);
  if (has_name_end) {
    FUZZ_CHECK(twice == normalised);
  } else {
    std::string thrice = twice;
    NormaliseCounter(settings, thrice);
    FUZZ_CHECK(thrice == twice);
  }

  std::string raised_ab = raised_a;
  RaiseCounter(settings, raised_ab, b);
  std::string raised_sum = line;
  RaiseCounter(settings, raised_sum, SaturatingSum(a, b));
  if (!has_name_end) NormaliseCounter(settings, raised_sum);
  FUZZ_CHECK(raised_ab == raised_sum);
  // A raised line is in the normal form (after the second time for a line
  // without a blank or tab).
  std::string raised_normalised = has_name_end ? raised_a : raised_ab;
  const std::string before = raised_normalised;
  NormaliseCounter(settings, raised_normalised);
  FUZZ_CHECK(raised_normalised == before);
  return 0;
}
