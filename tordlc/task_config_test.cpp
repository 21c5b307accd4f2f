/*
 * Checks the configuration record's byte layout, the file names made from task arguments, and the
 * loading of several tasks. The loading tests place encoded records in an in-memory file system,
 * run the loader and compare the slots, settings and console text. The layout test checks the
 * encoder against literal offsets, since a mistake shared by encoder and decoder would go
 * unnoticed in the loading tests.
 */
#include "tordlc/task_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/fixture.h"

namespace {

using testing_support::HostPath;

// The other fields keep their defaults; passing another version gives a record that the loader
// refuses.
ConfigRecord Config(const std::string& log, uint8_t version = kConfigVersion) {
  ConfigRecord c;
  c.ConfigVersion = version;
  c.LogFileName = log;
  return c;
}

TEST(ConfigRecordLayout, FieldsStandAtTheirOffsets) {
  ConfigRecord c;
  c.ConfigVersion = 4;
  c.ExcludedPath = "D:\\OUT";
  c.LogFileName = "C:\\T.LOG";
  c.FileListStyle = 7;
  c.CounterLeftChar = '[';
  c.CounterRightChar = ']';
  c.CounterForAllFiles = true;
  c.CounterWidth = 3;
  c.CounterZeroFill = true;
  const std::string rec = EncodeConfigRecord(c);
  ASSERT_EQ(rec.size(), kConfigRecordSize);
  EXPECT_EQ(rec[0], 4);
  // The literal is split because D is a hex digit: written in one piece, "\x06D" would be read as
  // a single character.
  EXPECT_EQ(rec.substr(162, 7),
            "\x06"
            "D:\\OUT");
  EXPECT_EQ(rec.substr(482, 9),
            "\x08"
            "C:\\T.LOG");
  EXPECT_EQ(rec[3107], 7);
  // Covers bytes 9021 to 9029: the two characters, a gap, the flag at 9024, three gap bytes, the
  // width at 9028 and the zero fill at 9029. The explicit length 9 is needed because the text
  // contains zero bytes.
  EXPECT_EQ(rec.substr(9021, 9), std::string("[]\0\x01\0\0\0\x03\x01", 9));
  EXPECT_EQ(rec.find_first_not_of('\0', 9030), std::string::npos);

  // With this filling the length byte of ExcludedPath is 170, also above the capacity, so both
  // paths must come back cut to 79 characters.
  std::string bytes(kConfigRecordSize, '\xAA');  // the BBS's own settings everywhere else
  bytes[0] = 4;
  bytes[482] = static_cast<char>(200);  // a length above the capacity
  bytes[9024] = 2;                      // any nonzero byte is true
  bytes[9029] = 0;
  const ConfigRecord d = DecodeConfigRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(d.LogFileName, std::string(79, '\xAA'));
  EXPECT_EQ(d.ExcludedPath, std::string(79, '\xAA'));
  EXPECT_EQ(d.FileListStyle, 0xAA);
  EXPECT_EQ(d.CounterLeftChar, '\xAA');
  EXPECT_TRUE(d.CounterForAllFiles);
  EXPECT_FALSE(d.CounterZeroFill);
  EXPECT_EQ(d.CounterWidth, 0xAA);
}

// "00" is the only special case; "0" keeps its digit and names another file.
TEST(ConfigFileName, TaskNumberAsTyped) {
  EXPECT_EQ(ConfigFileName("00"), "TORVEL.CFG");
  EXPECT_EQ(ConfigFileName("0"), "TORVEL0.CFG");
  EXPECT_EQ(ConfigFileName("1"), "TORVEL1.CFG");
  EXPECT_EQ(ConfigFileName("01"), "TORVEL01.CFG");
  EXPECT_EQ(ConfigFileName("x7"), "TORVELx7.CFG");
}

class TaskConfigFiles : public testing_support::HostFixture {
 protected:
  void AddConfig(const std::string& name, const ConfigRecord& c, bool read_only = false) {
    fs.add_file(HostPath("/bbs/" + name), EncodeConfigRecord(c), read_only);
  }
  // Takes the first NextFreeSlot - 1 entries, so a used slot with an empty path is shown and
  // unused slots are not.
  static std::vector<std::string> Slots(const TaskConfigs& configs) {
    return std::vector<std::string>(configs.LogSlots.begin(),
                                    configs.LogSlots.begin() + (configs.NextFreeSlot - 1));
  }
};

// Of the seven arguments, 01, 04 and the repeated 01 are accepted and fill slots 1 to 3. A
// repeated task is not merged with its first mention. The other four give one message each, in
// argument order.
TEST_F(TaskConfigFiles, RefusedFilesAreReportedAndSkipped) {
  ConfigRecord first = Config("C:\\LOGS\\ONE.LOG");
  first.ExcludedPath = "D:\\OUTBOUND";
  first.CounterWidth = 3;
  first.CounterLeftChar = '[';
  AddConfig("TORVEL05.CFG", Config("C:\\FIVE.LOG", 3));
  AddConfig("TORVEL01.CFG", first);
  // The loader opens for reading and writing, so a read-only file is reported as not found.
  AddConfig("TORVEL02.CFG", Config("C:\\RO.LOG"), /*read_only=*/true);
  // All fields end at byte 9029 and are present in these 9030 bytes, yet the file is refused
  // because it is shorter than a whole record.
  fs.add_file(HostPath("/bbs/TORVEL03.CFG"),
              EncodeConfigRecord(Config("C:\\SHORT.LOG")).substr(0, 9030));
  ConfigRecord later = Config("C:\\LOGS\\FOUR.LOG");
  later.CounterWidth = 9;
  AddConfig("torvel04.cfg", later);  // found without regard to case
  const TaskConfigs configs = LoadTaskConfigs({"05", "01", "02", "03", "07", "04", "01"});
  EXPECT_EQ(term.output,
            "Wrong config file version for: TORVEL05.CFG\n"
            "Torvel config file not found: TORVEL02.CFG\n"
            "Torvel config file too short: TORVEL03.CFG\n"
            "Torvel config file not found: TORVEL07.CFG\n");
  EXPECT_EQ(Slots(configs), (std::vector<std::string>{"C:\\LOGS\\ONE.LOG", "C:\\LOGS\\FOUR.LOG",
                                                      "C:\\LOGS\\ONE.LOG"}));
  // Task 04 has width 9; seeing that value here would mean that a later configuration had replaced
  // the settings.
  EXPECT_EQ(configs.Settings.ExcludedPath, "D:\\OUTBOUND");  // from the first accepted only
  EXPECT_EQ(configs.Settings.CounterWidth, 3);
  EXPECT_EQ(configs.Settings.CounterLeftChar, '[');
  EXPECT_EQ(configs.UnreadableFile, "");
  EXPECT_FALSE(io::io_pending());
  EXPECT_EQ(fs.open_handles(), 0);
}

// Skipping a configuration that is there would give its log slot, and the
// resume stamp kept for it, to the next task: an I/O error stops the run
// (the driver ends it with exit code 1), and no later task takes a slot.
TEST_F(TaskConfigFiles, ConfigurationThatFailsToOpenOrReadStopsTheRun) {
  using Op = host::MemFileSystem::Op;
  AddConfig("TORVEL.CFG", Config("C:\\ZERO.LOG"));
  AddConfig("TORVEL01.CFG", Config("C:\\ONE.LOG"));
  // The first pass fails the open, the second the read after a successful open, where the handle
  // must still be closed.
  for (const Op op : {Op::kOpen, Op::kRead}) {
    fs.clear_faults();
    fs.fail_nth(op, 1, host::Err::kIo);
    term.output.clear();
    const TaskConfigs configs = LoadTaskConfigs({"00", "01"});
    EXPECT_EQ(configs.UnreadableFile, "TORVEL.CFG");
    // The second configuration is good, but loading has ended before it, so no slot is taken.
    EXPECT_EQ(configs.NextFreeSlot, 1);
    EXPECT_EQ(term.output, "");
    EXPECT_EQ(fs.open_handles(), 0);
  }
}

// Tasks 10 to 19 fill the ten slots. Task 20 is read and accepted but finds no room, which gives
// the message and ends the loop; task 21 is not reached, so the message appears once.
TEST_F(TaskConfigFiles, TenSlotsAtMost) {
  std::vector<std::string> args;
  for (int i = 10; i <= 21; ++i) {
    AddConfig("TORVEL" + std::to_string(i) + ".CFG", Config("L" + std::to_string(i)));
    args.push_back(std::to_string(i));
  }
  const TaskConfigs configs = LoadTaskConfigs(args);
  EXPECT_EQ(term.output, "Too many logfiles\n");
  EXPECT_EQ(configs.NextFreeSlot, 11);
  EXPECT_EQ(configs.LogSlots[9], "L19");
}

// Slots are counted by accepted configurations and not by their text, so the empty path of task 00
// stands in slot 2.
TEST_F(TaskConfigFiles, EmptyLogPathStillTakesItsSlot) {
  AddConfig("TORVEL.CFG", Config(""));
  AddConfig("TORVEL1.CFG", Config("C:\\ONE.LOG"));
  EXPECT_EQ(Slots(LoadTaskConfigs({"1", "00"})), (std::vector<std::string>{"C:\\ONE.LOG", ""}));
}

}  // namespace
