/*
 * Picks, at run time, the form of the line end listing that suits the processor, and supplies the
 * portable form itself. The forms share one listing loop and differ in how they make the LF and CR
 * masks of a chunk. A table of function pointers is filled on first use, and later calls go
 * straight through it.
 */
#include "tordlc/line_masks.h"

#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tordlc/line_masks_loop.h"

#if defined(TORDLC_X86_MASKS)
size_t ListLineEndsAvx2(const char* buf, size_t* at, size_t stop, uint32_t* ends, bool* stray);
size_t ListLineEndsAvx512(const char* buf, size_t* at, size_t stop, uint32_t* ends, bool* stray);
#endif

namespace {

#if defined(__SSE2__)
// The LF and CR bits of the 16 bytes at p.
inline void VectorMasks(const char* p, const __m128i& vlf, const __m128i& vcr, uint64_t* lf,
                        uint64_t* cr) {
  // An unaligned load, since a listing may start at any offset in the buffer.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  *lf = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vlf)));
  *cr = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vcr)));
}
#endif

// The LF and CR bits of the 64 bytes at p.
inline void ChunkMasks(const char* p, uint64_t* lf, uint64_t* cr) {
#if defined(__SSE2__)
  const __m128i vlf = _mm_set1_epi8('\n'), vcr = _mm_set1_epi8('\r');
  uint64_t l0, l1, l2, l3, c0, c1, c2, c3;
  VectorMasks(p, vlf, vcr, &l0, &c0);
  VectorMasks(p + 16, vlf, vcr, &l1, &c1);
  VectorMasks(p + 32, vlf, vcr, &l2, &c2);
  // Bit k of the joined masks belongs to byte k: an LF at byte 37 is bit 5 of l2 and moves to bit
  // 37.
  VectorMasks(p + 48, vlf, vcr, &l3, &c3);
  *lf = l0 | (l1 << 16) | (l2 << 32) | (l3 << 48);
  *cr = c0 | (c1 << 16) | (c2 << 32) | (c3 << 48);
#else
  uint64_t l = 0, c = 0;
  for (int k = 0; k < 64; ++k) {
    // Widened to 64 bits before the shift, as k goes up to 63.
    l |= uint64_t{p[k] == '\n'} << k;
    c |= uint64_t{p[k] == '\r'} << k;
  }
  *lf = l;
  *cr = c;
#endif
}

size_t ListLineEndsPortable(const char* buf, size_t* at, size_t stop, uint32_t* ends, bool* stray) {
  return ListLineEndsWith(ChunkMasks, buf, at, stop, ends, stray);
}

using ListFunction = size_t (*)(const char*, size_t*, size_t, uint32_t*, bool*);

// The defaults matter: Runnable leaves its output alone when it returns false, so an untouched
// choice still names the portable form.
struct MaskChoice {
  LineMaskKind Kind = LineMaskKind::kPortable;
  ListFunction List = ListLineEndsPortable;
};

// The form of kind, if the processor runs it.
bool Runnable(LineMaskKind kind, MaskChoice* out) {
  switch (kind) {
    case LineMaskKind::kPortable:
      *out = {kind, ListLineEndsPortable};
      return true;
#if defined(TORDLC_X86_MASKS)
    case LineMaskKind::kAvx2:
      // BMI is asked for as well as AVX2, because that form's file is built with both enabled and
      // may use either anywhere.
      if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi") ||
          !__builtin_cpu_supports("bmi2")) {
        return false;
      }
      *out = {kind, ListLineEndsAvx2};
      return true;
    case LineMaskKind::kAvx512:
      if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
          !__builtin_cpu_supports("bmi") || !__builtin_cpu_supports("bmi2")) {
        return false;
      }
      *out = {kind, ListLineEndsAvx512};
      return true;
#endif
    // In a build without the x86 forms, both vector kinds end up here.
    default:
      return false;
  }
}

// The form of each kind, found once: the portable one for a kind that the
// processor does not run.
struct MaskForms {
  // Indexed by the value of LineMaskKind, so a new kind needs another slot here and a place in the
  // loop that fills it.
  ListFunction List[3];
  LineMaskKind Fastest = LineMaskKind::kPortable;
};

const MaskForms& Forms() {
  static const MaskForms forms = [] {
    MaskForms f;
    // Goes from slowest to fastest, so the last runnable kind stays in Fastest. With AVX2 but no
    // AVX-512, List becomes portable, AVX2, portable and Fastest is kAvx2.
    for (LineMaskKind kind :
         {LineMaskKind::kPortable, LineMaskKind::kAvx2, LineMaskKind::kAvx512}) {
      MaskChoice c;
      if (Runnable(kind, &c)) f.Fastest = kind;
      f.List[static_cast<size_t>(kind)] = c.List;
    }
    return f;
  }();
  return forms;
}

}  // namespace

size_t ListLineEnds(LineMaskKind kind, const char* buf, size_t* at, size_t stop, uint32_t* ends,
                    bool* stray) {
  return Forms().List[static_cast<size_t>(kind)](buf, at, stop, ends, stray);
}

LineMaskKind FastestLineMasks() {
  return Forms().Fastest;
}

// Asks the processor again instead of reading the table, where a kind that cannot run is hidden
// behind the portable form.
bool LineMasksRunnable(LineMaskKind kind) {
  MaskChoice c;
  return Runnable(kind, &c);
}
