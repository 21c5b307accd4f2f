#include "ticimport/tic_area.h"

#include "common/io_error.h"
#include "host/filesystem.h"

namespace ticimport {

RecordBytes EncodeTicArea(const TicAreaRecord& rec) {
  RecordBytes bytes{};
  TagField::store(bytes.data(), kTagOffset, rec.Tag);
  DirectoryField::store(bytes.data(), kDirectoryOffset, rec.Directory);
  LinksField::store(bytes.data(), kLinksOffset, rec.Links);
  return bytes;
}

TicAreaRecord DecodeTicArea(const uint8_t* bytes) {
  TicAreaRecord rec;
  rec.Tag = TagField::load(bytes, kTagOffset);
  rec.Directory = DirectoryField::load(bytes, kDirectoryOffset);
  rec.Links = LinksField::load(bytes, kLinksOffset);
  return rec;
}

namespace {

// Checks that an existing list can be replaced and creates the new one.
bool StartTicAreaFile(TicAreaFile& f) {
  // An existing list must be open for writing, as the BBS's own open would
  // need: a read-only TORVEL.TIC is left alone. A missing one is no error.
  dos::File probe;
  if (dos::open_file(probe, kTicAreaFileName, dos::kReadWrite)) {
    dos::close_file(probe);
  } else if (io::io_pending()) {
    const int code = io::io_result();
    if (code != io::kFileNotFound) {
      io::set_io_error(code);
      return false;
    }
  }
  return dos::begin_replace(f.replacement, kTicAreaFileName, kTicAreaTempName);
}

}  // namespace

bool OpenTicAreaFile(TicAreaFile& f) {
  f = TicAreaFile{};
  if (!dos::lock_directory_of(f.lock, kTicAreaFileName, host::kWaitUntilFree)) return false;
  if (!StartTicAreaFile(f)) {
    dos::release_lock(f.lock);
    return false;
  }
  f.open = true;
  return true;
}

bool WriteTicArea(TicAreaFile& f, const TicAreaRecord& rec) {
  if (!f.open) return false;
  const RecordBytes bytes = EncodeTicArea(rec);
  f.pending.insert(f.pending.end(), bytes.begin(), bytes.end());
  return f.pending.size() < kWriteBlockRecords * kRecordSize || FlushTicAreas(f);
}

bool FlushTicAreas(TicAreaFile& f) {
  if (!f.open) return false;
  if (f.pending.empty()) return true;
  const bool ok = dos::write_block(f.replacement.file, f.pending.data(), f.pending.size());
  f.pending.clear();
  return ok;
}

bool CommitTicAreaFile(TicAreaFile& f) {
  if (!f.open) return false;
  if (!FlushTicAreas(f)) {
    // The write's failure is the one to tell, not what the removal may add.
    const int code = io::io_result();
    const std::string reason(io::failure_reason());
    AbandonTicAreaFile(f);
    io::io_result();
    io::set_io_error(code, reason);
    return false;
  }
  f.open = false;
  const bool ok = dos::commit_replace(f.replacement);
  dos::release_lock(f.lock);
  return ok;
}

void AbandonTicAreaFile(TicAreaFile& f) {
  if (!f.open) return;
  f.open = false;
  dos::abandon_replace(f.replacement);
  dos::release_lock(f.lock);
}

}  // namespace ticimport
