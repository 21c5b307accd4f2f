// A journal TORDLC.JNL of any bytes, read by ParseJournal and acted on by
// RecoverInterruptedRun through the in-memory file system, beside a list and
// the notepad with their new files and files of others.
//
// Properties: only bytes that do not begin as a journal (nor with zeros) are
// refused; a committed journal is no longer committed when its last byte is
// cut off or any byte in front of its commit entry is changed, and without its
// commit entry it names the same files; the files it names, written again
// with a commit entry, read back as the same committed journal. The recovery
// touches no file but the list, the notepad, their working names and the
// journal; when it fails, nothing has changed.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/strings.h"
#include "fuzz/fuzz_host.h"
#include "tordlc/journal_format.h"
#include "tordlc/update.h"

namespace {

bool SameFiles(const JournalContent& a, const JournalContent& b) {
  if (a.Files.size() != b.Files.size()) return false;
  for (size_t i = 0; i < a.Files.size(); ++i) {
    if (a.Files[i].Target != b.Files[i].Target || a.Files[i].Temp != b.Files[i].Temp) return false;
  }
  return true;
}

void CheckParse(std::string_view bytes) {
  JournalContent content;
  const bool journal = ParseJournal(bytes, &content);
  constexpr std::string_view kHead("TORDLC JOURNAL\x1A\0", 16);
  const std::string_view head = bytes.substr(0, kHead.size());
  const bool zeros = head.find_first_not_of('\0') == std::string_view::npos;
  FUZZ_CHECK(journal == (zeros || kHead.substr(0, head.size()) == head));
  if (!journal) return;

  // The files named, written again as a committed journal.
  JournalBytes again = JournalHead();
  for (const NamedFile& f : content.Files) {
    const JournalBytes entry = TakeEntry(f.Target, f.Temp);
    again.insert(again.end(), entry.begin(), entry.end());
  }
  const uint64_t hash = JournalHash(kJournalHashStart, again.data(), again.size());
  const JournalBytes commit = CommitEntry(static_cast<uint32_t>(content.Files.size()), hash);
  again.insert(again.end(), commit.begin(), commit.end());
  JournalContent reread;
  FUZZ_CHECK(ParseJournal(
      std::string_view(reinterpret_cast<const char*>(again.data()), again.size()), &reread));
  FUZZ_CHECK(reread.Committed && SameFiles(reread, content));

  if (!content.Committed) return;
  JournalContent cut;
  FUZZ_CHECK(ParseJournal(bytes.substr(0, bytes.size() - 1), &cut) && !cut.Committed);
  FUZZ_CHECK(ParseJournal(bytes.substr(0, bytes.size() - commit.size()), &cut));
  FUZZ_CHECK(!cut.Committed && SameFiles(cut, content));
  // One byte in front of the commit entry changed, picked by the input.
  std::string changed(bytes);
  const size_t at =
      (bytes.size() * 131 + static_cast<uint8_t>(bytes[0])) % (bytes.size() - commit.size());
  changed[at] = static_cast<char>(changed[at] ^ (1 << (bytes.size() % 8)));
  FUZZ_CHECK(!ParseJournal(changed, &cut) || !cut.Committed);
}

// The files of the fake host, by path.
std::map<std::string, std::string> Files(const host::MemFileSystem& fs) {
  std::map<std::string, std::string> files;
  for (const char* dir : {"/bbs", "/d/A", "/d", "/etc"}) {
    for (const std::string& name : fs.names(dir)) {
      const std::string path = std::string(dir) + "/" + name;
      files[path] = fs.data(path);
    }
  }
  return files;
}

// A file that a recovery may change: the list, the notepad, their working
// names (in any spelling of the list's and the notepad's names) and the
// journal.
bool Ours(const std::string& path) {
  const size_t cut = path.rfind('/');
  const std::string dir = path.substr(0, cut), name = text::upper_case(path.substr(cut + 1));
  const auto starts = [&](std::string_view s) { return name.compare(0, s.size(), s) == 0; };
  if (dir == "/d/A") return name == "FILES.BBS" || starts("FILES.DLC");
  return dir == "/bbs" && (name == "TORDLC.DAT" || name == "TORDLC.JNL" || starts("TORDLC.NEW"));
}

void CheckRecovery(std::string_view bytes) {
  fuzzing::FakeHost host;
  host::MemFileSystem& fs = host.fs;
  fs.add_file("/bbs/TORDLC.JNL", std::string(bytes));
  fs.add_file("/bbs/TORDLC.DAT", "old notepad");
  fs.add_file("/bbs/TORDLC.NEW", "new notepad");
  fs.add_file("/bbs/TORVEL.CFG", "configuration");
  fs.add_file("/d/A/FILES.BBS", "old list");
  fs.add_file("/d/A/FILES.DLC", "new list");
  fs.add_file("/d/A/FILES.DLC.1", "another new list");
  fs.add_file("/d/A/ARC.EXE", "a download");
  fs.add_file("/etc/passwd", "root");
  const std::map<std::string, std::string> before = Files(fs);

  std::string failed;
  const Recovery r = RecoverInterruptedRun(&failed);
  const std::map<std::string, std::string> after = Files(fs);
  if (r == Recovery::kFailed) {
    FUZZ_CHECK(after == before);
    return;
  }
  FUZZ_CHECK(!fs.exists("/bbs/TORDLC.JNL"));
  std::map<std::string, std::string> all = before;
  all.insert(after.begin(), after.end());
  for (const auto& entry : all) {
    const std::string& path = entry.first;
    const auto was = before.find(path), is = after.find(path);
    const bool same = (was == before.end()) == (is == after.end()) &&
                      (was == before.end() || was->second == is->second);
    FUZZ_CHECK(same || Ours(path));
  }
  FUZZ_CHECK(fs.open_handles() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckParse(bytes);
  CheckRecovery(bytes);
  return 0;
}
