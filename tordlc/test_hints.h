// What the whole-program tests look at in a hint file TORDLC.HNT.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "common/le.h"
#include "tordlc/scan_hints.h"

// The entries of a hint file: its bytes without the hashes that tie it to its
// notepad (which holds the start of the run).
inline std::string HintEntries(const std::string& bytes) {
  return bytes.size() == kHintsSize ? bytes.substr(24, 320)
                                    : "size " + std::to_string(bytes.size());
}

// True when hints is a whole hint file that belongs to the notepad's bytes.
inline bool HintsBelongTo(const std::string& hints, const std::string& notepad) {
  if (notepad.size() != kNotepadSize) return false;
  std::array<uint8_t, kNotepadSize> raw;
  std::copy(notepad.begin(), notepad.end(), raw.begin());
  ScanHints decoded;
  return DecodeHints(hints, NotepadHash(raw), &decoded);
}

// True when hints is a whole hint file, of whichever notepad.
inline bool WholeHints(const std::string& hints) {
  if (hints.size() != kHintsSize) return false;
  ScanHints decoded;
  return DecodeHints(hints, le::get_u64(reinterpret_cast<const uint8_t*>(hints.data()), 16),
                     &decoded);
}
