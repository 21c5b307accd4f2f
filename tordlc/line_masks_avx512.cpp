// ListLineEnds with 512-bit vectors; this file is built with AVX-512BW and BMI
// enabled and only called when the processor has them.
#if defined(__AVX512BW__)
#include <immintrin.h>

#include "tordlc/line_masks.h"
#include "tordlc/line_masks_loop.h"

size_t ListLineEndsAvx512(const char* buf, size_t* at, size_t stop, uint32_t* ends, bool* stray) {
  const auto masks = [](const char* p, uint64_t* lf, uint64_t* cr) {
    const __m512i v = _mm512_loadu_si512(p);
    *lf = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
    *cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
  };
  return ListLineEndsWith(masks, buf, at, stop, ends, stray);
}
#endif
