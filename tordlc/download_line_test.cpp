/*
 * Feeds FindDownload a table of log lines and checks which of them name a download and how the
 * path is split. Each result is joined into one text, directory and file with a bar between, so
 * that a single comparison covers the answer and both parts.
 */
#include "tordlc/download_line.h"

#include <gtest/gtest.h>

#include <string>

#include "tordlc/log_scan_fixture.h"

namespace {

using testing_support::LogLine;
using testing_support::ReferenceLines;

class DownloadLine : public testing_support::LogScanFixture {};

TEST_F(DownloadLine, FindDownloadKnowsTheThreeFormsAndTheExcludedPath) {
  const std::string date = "05 Mar 14:22:01";
  // The excluded path is compared as a bare prefix, so D:\OUTBOUND also shuts out d:\outbound2\.
  // Only the logged directory is upper-cased, so an excluded path in small letters matches nothing
  // here. In the long path, 3 characters and 64 of the 70 D make up the 67 that are kept.
  struct Case {
    std::string line;
    std::string excluded;
    std::string found;  // "DIR|FILE", or "" for no download
  } cases[] = {
      {LogLine('=', date, "OPUS", "DL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "",
       "D:\\FILES\\UTIL\\|FOO.ZIP"},
      {LogLine('=', date, "MAX ", "DL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "",
       "D:\\FILES\\UTIL\\|FOO.ZIP"},
      {LogLine('+', date, "OPUS", "DL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "", ""},
      {LogLine('=', date, "opus", "DL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "", ""},
      {LogLine('=', date, "OPUS", "UL-Z D:\\FILES\\UTIL\\FOO.ZIP"), "", ""},
      {LogLine('=', date, "OPUS", "DL-"), "", ""},  // no file named
      {LogLine('+', date, "TORVEL", "Sent-Z d:\\files\\foo.zip"), "", "d:\\files\\|foo.zip"},
      {LogLine('+', date, "TORVEL", "Sent-Z D:\\OUTBOUND\\X.ZIP"), "D:\\OUTBOUND", ""},
      {LogLine('+', date, "TORVEL", "Sent-Z d:\\outbound2\\X.ZIP"), "D:\\OUTBOUND", ""},
      {LogLine('+', date, "TORVEL", "Sent-Z D:\\OUTBOUND\\X.ZIP"), "d:\\outbound",
       "D:\\OUTBOUND\\|X.ZIP"},
      {LogLine('+', date, "TORVEL", "Sent-Z D:\\OUT\\X.ZIP"), "D:\\OUTBOUND", "D:\\OUT\\|X.ZIP"},
      {LogLine('+', date, "TORVEL", "Sent-Z D:\\OUT\\X.ZIP"), "D:\\OUT\\\\",
       ""},  // dir + one more '\'
      {LogLine('+', date, "TORVEL", "Sent-D:X.ZIP"), "",
       "Sent-D:|X.ZIP"},  // no blank: the whole message
      {LogLine('=', date, "TORVEL", "Sent-Z D:\\A\\X.ZIP"), "", ""},
      {LogLine('=', date, "OPUS", "DL-Z LONGNAMEXY.ARCHIVE"), "", "|LONGNAME.ARC"},
      {LogLine('=', date, "OPUS", "DL-Z C:\\" + std::string(70, 'D') + "\\F.ZIP"), "",
       "C:\\" + std::string(64, 'D') + "|F.ZIP"},  // directory cut to 67 characters
      {"= 05 Mar 14:22:01 OPUS", "", ""},          // no blank behind the tag
  };
  for (const Case& c : cases) {
    LoggedDownload d;
    // The directory found is a view into this string, which must therefore live until got is
    // built.
    const std::string line = c.line.substr(0, c.line.size() - 2);  // without CR LF
    const bool found = FindDownload(line, c.excluded, &d);
    // FileName has no closing NUL and is read by its length. Without a download d is not read,
    // since an excluded line has filled it all the same.
    const std::string got =
        found ? std::string(d.Directory) + "|" + std::string(d.FileName, d.FileNameLength) : "";
    EXPECT_EQ(got, c.found) << line << " excluded " << c.excluded;
  }
}

}  // namespace
