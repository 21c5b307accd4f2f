/*
 * Tests the journal's encoding and reading against each other: a builder strings entries together,
 * the parser reads the bytes back, and the result is compared as one short text. The cases cover
 * whole journals, journals cut off or zeroed at various places, and bytes that are no journal.
 * Separate tests tamper with the commit entry and with the bytes it covers, since a wrong
 * "committed" is the costly mistake.
 */
#include "tordlc/journal_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A journal built entry by entry, as a run writes it.
struct Builder {
  std::string bytes;
  uint32_t taken = 0;

  Builder() { Add(JournalHead()); }
  Builder& Add(const JournalBytes& entry) {
    bytes.append(entry.begin(), entry.end());
    return *this;
  }
  Builder& Take(const std::string& target, const std::string& temp) {
    // Counts every 'T' entry, including one that a later Free gives up, because the commit entry
    // counts entries and not surviving files.
    ++taken;
    return Add(TakeEntry(target, temp));
  }
  Builder& Free(const std::string& temp) { return Add(FreeEntry(temp)); }
  Builder& Commit() {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // The hash covers the bytes before the commit entry is appended; p points into bytes and is
    // used up before Add can move them.
    return Add(CommitEntry(taken, JournalHash(kJournalHashStart, p, bytes.size())));
  }
};

// The new files as "target<temp" texts, and whether the journal is committed.
std::string Read(const std::string& bytes) {
  JournalContent c;
  if (!ParseJournal(bytes, &c)) return "not a journal";
  std::string out = c.Committed ? "committed:" : "open:";
  for (const NamedFile& f : c.Files) out += " " + f.Target + "<" + f.Temp;
  return out;
}

const std::string kList = "/d/A/FILES.BBS", kNew = "/d/A/FILES.DLC";
const std::string kPad = "/bbs/TORDLC.DAT", kPadNew = "/bbs/TORDLC.NEW";

TEST(JournalFormat, ReadsTheEntriesOfARun) {
  const std::string two = Builder().Take(kList, kNew).Take(kPad, kPadNew).Commit().bytes;
  // Two 'T' entries and one 'F' are committed with a count of 2, yet only the second name is read
  // back.
  const std::string given_up =
      Builder().Take(kList, kNew).Take(kList, kNew + ".1").Free(kNew).Commit().bytes;
  struct Case {
    const char* what;
    std::string bytes;
    std::string read;
  } cases[] = {
      {"empty (killed right after it was made)", "", "open:"},
      {"cut inside its head", two.substr(0, 5), "open:"},
      {"a head of zeros (the power failed)", std::string(16, '\0'), "open:"},
      {"head only", Builder().bytes, "open:"},
      {"two new files, committed", two,
       "committed: " + kList + "<" + kNew + " " + kPad + "<" + kPadNew},
      {"not committed", Builder().Take(kList, kNew).bytes, "open: " + kList + "<" + kNew},
      {"a name given up", given_up, "committed: " + kList + "<" + kNew + ".1"},
      {"an entry cut off", two.substr(0, 16 + 5), "open:"},
      {"the commit entry cut off", two.substr(0, two.size() - 1),
       "open: " + kList + "<" + kNew + " " + kPad + "<" + kPadNew},
      {"bytes behind the commit entry", two + "x",
       "open: " + kList + "<" + kNew + " " + kPad + "<" + kPadNew},
      {"an entry written as zeros is passed over",
       Builder().Add(JournalBytes(TakeEntry(kList, kNew).size(), 0)).Take(kPad, kPadNew).bytes,
       "open: " + kPad + "<" + kPadNew},
      {"an unknown entry ends the reading", Builder().Take(kList, kNew).bytes + "Q" + two,
       "open: " + kList + "<" + kNew},
      {"another file", "TORDLC JOURNAX", "not a journal"},
      {"a text", "FILES.BBS", "not a journal"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.bytes), c.read) << c.what;
}

// Starts from a commit entry that is accepted, then changes one thing at a time: the count by one
// either way, then the lowest and the highest bit of the hash.
TEST(JournalFormat, CommitMustCountAndHashEveryEntry) {
  Builder b;
  b.Take(kList, kNew).Take(kPad, kPadNew);
  const auto* p = reinterpret_cast<const uint8_t*>(b.bytes.data());
  const uint64_t hash = JournalHash(kJournalHashStart, p, b.bytes.size());
  const auto with = [&](const JournalBytes& commit) {
    return b.bytes + std::string(commit.begin(), commit.end());
  };
  EXPECT_EQ(Read(with(CommitEntry(2, hash))).substr(0, 10), "committed:");
  EXPECT_EQ(Read(with(CommitEntry(1, hash))).substr(0, 5), "open:");
  EXPECT_EQ(Read(with(CommitEntry(3, hash))).substr(0, 5), "open:");
  EXPECT_EQ(Read(with(CommitEntry(2, hash ^ 1))).substr(0, 5), "open:");
  EXPECT_EQ(Read(with(CommitEntry(2, hash ^ (uint64_t{1} << 63)))).substr(0, 5), "open:");
}

TEST(JournalFormat, AnyByteChangedInFrontOfTheCommitLeavesItUncommitted) {
  const std::string journal = Builder().Take(kList, kNew).Take(kPad, kPadNew).Commit().bytes;
  // The fields of a commit entry have fixed widths, so one with any values gives the size to
  // subtract: 1 + 4 + 8 = 13 bytes.
  const size_t commit_at = journal.size() - CommitEntry(0, 0).size();
  for (size_t i = 0; i < commit_at; ++i) {
    for (const uint8_t flip : {0x01, 0x80}) {
      std::string changed = journal;
      changed[i] = static_cast<char>(changed[i] ^ flip);
      JournalContent c;
      // The result is ignored because a change within the head may make the bytes no journal at
      // all; what counts is that Committed stays false.
      ParseJournal(changed, &c);
      EXPECT_FALSE(c.Committed) << "byte " << i << " ^ " << int{flip};
    }
  }
}

TEST(JournalFormat, PathLengthsAreTakenAsStored) {
  // The path is 3 + 65000 + 10 = 65013 bytes long, which fits the u16 length but would turn
  // negative if read as a signed 16-bit number.
  const std::string long_path = "/d/" + std::string(65000, 'x') + "/FILES.BBS";
  const std::string journal = Builder().Take(long_path, "/d/FILES.DLC").Commit().bytes;
  EXPECT_EQ(Read(journal), "committed: " + long_path + "<" + "/d/FILES.DLC");
  // A length that reaches behind the end names nothing.
  std::string cut = Builder().Take(kList, kNew).bytes;
  // Byte 16, right behind the head, is the kind 'T'; bytes 17 and 18 are the target's length,
  // which becomes 65535.
  cut[17] = '\xFF';
  cut[18] = '\xFF';
  EXPECT_EQ(Read(cut), "open:");
}

}  // namespace
