#include "tordlc/line_masks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr LineMaskKind kKinds[] = {LineMaskKind::kPortable, LineMaskKind::kAvx2,
                                   LineMaskKind::kAvx512};

class LineMasks : public testing::Test {};

struct Listing {
  std::vector<uint32_t> ends;
  size_t at = 0;
  bool stray = false;
  bool operator==(const Listing&) const = default;
};

// The listing byte by byte: chunk after chunk, the LFs up to the first CR
// that is not followed by an LF (the byte behind the chunk counts).
Listing ByteByByte(const std::string& buf, size_t from, size_t stop) {
  Listing r;
  size_t c = from;
  for (; c < stop && !r.stray; c += 64) {
    for (size_t k = c; k < c + 64; ++k) {
      if (buf[k] == '\r' && buf[k + 1] != '\n') {
        r.stray = true;
        break;
      }
      if (buf[k] == '\n') r.ends.push_back(static_cast<uint32_t>(k));
    }
  }
  r.at = c;
  return r;
}

Listing Listed(LineMaskKind kind, const std::string& buf, size_t from, size_t stop) {
  Listing r;
  std::vector<uint32_t> ends(stop - from + 64);
  r.at = from;
  const size_t n = ListLineEnds(kind, buf.data(), &r.at, stop, ends.data(), &r.stray);
  r.ends.assign(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(n));
  return r;
}

TEST_F(LineMasks, EveryFormListsTheLineEndsByteByByte) {
  // Texts dense and sparse in line ends, with CRs in front of LFs, stray CRs,
  // and both at the edges of chunks, where the byte behind the chunk decides.
  std::mt19937 rng(11);
  const auto any = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::vector<std::pair<std::string, size_t>> cases;  // text, listing start
  for (int round = 0; round < 300; ++round) {
    std::string buf(64 * (1 + any(40)) + 65, 'a');
    const int density = 1 + any(80);
    for (char& ch : buf) {
      const int r = any(density);
      ch = r == 0 ? '\n' : r == 1 ? (any(8) == 0 ? '\r' : 'b') : static_cast<char>(any(256));
    }
    for (size_t k = 0; k + 1 < buf.size(); ++k) {
      if (buf[k] == '\r' && any(10) != 0) buf[k + 1] = '\n';  // mostly CR LF
    }
    if (round % 3 == 0) buf[63] = '\r', buf[64] = '\n';
    if (round % 3 == 1) buf[63] = '\r', buf[64] = 'x';
    cases.emplace_back(buf, static_cast<size_t>(any(3)));
  }
  cases.emplace_back(std::string(64 * 8 + 65, '\n'), 0);
  cases.emplace_back(std::string(64 * 8 + 65, 'x'), 0);
  for (LineMaskKind kind : kKinds) {
    if (!LineMasksRunnable(kind)) continue;  // not on this processor
    SCOPED_TRACE(static_cast<int>(kind));
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string& buf = cases[i].first;
      const size_t from = cases[i].second, stop = buf.size() - 65 + 1;
      ASSERT_EQ(Listed(kind, buf, from, stop), ByteByByte(buf, from, stop)) << "case " << i;
    }
  }
}

TEST_F(LineMasks, TheFastestRunnableFormIsChosen) {
  EXPECT_TRUE(LineMasksRunnable(LineMaskKind::kPortable));
  const LineMaskKind chosen = FastestLineMasks();
  EXPECT_TRUE(LineMasksRunnable(chosen));
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx512bw")) {
    EXPECT_EQ(chosen, LineMaskKind::kAvx512);
  }
  if (!__builtin_cpu_supports("avx2")) {
    EXPECT_EQ(chosen, LineMaskKind::kPortable);
  }
#endif
}

}  // namespace
