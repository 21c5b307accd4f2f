// An in-memory file system for tests. It records every operation, can fail the
// n-th operation of a kind, can act like a full disk, and honours read-only
// files (tests run as root, so the real host would ignore modes).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/filesystem.h"

namespace host {

class MemFileSystem : public FileSystem {
 public:
  enum class Op {
    kOpen,
    kCreate,
    kRead,
    kWrite,
    kTruncate,
    kSync,
    kClose,
    kRemove,
    kRename,
    kList,
    kStatus,
    kCurrentDir,
    kCanonical,
    kLock,
    kOwnerAndMode,
    kSize,  // the size of an open file
  };

  MemFileSystem();

  // Test set-up. Paths are absolute host paths; parent directories are made.
  void add_dir(const std::string& path);
  void add_file(const std::string& path, const std::string& data, bool read_only = false);
  void set_read_only(const std::string& path, bool read_only);
  // Makes new_path a second name of the existing file (a hard link).
  void add_link(const std::string& existing, const std::string& new_path);
  // Owner, group and mode of a file or directory (new files: 0, 0, 0644).
  // A mode without any write bit makes the file read-only, and the reverse.
  void set_owner_and_mode(const std::string& path, uint32_t owner, uint32_t group, uint32_t mode);
  void set_current_dir(const std::string& path) { cwd_ = path; }

  // Inspection.
  bool exists(const std::string& path) const;
  std::string data(const std::string& path) const;  // empty when missing
  // One line per operation, such as "create /d/FILES.DLC" or "rename /a -> /b".
  const std::vector<std::string>& log() const { return log_; }
  // Names under dir (direct entries), sorted.
  std::vector<std::string> names(const std::string& dir) const;
  int open_handles() const { return static_cast<int>(handles_.size()); }
  // True while a handle holds the lock of the file or directory at path.
  bool locked(const std::string& path) const;

  // Faults: the n-th (from 1) coming operation of that kind fails with err.
  void fail_nth(Op op, int n, Err err = Err::kIo);
  // Every operation of that kind fails from now on.
  void fail_always(Op op, Err err = Err::kIo);
  // A bad spot of the disk from offset on, in every file: reads that start
  // there or behind it fail with err, reads in front of it give at most the
  // bytes in front of it.
  void fail_reads_from(uint64_t offset, Err err = Err::kIo) {
    bad_from_ = offset;
    bad_err_ = err;
  }
  void clear_faults();
  // The disk holds at most this many bytes of file data in all.
  void set_capacity(uint64_t bytes) { capacity_ = bytes; }
  // Bytes of file data on the disk now.
  uint64_t used() const { return used_bytes(); }
  // Torn writes, as a real disk gives them: a write refused for a full disk
  // first puts down as many of its bytes as fit, and a write failed by a fault
  // puts down the first half of its bytes. Off: a failed write puts down nothing.
  void set_torn_writes(bool on) { torn_writes_ = on; }
  // Counts of operations of a kind so far.
  int count(Op op) const;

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
  // One process cannot wait for itself: a lock that another handle holds
  // fails at once, whatever the wait.
  int lock(const std::string& path, int wait_ms, Err* err) override;
  bool list(const std::string& dir, std::vector<DirEntry>* out, Err* err) override;
  bool current_dir(std::string* out, Err* err) override;
  bool canonical(const std::string& path, std::string* out, Err* err) override;

 private:
  struct Node {
    bool is_dir = false;
    bool read_only = false;
    uint32_t mode = 0644, owner = 0, group = 0;
    std::shared_ptr<std::string> data;  // shared by hard links
  };
  struct Handle {
    std::shared_ptr<std::string> data;
    bool writable = false;
    std::string lock;  // the identity of what it locks ("" for a plain handle)
  };
  struct Fault {
    int countdown = 0;  // fails when it reaches 1; 0 means always
    Err err = Err::kIo;
  };

  static std::string root();
  std::string normal(const std::string& path) const;
  static std::string parent(const std::string& path);
  static std::string identity_of(const std::string& path, const Node& node);
  bool injected(Op op, Err* err);
  uint64_t used_bytes() const;
  void note(const std::string& line) { log_.push_back(line); }

  std::map<std::string, Node> nodes_;
  std::map<int, Handle> handles_;
  std::multimap<Op, Fault> faults_;
  std::map<Op, int> counts_;
  std::vector<std::string> log_;
  std::string cwd_;
  int next_handle_ = 3;
  uint64_t capacity_ = UINT64_MAX;
  uint64_t bad_from_ = UINT64_MAX;
  Err bad_err_ = Err::kIo;
  bool torn_writes_ = false;
};

}  // namespace host
