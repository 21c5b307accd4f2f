// The fixture of the log scanner's tests: a log in slot 1, the line reader as
// the log format defines it, and log lines made from their fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/testing/fixture.h"
#include "tordlc/download_list.h"
#include "tordlc/line_masks.h"
#include "tordlc/log_file.h"
#include "tordlc/log_scanner.h"
#include "tordlc/notepad.h"
#include "tordlc/parallel_scan.h"
#include "tordlc/timestamps.h"

namespace testing_support {

// The line reader as the log format defines it: a 255-byte block per line,
// read from the whole file at once.
inline std::vector<std::string> ReferenceLines(const std::string& data) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < data.size()) {
    const std::string block = data.substr(p, 255);
    const size_t lf = block.find('\n');
    const size_t i = lf == std::string::npos ? block.size() : lf;
    std::string line;
    for (size_t k = 0; k < i; ++k) {
      if (block[k] != '\r') line += block[k];
    }
    lines.push_back(line);
    p += i + 1;
  }
  return lines;
}

inline std::string LogLine(char marker, const std::string& date, const std::string& tag,
                           const std::string& message) {
  return std::string(1, marker) + " " + date + " " + tag + " " + message + "\r\n";
}

class LogScanFixture : public testing_support::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    configs.LogSlots[0] = "C:\\LOGS\\TORVEL.LOG";
  }

  // Scans the log of slot with the run's values below; a log that could not
  // be read sets log_read_failed, as it makes the run's exit code 1.
  void Scan(int slot) {
    if (!ScanLog(slot, configs, notepad, downloads, tuning)) log_read_failed = true;
  }

  std::vector<std::string> ReadAll(size_t buffer_size) {
    LogFile log;
    EXPECT_TRUE(OpenLog(log, "C:\\LOGS\\TORVEL.LOG", buffer_size));
    std::vector<std::string> lines;
    std::string_view line;
    while (!LogAtEnd(log) && ReadLogLine(log, &line)) lines.emplace_back(line);
    CloseLog(log);
    return lines;
  }

  // The downloads in the list, as "DIR|FILE xCOUNT" texts.
  std::vector<std::string> Downloads() {
    std::vector<std::string> out;
    for (const DirectoryDownloads* d : DownloadedDirectories(downloads)) {
      for (const DownloadedFile& f : d->Files) {
        out.push_back(d->Directory + "|" + f.FileName + " x" + std::to_string(f.Count));
      }
    }
    return out;
  }

  // The run's values.
  TaskConfigs configs;
  NotepadRecord notepad;
  DownloadList downloads;
  LogScanTuning tuning;
  bool log_read_failed = false;

  static EpochSeconds Stamp(int month, int day, int h, int m, int s) {
    return DateTimeToEpoch(2026, month, day, h, m, s);
  }
};

}  // namespace testing_support
