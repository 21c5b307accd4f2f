// Line ends of buffered log text, listed 64 bytes at a time from bit masks of
// the LF and CR bytes. A portable form is always there; on x86-64 forms with
// 256-bit and 512-bit vector instructions are built as well and chosen when
// the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>

enum class LineMaskKind { kPortable, kAvx2, kAvx512 };

// Lists, with the form kind (one that the processor runs), the positions of
// the LFs in the 64-byte chunks of buf from *at on,
// chunk after chunk while *at is below stop, into ends in ascending order, and
// returns their number; *at moves to behind the last chunk looked at. A chunk
// that holds a CR not right in front of an LF ends the listing: of it only the
// LFs in front of that CR are listed and *stray is set. Looks at the byte
// behind each chunk, and ends must hold room for stop - *at + 64 entries.
size_t ListLineEnds(LineMaskKind kind, const char* buf, size_t* at, size_t stop, uint32_t* ends,
                    bool* stray);

// The fastest form that the processor runs (found once).
LineMaskKind FastestLineMasks();
// Whether the processor runs kind.
bool LineMasksRunnable(LineMaskKind kind);
