#include "ticimport/tic_area.h"

#include "common/io_error.h"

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
  return f.NewList.begin(kTicAreaFileName, kTicAreaTempName);
}

}  // namespace

bool OpenTicAreaFile(TicAreaFile& f) {
  f = TicAreaFile{};
  if (!dos::lock_directory_of(f.DirectoryLock, kTicAreaFileName, host::kWaitUntilFree))
    return false;
  if (!StartTicAreaFile(f)) {
    dos::release_lock(f.DirectoryLock);
    return false;
  }
  f.Open = true;
  return true;
}

bool WriteTicArea(TicAreaFile& f, const TicAreaRecord& rec) {
  if (!f.Open) return false;
  const RecordBytes bytes = EncodeTicArea(rec);
  f.Pending.insert(f.Pending.end(), bytes.begin(), bytes.end());
  return f.Pending.size() < kWriteBlockRecords * kRecordSize || FlushTicAreas(f);
}

bool FlushTicAreas(TicAreaFile& f) {
  if (!f.Open) return false;
  if (f.Pending.empty()) return true;
  const bool ok = f.NewList.write(f.Pending.data(), f.Pending.size());
  f.Pending.clear();
  return ok;
}

bool CommitTicAreaFile(TicAreaFile& f) {
  if (!f.Open) return false;
  if (!FlushTicAreas(f)) {
    // The write's failure is the one to tell, not what the removal may add.
    const int code = io::io_result();
    const std::string reason(io::failure_reason());
    AbandonTicAreaFile(f);
    io::io_result();
    io::set_io_error(code, reason);
    return false;
  }
  f.Open = false;
  const bool ok = f.NewList.commit();
  dos::release_lock(f.DirectoryLock);
  return ok;
}

void AbandonTicAreaFile(TicAreaFile& f) {
  if (!f.Open) return;
  f.Open = false;
  f.NewList.abandon();
  dos::release_lock(f.DirectoryLock);
}

}  // namespace ticimport
