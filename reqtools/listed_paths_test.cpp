#include "reqtools/listed_paths.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace reqtools {
namespace {

// The plain search that the tables must agree with.
bool AnyBeginsWith(const std::vector<std::string>& file_specs, std::string_view prefix) {
  for (const std::string& s : file_specs) {
    if (std::string_view(s).substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// Texts over few characters (backslashes among them), with NUL and bytes
// above 127, often prefixes of each other.
std::string RandomText(std::mt19937& rng) {
  static const char kChars[] = {'\\', 'A', 'B', '\0', '\xFF', '\x80'};
  const size_t n = std::uniform_int_distribution<size_t>(0, 12)(rng);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += kChars[rng() % sizeof kChars];
  return s;
}

TEST(ListedPaths, AgreesWithThePlainSearchWhileRecordsAreAddedInBlocksAndOneByOne) {
  std::mt19937 rng(7);
  ListedPaths table;
  table.Reserve(1000, 12000);  // less than the first block: the table grows from there
  std::vector<std::string> file_specs;
  for (int round = 0; round < 60; ++round) {
    // A first large block as read at the start, then blocks of all sizes,
    // across the growth of the table.
    const size_t block = round == 0 ? 3000 : (round % 3 == 0 ? rng() % 1500 : rng() % 3);
    for (size_t i = 0; i < block; ++i) {
      file_specs.push_back(RandomText(rng));
      table.Add(file_specs.back());
    }
    for (int q = 0; q < 40; ++q) {
      // Half the prefixes are cut from listed texts (some with the last byte
      // changed), half made up; with and without a backslash at the end.
      std::string prefix = RandomText(rng);
      if (q % 2 == 0 && !file_specs.empty()) {
        const std::string& s = file_specs[rng() % file_specs.size()];
        prefix = s.substr(0, rng() % (s.size() + 1));
        if (q % 4 == 0 && !prefix.empty()) prefix.back() = static_cast<char>(prefix.back() + 1);
      }
      ASSERT_EQ(table.AnyBeginsWith(prefix), AnyBeginsWith(file_specs, prefix))
          << "round " << round << ", prefix of " << prefix.size() << " bytes";
    }
  }
  EXPECT_EQ(table.Size(), file_specs.size());
  // After a clear, the FileSpecs of the last block come back alone, their
  // parts with them.
  table.Clear();
  EXPECT_FALSE(table.AnyBeginsWith(""));
  const std::vector<std::string> again(file_specs.end() - 50, file_specs.end());
  for (const std::string& s : again) table.Add(s);
  for (const std::string& s : file_specs) {
    for (size_t cut = s.find('\\'); cut != std::string::npos; cut = s.find('\\', cut + 1)) {
      const std::string prefix = s.substr(0, cut + 1);
      ASSERT_EQ(table.AnyBeginsWith(prefix), AnyBeginsWith(again, prefix)) << prefix.size();
    }
  }
  table.Clear();
  table.Add("C:\\A\\*.*");
  EXPECT_TRUE(table.AnyBeginsWith("C:\\A\\"));
  EXPECT_FALSE(table.AnyBeginsWith("C:\\A\\*.*X"));
}

}  // namespace
}  // namespace reqtools
