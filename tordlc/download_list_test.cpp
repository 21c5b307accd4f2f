#include "tordlc/download_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/strings.h"
#include "tordlc/piece_downloads.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::vector<std::pair<std::string, uint64_t>>>>;

// The list as the tally step reads it: each directory once, its files in the
// order of their first download, with their counts.
Pairs Contents(DownloadList& downloads) {
  Pairs out;
  for (const DirectoryDownloads* d : DownloadedDirectories(downloads)) {
    out.emplace_back(d->Directory, std::vector<std::pair<std::string, uint64_t>>{});
    for (const DownloadedFile& f : d->Files) out.back().second.emplace_back(f.FileName, f.Count);
  }
  return out;
}

// The plain list: one entry per download, a new entry behind every entry whose
// directory is less or equal, then read directory by directory as the tally
// step does.
struct ReferenceList {
  std::vector<std::pair<std::string, std::string>> entries;

  void Add(const std::string& dir, const std::string& name) {
    const std::string d = text::upper_case(dir).substr(0, 79);
    const std::string n = text::upper_case(name).substr(0, 12);
    auto at = entries.begin();
    while (at != entries.end() && !(d < at->first)) ++at;
    entries.insert(at, {d, n});
  }

  Pairs Contents() const {
    Pairs out;
    for (const auto& [dir, name] : entries) {
      if (out.empty() || out.back().first != dir) out.emplace_back(dir, decltype(out[0].second){});
      auto& files = out.back().second;
      auto it = std::find_if(files.begin(), files.end(), [&](auto& f) { return f.first == name; });
      if (it == files.end()) {
        files.emplace_back(name, 1);
      } else {
        ++it->second;
      }
    }
    return out;
  }
};

// Random directories and names of few characters, so that directories share
// beginnings and names repeat; both cases and a country-table pair that
// upper-case to the same text.
struct RandomTexts {
  std::mt19937 rng;
  std::string Text(const std::string& chars, int min_len, int max_len) {
    std::string s(std::uniform_int_distribution<int>(min_len, max_len)(rng), ' ');
    for (char& c : s) c = chars[std::uniform_int_distribution<size_t>(0, chars.size() - 1)(rng)];
    return s;
  }
  std::string Directory(int min_len, int max_len) {
    return Text("Dd:\\\\F2f\x81\x9a", min_len, max_len);
  }
  std::string Name(int min_len, int max_len) { return Text("AaBb.\x84\x8e", min_len, max_len); }
};

class DownloadListTest : public ::testing::Test {
 protected:
  DownloadList downloads;
};

TEST_F(DownloadListTest, OrderOfDirectoriesAndArrivalWithin) {
  EXPECT_TRUE(NoDownloads(downloads));
  AddDownload(downloads, "D:\\A\\", "X.ZIP");
  EXPECT_FALSE(NoDownloads(downloads));
  AddDownload(downloads, "D:\\FILES\\", "ONE.ZIP");
  AddDownload(downloads, "D:\\A\\", "B.ZIP");
  AddDownload(downloads, "D:\\FILES\\NEW\\", "N.ZIP");
  AddDownload(downloads, "D:\\FILES2\\", "TWO.ZIP");
  AddDownload(downloads, "D:\\A\\", "X.ZIP");
  AddDownload(downloads, "C:\\UP\\", "U.ZIP");  // a new head
  const Pairs expected = {
      {"C:\\UP\\", {{"U.ZIP", 1}}},         {"D:\\A\\", {{"X.ZIP", 2}, {"B.ZIP", 1}}},
      {"D:\\FILES2\\", {{"TWO.ZIP", 1}}},  // '2' (50) before '\' (92)
      {"D:\\FILES\\", {{"ONE.ZIP", 1}}},   // a beginning before the longer text
      {"D:\\FILES\\NEW\\", {{"N.ZIP", 1}}},
  };
  EXPECT_EQ(Contents(downloads), expected);
  // Taken out, the same directories and files, and the list is empty.
  Pairs taken;
  for (const DirectoryDownloads& d : TakeDownloadedDirectories(downloads)) {
    taken.emplace_back(d.Directory, std::vector<std::pair<std::string, uint64_t>>{});
    for (const DownloadedFile& f : d.Files) taken.back().second.emplace_back(f.FileName, f.Count);
  }
  EXPECT_EQ(taken, expected);
  EXPECT_TRUE(NoDownloads(downloads));
  EXPECT_TRUE(DownloadedDirectories(downloads).empty());
}

