#include "reqtools/enlist.h"

#include "common/strings.h"
#include "host/console.h"
#include "host/dos.h"
#include "host/host_path.h"
#include "host/paths.h"
#include "host/terminal.h"
#include "reqtools/request_list.h"

namespace reqtools {
namespace {

constexpr std::string_view kBanner = "ReqEnlist, Torvel host tools, v0.62\xE2";
constexpr size_t kProgressWidth = 75;

enum class Answer { kYes, kNo, kAll, kStop };

// The state of a run, made by ReqEnlist and handed to each step.
struct EnlistState {
  RequestList List;
  bool AllMode = false;
  bool Failed = false;  // a record could not be written, the list not read or a path not searched
};

void ShowUsage() {
  console::write_line();
  console::write_line("  USAGE: ReqEnlist <Path>");
}

// Shows the prompt for candidate and reads one key.
Answer AskOperator(EnlistState& state, const std::string& candidate) {
  console::write("Add: " + candidate + "*.*  (Y/N/A/S) ");
  const int key = console::read_key();
  if (key == host::kKeyFailed) {
    // No answer can be had: the run stops as on S and fails.
    console::write_line();
    state.Failed = true;
    return Answer::kStop;
  }
  if (key == 0) {
    // A key without a character: its scan code follows and is no answer of
    // its own, so it must not answer the next prompt.
    console::read_key();
    console::write_line();
    return Answer::kNo;
  }
  const char up = text::upper_case_char(static_cast<char>(key));
  console::write_line(std::string(1, up));
  switch (up) {
    case 'Y':
      return Answer::kYes;
    case 'A':
      return Answer::kAll;
    case 'S':
      return Answer::kStop;
    default:
      return Answer::kNo;
  }
}

// Appends the record of an accepted candidate, unless another run listed it
// meanwhile; a failed write (full disk) is shown, and the run goes on.
void AddCandidate(EnlistState& state, const std::string& candidate) {
  const RequestRecord rec = BuildRequestRecord(0, "", candidate + "*.*", "");
  const Added added = AppendUnlisted(state.List, candidate, EncodeRequestRecord(rec));
  if (added == Added::kFailed || added == Added::kUnreadable) {
    const bool write = added == Added::kFailed;
    console::write_line(std::string(write ? "Error writing " : "Error reading ") +
                        std::string(kRequestListName) + ": " + candidate + " not added.");
    console::report_failure(write ? "cannot write" : "cannot read", kRequestListName);
    state.Failed = true;
  }
}

// Offers the unlisted subdirectories of one path. False when the operator stopped.
bool EnlistPath(EnlistState& state, const std::string& path) {
  console::write_line();
  state.AllMode = false;
  const std::string base = text::add_backslash(path);
  dos::SearchRec entry;
  bool found =
      dos::find_first(base + "*.*", dos::kAttrDirectory, entry, host::PathSource::kCommandLine);
  if (!found && entry.failed != host::Err::kOk && entry.failed != host::Err::kNotFound &&
      entry.failed != host::Err::kPathNotFound) {
    // A path that does not exist offers nothing; one that cannot be listed
    // is told, and the run ends with exit code 1.
    console::report_failure("cannot list", path, host::reason_text(entry.failed));
    state.Failed = true;
  }
  for (; found; found = dos::find_next(entry)) {
    if (entry.name.empty() || entry.name[0] == '.') continue;
    const std::string candidate = CandidatePath(path, entry.name);
    // An entry that could not be looked at may be a subdirectory.
    if (entry.error != host::Err::kOk) {
      console::write_line("Error reading " + base + ": " + candidate + " not offered.");
      console::report_failure("cannot read", candidate, host::reason_text(entry.error));
      state.Failed = true;
      continue;
    }
    if (!(entry.attr & dos::kAttrDirectory)) continue;
    console::progress(text::pad_right(candidate, kProgressWidth));
    const Listing listing = LookUp(state.List, candidate);
    // A candidate that might be listed already is never offered.
    if (listing == Listing::kUnreadable) {
      console::write_line("Error reading " + std::string(kRequestListName) + ": " + candidate +
                          " not offered.");
      console::report_failure("cannot read", kRequestListName);
      state.Failed = true;
      continue;
    }
    if (listing == Listing::kListed) continue;
    Answer answer = Answer::kAll;
    if (!state.AllMode) answer = AskOperator(state, candidate);
    if (answer == Answer::kStop) return false;
    if (answer == Answer::kAll) state.AllMode = true;
    if (answer == Answer::kYes || answer == Answer::kAll) AddCandidate(state, candidate);
  }
  return true;
}

// The DOS paths of the command line's paths: a host path (beginning with /)
// becomes the DOS path of the drive that holds it, so that the records name
// what the BBS can find. False, with one line on standard error, when one
// lies on no drive.
bool DosPathsOf(const std::vector<std::string>& args, std::vector<std::string>* paths) {
  for (const std::string& arg : args) {
    std::string dos_path = arg;
    host::Err err = host::Err::kOk;
    if (host::is_typed_host_path(arg) && !host::to_dos_path(arg, &dos_path, &err)) {
      if (err == host::Err::kPathNotFound) {
        console::note(arg +
                      " lies on no DOS drive (set DOSDRIVE_<letter> to a directory that "
                      "holds it)");
      } else {
        console::report_failure("cannot look at", arg, host::reason_text(err));
      }
      return false;
    }
    paths->push_back(dos_path);
  }
  return true;
}

}  // namespace

std::string CandidatePath(std::string_view path, std::string_view name) {
  const std::string d = text::upper_case(text::add_backslash(path) + std::string(name) + "\\");
  return FileSpecField::cut(d);
}

int ReqEnlist(const std::vector<std::string>& args) {
  console::write_line(kBanner);
  if (args.empty()) {
    ShowUsage();
    console::write_line();
    return 0;
  }
  std::vector<std::string> paths;
  if (!DosPathsOf(args, &paths)) return 1;
  EnlistState state;
  if (!OpenForEnlisting(state.List)) {
    console::write_line();
    console::write_line(std::string(kRequestListName) + " not found in current directory.");
    ShowUsage();
    console::write_line();
    console::report_failure("cannot open", kRequestListName);
    return 1;
  }
  for (const std::string& path : paths) {
    if (!EnlistPath(state, path)) break;
  }
  // A close that fails may have lost records that their writes took.
  if (!CloseRequestList(state.List)) {
    console::report_failure("cannot write", kRequestListName);
    state.Failed = true;
  }
  console::write_line();
  return state.Failed ? 1 : 0;
}

}  // namespace reqtools
