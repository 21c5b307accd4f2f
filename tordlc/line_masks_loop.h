// The listing loop of ListLineEnds over a chunk mask function, included by
// each separately compiled form. Internal linkage, so that the forms built
// with different instruction sets never stand in for each other.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace {

// Writes base plus the index of each set bit of bits to out, in ascending
// order, and returns their number. Writes at least two entries: those behind
// the number are rubbish. Log lines are longer than 32 bytes, so that a mask
// of 64 bytes rarely holds more than two LFs.
inline size_t ListBits(uint64_t bits, size_t base, uint32_t* out) {
  // The top bit stands in for an empty mask, whose entry is not counted.
  out[0] = static_cast<uint32_t>(base + static_cast<size_t>(std::countr_zero(bits | (1ull << 63))));
  size_t n = bits != 0 ? 1 : 0;
  bits &= bits - 1;
  out[1] = static_cast<uint32_t>(base + static_cast<size_t>(std::countr_zero(bits | (1ull << 63))));
  n += bits != 0 ? 1 : 0;
  bits &= bits - 1;
  for (; bits != 0; bits &= bits - 1) {
    out[n++] = static_cast<uint32_t>(base + static_cast<size_t>(std::countr_zero(bits)));
  }
  return n;
}

// ListLineEnds with chunk_masks(p, &lf, &cr) giving the LF and CR bits of the
// 64 bytes at p.
template <typename ChunkMasks>
inline size_t ListLineEndsWith(ChunkMasks chunk_masks, const char* buf, size_t* at, size_t stop,
                               uint32_t* ends, bool* stray_found) {
  size_t n = 0;
  size_t c = *at;
  for (; c < stop; c += 64) {
    uint64_t lf, cr;
    chunk_masks(buf + c, &lf, &cr);
    const uint64_t stray = cr & ~((lf >> 1) | (uint64_t{buf[c + 64] == '\n'} << 63));
    if (stray != 0) [[unlikely]] {
      n += ListBits(lf & ((uint64_t{1} << std::countr_zero(stray)) - 1), c, ends + n);
      *stray_found = true;
      c += 64;
      break;
    }
    n += ListBits(lf, c, ends + n);
  }
  *at = c;
  return n;
}

}  // namespace