TEST_F(DownloadListTest, UpperCasesAndCuts) {
  AddDownload(downloads, "d:\\files\\", "foo.zip");
  AddDownload(downloads, "D:\\FILES\\", "BAR.ZIP");
  AddDownload(downloads,
              "d:\\\x81"
              "ber\\",
              "\x82t\xe9.zip");  // country table; 0xE9 stays
  AddDownload(downloads, std::string(100, 'p'), "ABCDEFGHIJKLMNOP");
  const Pairs expected = {
      {"D:\\FILES\\", {{"FOO.ZIP", 1}, {"BAR.ZIP", 1}}},
      {"D:\\\x9a"
       "BER\\",
       {{"ET\xe9.ZIP", 1}}},
      {std::string(79, 'P'), {{"ABCDEFGHIJKL", 1}}},
  };
  EXPECT_EQ(Contents(downloads), expected);
  ClearDownloads(downloads);
  EXPECT_TRUE(NoDownloads(downloads));
  EXPECT_TRUE(DownloadedDirectories(downloads).empty());
}

TEST_F(DownloadListTest, NamesThatDifferOnlyInTrailingNulBytesStayApart) {
  // A damaged log may hold NUL bytes inside a logged name.
  const std::string nul(1, '\0');
  struct Case {
    const char* what;
    std::vector<std::string> names;  // added to one directory in this order
    std::vector<std::pair<std::string, uint64_t>> files;
  } cases[] = {
      {"one NUL behind", {"FOO", "FOO" + nul, "FOO"}, {{"FOO", 2}, {"FOO" + nul, 1}}},
      {"one and four NULs",
       {"FILE" + nul, "FILE" + nul + nul + nul + nul},
       {{"FILE" + nul, 1}, {"FILE" + nul + nul + nul + nul, 1}}},
      {"a NUL name and the empty name", {nul, ""}, {{nul, 1}, {"", 1}}},
      {"NULs up to the capacity",
       {"ABCDEFGH.ZI" + nul, "ABCDEFGH.ZI"},
       {{"ABCDEFGH.ZI" + nul, 1}, {"ABCDEFGH.ZI", 1}}},
  };
  for (const Case& c : cases) {
    ClearDownloads(downloads);
    for (const std::string& name : c.names)
      ASSERT_TRUE(AddDownload(downloads, "D:\\A\\", name)) << c.what;
    EXPECT_EQ(Contents(downloads), (Pairs{{"D:\\A\\", c.files}})) << c.what;
  }
}

TEST_F(DownloadListTest, PairLimitRefusesOnlyNewPairs) {
  downloads.PairLimit = 2;
  EXPECT_TRUE(AddDownload(downloads, "D:\\A\\", "X.ZIP"));
  EXPECT_TRUE(AddDownload(downloads, "D:\\B\\", "Y.ZIP"));
  EXPECT_FALSE(AddDownload(downloads, "D:\\C\\", "Z.ZIP"));  // adds nothing, not even its directory
  EXPECT_TRUE(AddDownload(downloads, "D:\\A\\", "X.ZIP"));   // a known pair needs no memory
  const Pairs expected = {{"D:\\A\\", {{"X.ZIP", 2}}}, {"D:\\B\\", {{"Y.ZIP", 1}}}};
  EXPECT_EQ(Contents(downloads), expected);
}

