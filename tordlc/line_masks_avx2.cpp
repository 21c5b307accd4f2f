// ListLineEnds with 256-bit vectors; this file is built with AVX2 and BMI
// enabled and only called when the processor has them.
#if defined(__AVX2__)
#include <immintrin.h>

#include "tordlc/line_masks.h"
#include "tordlc/line_masks_loop.h"

size_t ListLineEndsAvx2(const char* buf, size_t* at, size_t stop, uint32_t* ends, bool* stray) {
  const auto masks = [](const char* p, uint64_t* lf, uint64_t* cr) {
    const __m256i vlf = _mm256_set1_epi8('\n'), vcr = _mm256_set1_epi8('\r');
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const auto bits = [](__m256i v) {
      return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(v))};
    };
    *lf = bits(_mm256_cmpeq_epi8(lo, vlf)) | (bits(_mm256_cmpeq_epi8(hi, vlf)) << 32);
    *cr = bits(_mm256_cmpeq_epi8(lo, vcr)) | (bits(_mm256_cmpeq_epi8(hi, vcr)) << 32);
  };
  return ListLineEndsWith(masks, buf, at, stop, ends, stray);
}
#endif
