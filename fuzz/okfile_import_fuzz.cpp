// An OK-file, imported by ReqImport through the in-memory file system into a
// request list that holds one record and a torn partial one already.
//
// Properties: the list gains exactly the records that ImportLine gives for
// the lines of the file read as text (a line ends at CR LF, a lone CR or a
// lone LF, Ctrl-Z ends the file, lines are cut at 255), in
// line order, behind the whole record that was there (over the torn one);
// every record holds its
// fields within their capacities, upper-cased, and zeros in the reserved
// bytes; the screen shows each imported line with its password masked and
// each skipped line with its note.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "common/strings.h"
#include "fuzz/fuzz_host.h"
#include "reqtools/okfile_import.h"
#include "reqtools/request_list.h"

namespace {

void CheckRecord(const uint8_t* rec) {
  using namespace reqtools;
  FUZZ_CHECK(rec[kMagicNameOffset] <= MagicNameField::kCapacity);
  FUZZ_CHECK(rec[kFileSpecOffset] <= FileSpecField::kCapacity);
  FUZZ_CHECK(rec[kPasswordOffset] <= PasswordField::kCapacity);
  const RequestRecord r = DecodeRequestRecord(rec);
  FUZZ_CHECK(text::upper_case(r.MagicName) == r.MagicName);
  FUZZ_CHECK(text::upper_case(r.FileSpec) == r.FileSpec);
  FUZZ_CHECK(text::upper_case(r.Password) == r.Password);
  for (size_t i = kReservedOffset; i < kRecordSize; ++i) FUZZ_CHECK(rec[i] == 0);
  // Bytes behind each text are zero: the record is built the same way each time.
  const RecordBytes again = EncodeRequestRecord(r);
  FUZZ_CHECK(std::equal(again.begin(), again.end(), rec));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace reqtools;
  const std::string_view okfile(reinterpret_cast<const char*>(data), size);
  fuzzing::FakeHost host;
  const RecordBytes old = EncodeRequestRecord(RequestRecord{0, "OLD", "C:\\OLD\\*.*", ""});
  const std::string old_list = std::string(old.begin(), old.end()) + std::string(50, 'x');
  host.fs.add_file("/bbs/TORVEL.OKF", old_list);
  host.fs.add_file("/bbs/OK.TXT", std::string(okfile));

  FUZZ_CHECK(ReqImport({"OK.TXT", "1"}) == 0);

  std::string want_list(old.begin(), old.end());
  std::string shown;  // as the screen shows it: each line's bytes, then the line end
  ImportedLine got;
  for (const std::string& line : fuzzing::DosTextLines(okfile)) {
    ImportLine(line, 1, got);
    if (got.Kind == LineKind::kIgnored) continue;
    FUZZ_CHECK(got.Echo.size() == line.size());
    const size_t bang = line.find('!');
    FUZZ_CHECK(got.Echo.substr(0, bang) == line.substr(0, bang));
    if (got.Kind == LineKind::kSkipped) {
      shown +=
          cp437::to_utf8(got.Echo + "  (skipped: no blank between magic name and path)") + "\n";
      continue;
    }
    shown += cp437::to_utf8(got.Echo) + "\n";
    FUZZ_CHECK(got.Record[kStatusOffset] == 1);
    CheckRecord(got.Record.data());
    want_list.append(got.Record.begin(), got.Record.end());
  }
  // The torn record is written over by the first new one, and stays when
  // there is none.
  if (want_list.size() == old.size()) want_list = old_list;
  FUZZ_CHECK(host.fs.data("/bbs/TORVEL.OKF") == want_list);
  FUZZ_CHECK(host.term.output.size() >= shown.size());
  FUZZ_CHECK(
      host.term.output.compare(host.term.output.size() - shown.size(), shown.size(), shown) == 0);
  FUZZ_CHECK(host.fs.open_handles() == 0);
  FUZZ_CHECK(!io::io_pending());
  return 0;
}
