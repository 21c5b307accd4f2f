#include "reqtools/okfile_import.h"

#include <cstdlib>

#include "common/console.h"
#include "common/io_error.h"
#include "common/strings.h"
#include "host/terminal.h"
#include "host/textfile.h"

namespace reqtools {
namespace {

constexpr std::string_view kBanner = "Ok-file to Torvel v0.62\xE2";
constexpr std::string_view kMakerNotice = "Torvel host tools";

// The request list of this run. Records not yet written when the program is
// ended (Ctrl-C) are written by WritePendingAtExit.
RequestList the_list;

void WritePendingAtExit() {
  FlushRecords(the_list);
}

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

// upper-case-char of every byte, taken from the country table once per line
// batch rather than called per character.
struct UpperTable {
  uint8_t map[256];
  UpperTable() {
    for (int c = 0; c < 256; ++c) {
      map[c] = static_cast<uint8_t>(text::upper_case_char(static_cast<char>(c)));
    }
  }
};

// Stores text into a field of a cleared record, upper-cased.
template <typename Field>
void StoreUpperCase(const UpperTable& upper, RecordBytes& rec, size_t offset,
                    std::string_view text) {
  Field::store(rec.data(), offset, text);
  uint8_t* chars = rec.data() + offset + 1;
  for (size_t i = 0; i < rec[offset]; ++i) chars[i] = upper.map[chars[i]];
}

// Echo lines for redirected output, written in large pieces; on a terminal
// every line is written at once.
struct EchoBatch {
  std::string text;
  bool direct = true;
  void add(std::string_view line) {
    if (direct) return console::write_line(line);
    text.append(line);
    text.push_back('\n');
    if (text.size() >= 16384) flush();
  }
  void flush() {
    console::write(text);
    text.clear();
  }
};

void ShowUsage() {
  console::write_line("  USE: ReqImport <Ok-FileName> [Stat]");
  console::write_line();
  console::write_line("       Stat=0,1,2  (Default=0)");
  console::write_line();
}

void ReportWriteFailure() {
  console::write_line("Error writing " + std::string(kRequestListName) + ": only the first " +
                      std::to_string(the_list.written) + " imported lines were stored.");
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

namespace {

// Handles one line as ImportLine does, with the upper-case table at hand.
void ImportLineWith(const UpperTable& upper, std::string_view line, uint8_t status,
                    ImportedLine& out) {
  out.kind = LineKind::kIgnored;
  if (line.empty() || line[0] == ';') return;
  out.kind = LineKind::kImported;
  MaskPassword(line, out.echo);
  std::string_view rest = line;
  std::string_view magic, password;
  bool password_taken = false;
  if (rest[0] == '@') {
    const size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) {
      out.kind = LineKind::kSkipped;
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
  out.record.fill(0);
  out.record[kStatusOffset] = status;
  StoreUpperCase<MagicNameField>(upper, out.record, kMagicNameOffset, magic);
  StoreUpperCase<FileSpecField>(upper, out.record, kFileSpecOffset, rest);
  StoreUpperCase<PasswordField>(upper, out.record, kPasswordOffset, password);
}

}  // namespace

void ImportLine(std::string_view line, uint8_t status, ImportedLine& out) {
  const UpperTable upper;
  ImportLineWith(upper, line, status, out);
}

int ReqImport(const std::vector<std::string>& args) {
  console::write_line(kBanner);
  console::write_line(kMakerNotice);
  console::write_line();
  if (args.empty()) {
    ShowUsage();
    return 0;
  }
  if (!OpenForImport(the_list)) return 0;
  static bool hooked = false;
  if (!hooked) hooked = std::atexit(WritePendingAtExit) == 0;
  dos::TextReader okfile(1 << 20);
  if (!okfile.open(args[0], dos::kReadOnly)) {
    io::io_result();
    CloseRequestList(the_list);
    return 0;
  }
  const uint8_t status = StatusOfRun(args);
  const UpperTable upper;
  EchoBatch echo;
  echo.direct = host::terminal().output_is_terminal();
  std::string line;
  ImportedLine got;
  bool stored = true;
  while (stored && okfile.read_line(line)) {
    ImportLineWith(upper, line, status, got);
    if (got.kind == LineKind::kIgnored) continue;
    if (got.kind == LineKind::kSkipped) {
      echo.add(got.echo + "  (skipped: no blank between magic name and path)");
      continue;
    }
    echo.add(got.echo);
    stored = QueueRecord(the_list, got.record);
  }
  // A read error ends the import; the lines read before it are stored.
  const bool read_failed = io::io_result() != 0;
  // The OK-file was only read: a failure to close it loses nothing.
  okfile.close();
  io::io_result();
  echo.flush();
  if (read_failed) {
    console::write_line("Error reading " + args[0] +
                        ": the lines behind the error were not imported.");
  }
  if (stored) stored = FlushRecords(the_list);
  if (!stored) ReportWriteFailure();
  CloseRequestList(the_list);
  return 0;
}

}  // namespace reqtools
