#include "reqtools/okfile_import.h"

#include <array>

#include "common/io_error.h"
#include "common/strings.h"
#include "host/console.h"
#include "host/exit_guard.h"
#include "host/textfile.h"

namespace reqtools {
namespace {

constexpr std::string_view kBanner = "Ok-file to Torvel v0.62\xE2";
constexpr std::string_view kMakerNotice = "Torvel host tools";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view WithoutLeadingBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Stores text into a field of a cleared record, upper-cased.
template <typename Field>
void StoreUpperCase(RecordBytes& rec, size_t offset, std::string_view text) {
  Field::store(rec.data(), offset, text);
  uint8_t* chars = rec.data() + offset + 1;
  const std::array<char, 256>& upper = text::upper_case_table();
  for (size_t i = 0; i < rec[offset]; ++i) chars[i] = static_cast<uint8_t>(upper[chars[i]]);
}

void ShowUsage() {
  console::write_line("  USE: ReqImport <Ok-FileName> [Stat]");
  console::write_line();
  console::write_line("       Stat=0,1,2  (Default=0)");
  console::write_line();
}

void ReportWriteFailure(const RequestList& list) {
  console::write_line("Error writing " + std::string(kRequestListName) + ": only the first " +
                      std::to_string(list.Written) + " imported lines were stored.");
}

}  // namespace

uint8_t ConvertStat(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  int64_t value = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0 || d >= base) return 0;
    value = value * base + d;
    if (value > int64_t{1} << 31) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return 0;
  return value >= 0 && value <= 2 ? static_cast<uint8_t>(value) : 2;
}

uint8_t StatusOfRun(const std::vector<std::string>& args) {
  return args.size() == 2 ? ConvertStat(args[1]) : 0;
}

void MaskPassword(std::string_view line, std::string& shown) {
  shown.assign(line);
  const size_t bang = shown.find('!');
  if (bang != std::string::npos) {
    for (size_t i = bang + 1; i < shown.size(); ++i) shown[i] = '*';
  }
}

void ImportLine(std::string_view line, uint8_t status, ImportedLine& out) {
  out.Kind = LineKind::kIgnored;
  if (line.empty() || line[0] == ';') return;
  out.Kind = LineKind::kImported;
  MaskPassword(line, out.Echo);
  std::string_view rest = line;
  std::string_view magic, password;
  bool password_taken = false;
  if (rest[0] == '@') {
    const size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) {
      out.Kind = LineKind::kSkipped;
      return;
    }
    magic = rest.substr(1, blank - 1);
    rest = WithoutLeadingBlanks(rest.substr(blank + 1));
    // "@NAME !pass path": the password stands between the magic name and the path.
    if (!rest.empty() && rest[0] == '!') {
      rest.remove_prefix(1);
      const size_t end = rest.find(' ');
      password = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view()
                                           : WithoutLeadingBlanks(rest.substr(end + 1));
      password_taken = true;
    }
  }
  if (!password_taken) {
    const size_t bang = rest.find('!');
    if (bang != std::string_view::npos) {
      password = rest.substr(bang + 1);
      // The character in front of the "!" separates path and password.
      rest = bang >= 2 ? rest.substr(0, bang - 1) : std::string_view();
    }
  }
  out.Record.fill(0);
  out.Record[kStatusOffset] = status;
  StoreUpperCase<MagicNameField>(out.Record, kMagicNameOffset, magic);
  StoreUpperCase<FileSpecField>(out.Record, kFileSpecOffset, rest);
  StoreUpperCase<PasswordField>(out.Record, kPasswordOffset, password);
}

namespace {

// The lines of the OK-file into the list: echoes, notes and queued records.
// False when the list could not be written; a read error ends the loop too
// (the pending code tells).
bool ImportLines(dos::TextReader& okfile, uint8_t status, RequestList& list) {
  std::string line;
  ImportedLine got;
  while (okfile.read_line(line)) {
    ImportLine(line, status, got);
    if (got.Kind == LineKind::kIgnored) continue;
    if (got.Kind == LineKind::kSkipped) {
      console::write_line(got.Echo + "  (skipped: no blank between magic name and path)");
      continue;
    }
    console::write_line(got.Echo);
    if (!QueueRecord(list, got.Record)) return false;
  }
  return true;
}

}  // namespace

int ReqImport(const std::vector<std::string>& args) {
  console::write_line(kBanner);
  console::write_line(kMakerNotice);
  console::write_line();
  if (args.empty()) {
    ShowUsage();
    return 0;
  }
  // The OK-file first: a run that has nothing to import makes no list.
  dos::TextReader okfile(1 << 20);
  if (!okfile.open(args[0], dos::kReadOnly, dos::PathSource::kCommandLine)) {
    io::io_result();
    console::report_failure("cannot open", args[0]);
    return 1;
  }
  RequestList list;
  if (!OpenForImport(list)) {
    console::report_failure("cannot open", kRequestListName);
    return 1;
  }
  // Records not yet written when the program is ended (Ctrl-C) are written
  // on the way out.
  const host::ExitGuard write_pending([&list] { FlushRecords(list); });
  bool stored = ImportLines(okfile, StatusOfRun(args), list);
  // A read error ends the import; the lines read before it are stored.
  const bool read_failed = io::io_result() != 0;
  const std::string read_failure(io::failure_reason());
  // The OK-file was only read: a failure to close it loses nothing.
  okfile.close();
  io::io_result();
  if (read_failed) {
    console::write_line("Error reading " + args[0] +
                        ": the lines behind the error were not imported.");
    console::report_failure("cannot read", args[0], read_failure);
  }
  if (stored) stored = FlushRecords(list);
  if (!stored) {
    ReportWriteFailure(list);
    console::report_failure("cannot write", kRequestListName);
  }
  // A close that fails may have lost records that their writes took.
  const bool closed = CloseRequestList(list);
  if (stored && !closed) console::report_failure("cannot write", kRequestListName);
  return read_failed || !stored || !closed ? 1 : 0;
}

}  // namespace reqtools
