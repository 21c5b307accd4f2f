/*
 * Formats the progress count of a log scan, such as "+    42", and sends it to the console.
 */
#include "tordlc/scan_lines.h"

#include <cstdio>

#include "host/console.h"

uint32_t ShowScanCount(EpochSeconds last_dated, uint32_t line, EpochSeconds resume) {
  // A sign, at most ten digits and the terminator take 12 bytes.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%6u", last_dated > resume ? '+' : '-',
                static_cast<unsigned>(line));
  console::progress(buf);
  return line;
}
