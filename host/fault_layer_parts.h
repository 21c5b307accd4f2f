// The parts of the kill-point and fault layer (fault_layer.h): the count that
// every call goes through, and the file system and terminal in front of the
// host's own.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "host/fault_layer.h"
#include "host/filesystem.h"
#include "host/terminal.h"

namespace host {

class CallCounter {
 public:
  CallCounter(const FaultSettings& settings, FileSystem& host);
  // Counts a call of that kind, and ends or stops the process when it is the
  // one to do so at. False, with *err set, when the call is to fail instead.
  bool count(CallKind kind, Err* err);
  // Notes path when it lies outside the sweep's tree (a path to be changed).
  void check(const std::string& path);
  // Writes the report, through the host's file system itself.
  void write_report();
  // True when a lock that the run would wait for is to be reported first.
  bool reports_lock_waits() const { return !settings_.lock_report.empty(); }
  // Reports that the run waits for the lock of path, which another holds.
  void note_lock_wait(const std::string& path);

 private:
  static constexpr long kKept = 1 << 20;  // calls whose kind the report names
  std::string normal(const std::string& path);
  void write_file(const std::string& path, const std::string& text);

  const FaultSettings settings_;
  FileSystem& host_;
  std::atomic<long> calls_{0};
  std::vector<unsigned char> kinds_;
  std::mutex lock_;
  std::vector<std::string> outside_;
};

class FaultFileSystem : public FileSystem {
 public:
  FaultFileSystem(CallCounter& counter, FileSystem& host) : count_(counter), host_(host) {}

  int open(const std::string& path, bool read_write, Err* err) override;
  int create(const std::string& path, Err* err) override;
  int create_new(const std::string& path, Err* err) override;
  int64_t read_at(int handle, uint64_t offset, void* buf, size_t n, Err* err) override;
  bool write_at(int handle, uint64_t offset, const void* buf, size_t n, Err* err) override;
  bool truncate(int handle, uint64_t size, Err* err) override;
  int64_t size(int handle, Err* err) override;
  bool sync(int handle, Err* err) override;
  bool sync_directory(const std::string& dir, Err* err) override;
  bool sync_files(const std::vector<std::string>& paths, Err* err) override;
  bool set_owner_and_mode(int handle, const FileStatus& from, Err* err) override;
  bool close(int handle, Err* err) override;
  bool remove(const std::string& path, Err* err) override;
  bool rename(const std::string& from, const std::string& to, Err* err) override;
  bool status(const std::string& path, FileStatus* out, Err* err) override;
  int lock(const std::string& path, int wait_ms, Err* err) override;
  bool list(const std::string& dir, std::vector<DirEntry>* out, Err* err) override;
  bool current_dir(std::string* out, Err* err) override;
  bool canonical(const std::string& path, std::string* out, Err* err) override;
  bool takes_threads() const override { return host_.takes_threads(); }
  bool folds_case() const override { return host_.folds_case(); }

 private:
  CallCounter& count_;
  FileSystem& host_;
};

// Counts each key read; a failed one reads as input that cannot be read.
class FaultTerminal : public Terminal {
 public:
  FaultTerminal(CallCounter& counter, Terminal& host) : count_(counter), host_(host) {}

  void write(std::string_view bytes) override { host_.write(bytes); }
  void flush() override { host_.flush(); }
  void write_error_line(std::string_view line) override { host_.write_error_line(line); }
  bool output_is_terminal() override { return host_.output_is_terminal(); }
  bool colours_allowed() override { return host_.colours_allowed(); }
  bool progress_due() override { return host_.progress_due(); }
  int read_key() override;
  void discard_keys() override { host_.discard_keys(); }
  void set_break_check(bool on) override { host_.set_break_check(on); }
  bool take_interrupt() override { return host_.take_interrupt(); }
  void restore() override { host_.restore(); }

 private:
  CallCounter& count_;
  Terminal& host_;
};

}  // namespace host
