// A TIC.CFG, converted by TicImport through the in-memory file system into
// TORVEL.TIC (an old list stands there already).
//
// Properties: the run succeeds and TORVEL.TIC holds exactly the records that
// ConvertTickConfig gives for the lines of the file read as text, one
// 512-byte record per area, and nothing of the old list (a file without any
// area fails the run and keeps the old list); every record holds
// its fields within their capacities, Tag and Directory upper-cased, zeros
// everywhere else; no new file is left beside the list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/strings.h"
#include "fuzz/fuzz_host.h"
#include "ticimport/tic_area.h"
#include "ticimport/tic_import.h"
#include "ticimport/tick_config.h"

namespace {

void CheckRecord(const uint8_t* rec) {
  using namespace ticimport;
  FUZZ_CHECK(rec[kTagOffset] <= TagField::kCapacity);
  FUZZ_CHECK(rec[kDirectoryOffset] <= DirectoryField::kCapacity);
  FUZZ_CHECK(rec[kLinksOffset] <= LinksField::kCapacity);
  const TicAreaRecord r = DecodeTicArea(rec);
  FUZZ_CHECK(text::upper_case(r.Tag) == r.Tag);
  FUZZ_CHECK(text::upper_case(r.Directory) == r.Directory);
  const RecordBytes again = EncodeTicArea(r);
  FUZZ_CHECK(std::equal(again.begin(), again.end(), rec));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ticimport;
  const std::string_view config(reinterpret_cast<const char*>(data), size);
  fuzzing::FakeHost host;
  host.fs.add_file("/bbs/TORVEL.TIC", std::string(700, 'o'));
  host.fs.add_file("/bbs/TIC.CFG", std::string(config));

  const RunOutcome outcome = TicImport({});

  const std::vector<std::string> lines = fuzzing::DosTextLines(config);
  size_t next = 0;
  const LineSource source = [&](std::string& line) {
    if (next == lines.size()) return false;
    line = lines[next++];
    return true;
  };
  std::string want;
  size_t started = 0;
  const AreaHandlers handlers{[&](const TicAreaRecord&) { ++started; },
                              [&](const TicAreaRecord& area) {
                                const RecordBytes rec = EncodeTicArea(area);
                                CheckRecord(rec.data());
                                want.append(rec.begin(), rec.end());
                                return true;
                              }};
  FUZZ_CHECK(ConvertTickConfig(source, handlers));
  FUZZ_CHECK(started * kRecordSize == want.size());
  // Without any area the run fails and the old list stays.
  FUZZ_CHECK(outcome.ExitCode == (started == 0 ? 1 : 0));
  FUZZ_CHECK(outcome.Failure.empty() == (started != 0));
  if (started == 0) want = std::string(700, 'o');
  FUZZ_CHECK(host.fs.data("/bbs/TORVEL.TIC") == want);
  FUZZ_CHECK(host.fs.names("/bbs") == (std::vector<std::string>{"TIC.CFG", "TORVEL.TIC"}));
  FUZZ_CHECK(host.fs.open_handles() == 0);
  FUZZ_CHECK(!io::io_pending());
  return 0;
}
