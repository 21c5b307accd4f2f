// A task configuration TORVEL01.CFG of any length, loaded by LoadTaskConfigs
// through the in-memory file system together with an accepted TORVEL.CFG
// behind it (so that some configuration is always accepted and the program
// goes on instead of showing its usage and ending).
//
// Properties: a file of a whole record with the accepted version gives slot 1
// and the settings, with exactly the fields its record holds; any other file
// is refused with its message, and the accepted one fills slot 1 instead;
// decoding, encoding and decoding again gives the same fields; no handle is
// left open and no I/O error pending.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "tordlc/task_config.h"

namespace {

bool SameFields(const ConfigRecord& a, const ConfigRecord& b) {
  return a.ConfigVersion == b.ConfigVersion && a.ExcludedPath == b.ExcludedPath &&
         a.LogFileName == b.LogFileName && a.FileListStyle == b.FileListStyle &&
         a.CounterLeftChar == b.CounterLeftChar && a.CounterRightChar == b.CounterRightChar &&
         a.CounterForAllFiles == b.CounterForAllFiles && a.CounterWidth == b.CounterWidth &&
         a.CounterZeroFill == b.CounterZeroFill;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  fuzzing::FakeHost host;
  ConfigRecord fallback;
  fallback.ConfigVersion = kConfigVersion;
  fallback.LogFileName = "C:\\LOGS\\FALLBACK.LOG";
  fallback.CounterWidth = 2;
  host.fs.add_file("/bbs/TORVEL.CFG", EncodeConfigRecord(fallback));
  host.fs.add_file("/bbs/TORVEL01.CFG", file);

  const TaskConfigs configs = LoadTaskConfigs({"01", "00"});
  const ConfigRecord& settings = configs.Settings;

  const bool whole = size >= kConfigRecordSize;
  ConfigRecord decoded;
  if (whole) {
    decoded = DecodeConfigRecord(data);
    FUZZ_CHECK(decoded.LogFileName.size() <= 79 && decoded.ExcludedPath.size() <= 79);
    const std::string again = EncodeConfigRecord(decoded);
    FUZZ_CHECK(again.size() == kConfigRecordSize);
    FUZZ_CHECK(
        SameFields(DecodeConfigRecord(reinterpret_cast<const uint8_t*>(again.data())), decoded));
  }
  if (whole && decoded.ConfigVersion == kConfigVersion) {
    FUZZ_CHECK(host.term.output.empty());
    FUZZ_CHECK(configs.NextFreeSlot == 3);
    FUZZ_CHECK(configs.LogSlots[0] == decoded.LogFileName);
    FUZZ_CHECK(configs.LogSlots[1] == fallback.LogFileName);
    FUZZ_CHECK(settings.ExcludedPath == decoded.ExcludedPath);
    FUZZ_CHECK(settings.FileListStyle == decoded.FileListStyle);
    FUZZ_CHECK(settings.CounterLeftChar == decoded.CounterLeftChar);
    FUZZ_CHECK(settings.CounterRightChar == decoded.CounterRightChar);
    FUZZ_CHECK(settings.CounterForAllFiles == decoded.CounterForAllFiles);
    FUZZ_CHECK(settings.CounterWidth == decoded.CounterWidth);
    FUZZ_CHECK(settings.CounterZeroFill == decoded.CounterZeroFill);
  } else {
    FUZZ_CHECK(host.term.output == (whole ? "Wrong config file version for: TORVEL01.CFG\n"
                                          : "Torvel config file too short: TORVEL01.CFG\n"));
    FUZZ_CHECK(configs.NextFreeSlot == 2);
    FUZZ_CHECK(configs.LogSlots[0] == fallback.LogFileName);
    FUZZ_CHECK(settings.CounterWidth == 2);
  }
  FUZZ_CHECK(host.fs.open_handles() == 0);
  FUZZ_CHECK(configs.UnreadableFile.empty());
  FUZZ_CHECK(!io::io_pending());
  return 0;
}
