#include "tordlc/notepad.h"

#include "common/io_error.h"
#include "common/le.h"
#include "host/console.h"
#include "host/dos.h"
#include "host/filesystem.h"
#include "host/host_path.h"
#include "tordlc/timestamps.h"

namespace {

// The name of the new notepad until it replaces the old one.
constexpr char kNewNotepadName[] = "TORDLC.NEW";
constexpr size_t kLastRunStampAt = 0;

}  // namespace

bool LockBbs(dos::Lock& lock) {
  if (dos::lock_directory_of(lock, kNotepadName, kBbsLockWaitMs)) return true;
  const int code = io::io_result();
  const std::string reason(io::failure_reason());
  // The notepad lies in the current directory; its host path cannot be had
  // when that directory cannot be listed.
  std::string host_path, dir;
  host::Err err = host::Err::kOk;
  if (dos::host_path_of(kNotepadName, &host_path)) {
    dir = host::parent_dir(host_path);
  } else if (!host::filesystem().current_dir(&dir, &err)) {
    dir = ".";
  }
  io::io_result();
  if (code == io::kLockViolation) {
    console::write_line("Another run holds this BBS - Program aborted!");
    console::report_failure("cannot lock", dir, "another run holds the BBS");
  } else {
    console::write_line(std::string("Can't lock the directory of ") + kNotepadName +
                        " - Program aborted!");
    if (reason.empty()) {
      console::report_failure("cannot lock", dir);
    } else {
      console::report_failure("cannot lock", dir, reason);
    }
  }
  return false;
}

NotepadRecord DecodeNotepad(const std::array<uint8_t, kNotepadSize>& raw) {
  NotepadRecord n;
  n.Raw = raw;
  n.LastRunStamp = le::get_u32(raw.data(), kLastRunStampAt);
  for (int slot = 1; slot <= kLogSlots; ++slot) {
    n.ResumeStamps[slot - 1] = le::get_u32(raw.data(), ResumeStampOffset(slot));
  }
  return n;
}

std::array<uint8_t, kNotepadSize> EncodeNotepad(const NotepadRecord& notepad) {
  std::array<uint8_t, kNotepadSize> raw = notepad.Raw;
  le::put_u32(raw.data(), kLastRunStampAt, notepad.LastRunStamp);
  for (int slot = 1; slot <= kLogSlots; ++slot) {
    le::put_u32(raw.data(), ResumeStampOffset(slot), notepad.ResumeStamps[slot - 1]);
  }
  return raw;
}

bool LoadNotepad(NotepadRecord& notepad) {
  if (io::io_result() != 0) console::write_line("I/O Error before reading notepadfile");
  std::array<uint8_t, kNotepadSize> raw{};
  dos::File f;
  // Read access is enough: the save writes a new file that replaces this one.
  // A notepad without write permission is thus still read, instead of giving
  // a "First run" that would count every log again (it is not replaced: the
  // save fails, and the lists stay as they were).
  const bool opened = dos::open_file(f, kNotepadName, dos::kReadOnly);
  if (io::io_result() != 0 || !opened) {
    dos::tell_if_not_regular(kNotepadName);
    // A notepad that is there but cannot be read, or one that the host cannot
    // tell about, must not make a first run: every log would be counted again
    // from its start.
    std::string host_path;
    const bool found = dos::host_path_of(kNotepadName, &host_path);
    io::io_result();
    host::FileStatus st;
    host::Err err = host::Err::kOk;
    if (!found || !dos::file_status(host_path, &st, &err) || st.type == host::FileType::kFile) {
      return false;
    }
    notepad = NotepadRecord{};
    return true;
  }
  const uint64_t size = dos::file_size(f);
  const bool sized = io::io_result() == 0;
  const bool complete = sized && dos::read_exact(f, raw.data(), raw.size());
  const int code = io::io_result();
  dos::close_file(f);
  io::io_result();
  // A short notepad is taken as far as it reaches; a read that fails on a
  // whole one is an I/O error.
  if (!sized || (!complete && size >= raw.size())) return false;
  if (code != 0 || !complete) console::write_line("Error reading notepadfile");
  notepad = DecodeNotepad(raw);
  return true;
}

void ShowLastRun(NotepadRecord& notepad) {
  console::set_text_colour(10);
  if (notepad.LastRunStamp != 0) {
    console::write_line("Last session was " + FormatStamp(notepad.LastRunStamp));
  } else {
    console::write_line("First run");
  }
  console::write_line();
  console::set_text_colour(3);
  notepad.LastRunStamp = CurrentStamp();
}

bool PrepareNotepad(const NotepadRecord& notepad, dos::Replacement& r, const dos::TempNote& note) {
  if (io::io_result() != 0) console::write_line("I/O Error before writing notepadfile");
  if (!r.begin(kNotepadName, kNewNotepadName, note)) return false;
  const std::array<uint8_t, kNotepadSize> raw = EncodeNotepad(notepad);
  if (!r.write(raw.data(), raw.size())) {
    const int code = io::io_result();
    r.abandon();
    io::set_io_error(code);
    return false;
  }
  return true;
}
