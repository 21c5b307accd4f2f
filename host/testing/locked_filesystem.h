// A file system that passes every call to another one, one call at a time, so
// that a test double that is not made for threads can stand behind code that
// reads and writes files from several threads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/filesystem.h"

namespace testing_support {

// Runs each file system call while holding one mutex that belongs to the object, so that calls
// from several threads reach the inner file system strictly one after another. Every override
// wraps its call in a lambda and hands it to Locked(), which takes the mutex, runs the lambda and
// gives back its result. Only single calls are covered: between a status() and the open() that
// follows it, another thread's call can still change the tree.
class LockedFileSystem : public host::FileSystem {
  // The return type is deduced from the lambda, so one helper serves the overrides that give int,
  // int64_t and bool.
  template <typename Call>
  auto Locked(Call call) {
    std::lock_guard<std::mutex> lock(m_);
    // The inner call is over before the guard lets the mutex go; an exception releases it too.
    return call();
  }

 public:
  // Keeps a reference, so inner must outlive this object. Calls made on inner directly do not take
  // the mutex.
  explicit LockedFileSystem(host::FileSystem& inner) : inner_(inner) {}

  int open(const std::string& path, bool read_write, host::Err* err) override {
    return Locked([&] { return inner_.open(path, read_write, err); });
  }
  int create(const std::string& path, host::Err* err) override {
    return Locked([&] { return inner_.create(path, err); });
  }
  int create_new(const std::string& path, host::Err* err) override {
    return Locked([&] { return inner_.create_new(path, err); });
  }
  int64_t read_at(int handle, uint64_t offset, void* buf, size_t n, host::Err* err) override {
    return Locked([&] { return inner_.read_at(handle, offset, buf, n, err); });
  }
  bool write_at(int handle, uint64_t offset, const void* buf, size_t n, host::Err* err) override {
    return Locked([&] { return inner_.write_at(handle, offset, buf, n, err); });
  }
  bool truncate(int handle, uint64_t size, host::Err* err) override {
    return Locked([&] { return inner_.truncate(handle, size, err); });
  }
  int64_t size(int handle, host::Err* err) override {
    return Locked([&] { return inner_.size(handle, err); });
  }
  bool sync(int handle, host::Err* err) override {
    return Locked([&] { return inner_.sync(handle, err); });
  }
  bool sync_directory(const std::string& dir, host::Err* err) override {
    return Locked([&] { return inner_.sync_directory(dir, err); });
  }
  bool sync_files(const std::vector<std::string>& paths, host::Err* err) override {
    return Locked([&] { return inner_.sync_files(paths, err); });
  }
  bool set_owner_and_mode(int handle, const host::FileStatus& from, host::Err* err) override {
    return Locked([&] { return inner_.set_owner_and_mode(handle, from, err); });
  }
  bool close(int handle, host::Err* err) override {
    return Locked([&] { return inner_.close(handle, err); });
  }
  bool remove(const std::string& path, host::Err* err) override {
    return Locked([&] { return inner_.remove(path, err); });
  }
  bool rename(const std::string& from, const std::string& to, host::Err* err) override {
    return Locked([&] { return inner_.rename(from, to, err); });
  }
  bool status(const std::string& path, host::FileStatus* out, host::Err* err) override {
    return Locked([&] { return inner_.status(path, out, err); });
  }
  // The mutex stays held while the inner call runs: an inner lock() that really waits would hold
  // up every other call, even the close() that could end the wait.
  int lock(const std::string& path, int wait_ms, host::Err* err) override {
    return Locked([&] { return inner_.lock(path, wait_ms, err); });
  }
  bool list(const std::string& dir, std::vector<host::DirEntry>* out, host::Err* err) override {
    return Locked([&] { return inner_.list(dir, out, err); });
  }
  bool current_dir(std::string* out, host::Err* err) override {
    return Locked([&] { return inner_.current_dir(out, err); });
  }
  bool canonical(const std::string& path, std::string* out, host::Err* err) override {
    return Locked([&] { return inner_.canonical(path, out, err); });
  }

 private:
  host::FileSystem& inner_;
  // Not recursive: the inner file system must not call back into this object.
  std::mutex m_;
};

}  // namespace testing_support
