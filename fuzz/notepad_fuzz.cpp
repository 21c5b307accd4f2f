// A notepad TORDLC.DAT of any length, loaded by LoadNotepad through the
// in-memory file system, saved again and loaded once more.
//
// Properties: a file of a whole record loads without a message and its
// first 1024 bytes become the record; a shorter one gives "Error reading
// notepadfile" and the bytes it has, zeros behind them; the stamps are the
// little-endian words at their offsets; encoding the decoded record gives its
// bytes back; the saved notepad is exactly that record and loads as the same.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_host.h"
#include "tordlc/notepad.h"

namespace {

uint32_t Le32At(const std::array<uint8_t, kNotepadSize>& raw, size_t at) {
  return raw[at] | raw[at + 1] << 8 | raw[at + 2] << 16 | static_cast<uint32_t>(raw[at + 3]) << 24;
}

bool SameRecord(const NotepadRecord& a, const NotepadRecord& b) {
  return a.LastRunStamp == b.LastRunStamp && a.ResumeStamps == b.ResumeStamps && a.Raw == b.Raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FakeHost host;
  host.fs.add_file("/bbs/TORDLC.DAT", std::string(reinterpret_cast<const char*>(data), size));

  NotepadRecord notepad;
  FUZZ_CHECK(LoadNotepad(notepad));
  std::array<uint8_t, kNotepadSize> want{};
  std::copy(data, data + std::min(size, kNotepadSize), want.begin());
  FUZZ_CHECK(host.term.output ==
             (size >= kNotepadSize ? std::string() : std::string("Error reading notepadfile\n")));
  FUZZ_CHECK(notepad.Raw == want);
  FUZZ_CHECK(notepad.LastRunStamp == Le32At(want, 0));
  for (int slot = 1; slot <= kLogSlots; ++slot) {
    FUZZ_CHECK(notepad.ResumeStamps[slot - 1] == Le32At(want, ResumeStampOffset(slot)));
  }
  FUZZ_CHECK(EncodeNotepad(notepad) == want);
  FUZZ_CHECK(SameRecord(DecodeNotepad(want), notepad));

  const NotepadRecord loaded = notepad;
  host.term.output.clear();
  dos::Replacement saved;
  FUZZ_CHECK(PrepareNotepad(notepad, saved) && saved.commit());
  FUZZ_CHECK(host.term.output.empty());
  FUZZ_CHECK(host.fs.data("/bbs/TORDLC.DAT") == std::string(want.begin(), want.end()));
  notepad = NotepadRecord{};
  FUZZ_CHECK(LoadNotepad(notepad));
  FUZZ_CHECK(SameRecord(notepad, loaded));
  FUZZ_CHECK(host.fs.open_handles() == 0);
  FUZZ_CHECK(!io::io_pending());
  return 0;
}