TEST_F(DownloadListTest, MatchesThePlainListOnRandomDownloads) {
  RandomTexts random{std::mt19937(20261220)};
  for (int round = 0; round < 5; ++round) {
    ClearDownloads(downloads);
    ReferenceList reference;
    for (int i = 0; i < 3000; ++i) {
      const std::string dir = random.Directory(0, round == 4 ? 90 : 6);
      const std::string name = random.Name(0, round == 4 ? 16 : 4);
      ASSERT_TRUE(AddDownload(downloads, dir, name));
      reference.Add(dir, name);
      // Reading the list midway must leave it as it was for the downloads
      // that follow.
      if (i % 1000 == 999) {
        ASSERT_EQ(Contents(downloads), reference.Contents()) << "after " << i + 1;
      }
    }
    ASSERT_EQ(Contents(downloads), reference.Contents()) << "round " << round;
  }
}

// A download as a log line names it, for PieceDownloads.
LoggedDownload Logged(const std::string& dir, const std::string& name) {
  LoggedDownload d;
  d.Directory = dir;
  std::copy(name.begin(), name.end(), d.FileName);
  d.FileNameLength = name.size();
  return d;
}

DownloadBatch BatchOf(const PieceDownloads& piece) {
  DownloadBatch batch;
  piece.FillBatch(batch);
  return batch;
}

TEST_F(DownloadListTest, BatchIsAddedWholeOrNotAtAll) {
  downloads.PairLimit = 2;
  ASSERT_TRUE(AddDownload(downloads, "D:\\A\\", "X.ZIP"));
  PieceDownloads piece;
  for (const auto& [dir, name] : {std::pair{"d:\\a\\", "x.zip"},
                                  {"D:\\B\\", "Y.ZIP"},
                                  {"D:\\A\\", "X.ZIP"},
                                  {"D:\\C\\", "Z.ZIP"}}) {
    piece.Add(Logged(dir, name));
  }
  // Two new pairs where one is left: nothing of the batch is added.
  EXPECT_FALSE(AddDownloads(downloads, BatchOf(piece)));
  EXPECT_EQ(Contents(downloads), (Pairs{{"D:\\A\\", {{"X.ZIP", 1}}}}));
  piece.Clear();
  piece.Add(Logged("D:\\B\\", "Y.ZIP"));
  piece.Add(Logged("d:\\a\\", "X.ZIP"));
  EXPECT_TRUE(AddDownloads(downloads, BatchOf(piece)));
  EXPECT_EQ(Contents(downloads), (Pairs{{"D:\\A\\", {{"X.ZIP", 2}}}, {"D:\\B\\", {{"Y.ZIP", 1}}}}));
}

TEST_F(DownloadListTest, BatchThatNamesAPairTwiceCountsItOnce) {
  // Two spellings of one directory and of one name, both new to the list.
  DownloadBatch batch;
  batch.Directories = {"D:\\A\\", "d:\\a\\"};
  batch.Pairs = {{0, "X.ZIP", 2}, {1, "Y.ZIP", 1}, {1, "x.zip", 3}};
  ASSERT_TRUE(AddDownloads(downloads, batch));
  EXPECT_EQ(Contents(downloads), (Pairs{{"D:\\A\\", {{"X.ZIP", 5}, {"Y.ZIP", 1}}}}));
}

TEST_F(DownloadListTest, BatchesOfPiecesMatchTheDownloadsOneByOne) {
  RandomTexts random{std::mt19937(20261221)};
  // Pieces of 1 to 300 downloads, the list read midway now and then.
  ReferenceList reference;
  PieceDownloads piece;
  for (int batch = 0; batch < 40; ++batch) {
    piece.Clear();
    const int n = std::uniform_int_distribution<int>(1, 300)(random.rng);
    std::vector<std::string> texts;  // the piece's downloads point into them
    texts.reserve(2 * n);
    for (int i = 0; i < n; ++i) {
      texts.push_back(random.Directory(1, 6));
      texts.push_back(random.Name(1, 12));
      piece.Add(Logged(texts[2 * i], texts[2 * i + 1]));
      reference.Add(texts[2 * i], texts[2 * i + 1]);
    }
    ASSERT_TRUE(AddDownloads(downloads, BatchOf(piece)));
    if (batch % 10 == 9) {
      ASSERT_EQ(Contents(downloads), reference.Contents()) << "after batch " << batch;
    }
  }
  ASSERT_EQ(Contents(downloads), reference.Contents());
}

}  // namespace
