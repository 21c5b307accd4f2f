/*
 * Keeps a file tree in memory as a map from normalized path to node, with the bytes of a file in a
 * shared string, so that linked names and open handles reach the same data. Paths go through
 * normal() before they are looked up. The host calls are counted by operation in injected(), which
 * also decides whether a planned fault hits them. open(), create() and lock() give out handle
 * numbers that the calls on handles look up and close() drops. The add_ methods build a tree
 * without counting, faults or the capacity limit.
 */
#include "host/testing/mem_filesystem.h"

#include <algorithm>
#include <cstring>

#include "host/host_path.h"

namespace host {

// The root exists from the start, so that create() finds a parent for a file at the top and
// relative paths have a place to start.
MemFileSystem::MemFileSystem() {
  nodes_[root()].is_dir = true;
  cwd_ = root();
}

// The top of the tree: "/" on a POSIX host; on a host with drive letters the
// place above the drives' roots, which hold everything.
std::string MemFileSystem::root() {
  return join_host_path({}, 0);
}

// The path with "." and ".." resolved and separators made the host's own; a
// relative path is taken from the current directory, and ".." never leaves the
// root or a drive's root. The top of the tree is root() (the parent of a
// drive's root on a host with drive letters).
std::string MemFileSystem::normal(const std::string& given) const {
  // An empty path means the root, not the current directory.
  if (given.empty() || given == root()) return root();
  const std::string path = is_absolute_host_path(given) ? given : join_path(cwd_, given);
  // The number of leading parts that make up the path's root, which ".." must not remove.
  const size_t fixed = split_host_path(host_root_of(path)).size();
  std::vector<std::string> out;
  for (std::string& part : split_host_path(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root a ".." is dropped and is no error: on a POSIX host "/a/../../b" becomes "/b".
      if (out.size() > fixed) out.pop_back();
      continue;
    }
    out.push_back(std::move(part));
  }
  return join_host_path(out, out.size());
}

std::string MemFileSystem::parent(const std::string& path) {
  const std::vector<std::string> parts = split_host_path(path);
  // With no parts the count stays 0, so the root is its own parent and size() - 1 cannot wrap
  // around.
  return join_host_path(parts, parts.empty() ? 0 : parts.size() - 1);
}

void MemFileSystem::add_dir(const std::string& path) {
  const std::string p = normal(path);
  // Missing ancestors are made first; the recursion ends at the root.
  if (p != root()) add_dir(parent(p));
  nodes_[p].is_dir = true;
}

void MemFileSystem::add_file(const std::string& path, const std::string& data, bool read_only) {
  const std::string p = normal(path);
  add_dir(parent(p));
  Node& n = nodes_[p];
  n.is_dir = false;
  n.read_only = read_only;
  // A new string, not the old one overwritten: handles already open and other links keep the
  // former bytes, unlike in create(), which clears the string in place.
  n.data = std::make_shared<std::string>(data);
}

void MemFileSystem::add_link(const std::string& existing, const std::string& new_path) {
  const std::string n = normal(new_path);
  add_dir(parent(n));
  // The copied node shares the data pointer but has its own owner, mode and read-only flag. at()
  // throws if the existing path is not in the tree.
  nodes_[n] = nodes_.at(normal(existing));
}

void MemFileSystem::set_read_only(const std::string& path, bool read_only) {
  auto it = nodes_.find(normal(path));
  if (it != nodes_.end()) it->second.read_only = read_only;
}

bool MemFileSystem::exists(const std::string& path) const {
  return nodes_.count(normal(path)) > 0;
}

// Gives an empty string for a missing path or a directory as well as for an empty file; exists()
// tells a missing path apart.
std::string MemFileSystem::data(const std::string& path) const {
  auto it = nodes_.find(normal(path));
  return it == nodes_.end() || it->second.is_dir ? std::string() : *it->second.data;
}

std::vector<std::string> MemFileSystem::names(const std::string& dir) const {
  std::vector<std::string> out;
  const std::string d = normal(dir);
  const std::string prefix = d == root() ? d : join_path(d, "");
  // The map is sorted, so the paths with this prefix lie together and the first one without it
  // ends the search.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    const std::string rest = it->first.substr(prefix.size());
    // Only direct children count: below "/a", "b" is taken and "b/c" is not. An empty rest is the
    // directory itself.
    if (!rest.empty() && file_name(rest) == rest) out.push_back(rest);
  }
  return out;
}

// Counts from now on: n = 1 fails the next call of this kind. The fault fires once and is then
// gone.
void MemFileSystem::fail_nth(Op op, int n, Err err) {
  faults_.insert({op, Fault{n, err}});
}

void MemFileSystem::fail_always(Op op, Err err) {
  // A countdown of 0 marks a lasting fault, which injected() never removes.
  faults_.insert({op, Fault{0, err}});
}

void MemFileSystem::clear_faults() {
  faults_.clear();
  // UINT64_MAX means that no offset is bad. The call counts, the capacity and the torn-write
  // setting stay as they are.
  bad_from_ = UINT64_MAX;
}

int MemFileSystem::count(Op op) const {
  auto it = counts_.find(op);
  return it == counts_.end() ? 0 : it->second;
}

// Every planned fault for the operation steps down on each call, even when another one fires. With
// n = 2 the first call takes the countdown to 1 and passes; the second takes it to 0, fails and
// erases the fault. If several fire at once, the last one visited sets the error.
bool MemFileSystem::injected(Op op, Err* err) {
  ++counts_[op];
  bool failed = false;
  auto [first, last] = faults_.equal_range(op);
  for (auto it = first; it != last;) {
    Fault& f = it->second;
    if (f.countdown == 0) {
      *err = f.err;
      failed = true;
      ++it;
    } else if (--f.countdown == 0) {
      *err = f.err;
      failed = true;
      it = faults_.erase(it);
    } else {
      ++it;
    }
  }
  return failed;
}

uint64_t MemFileSystem::used_bytes() const {
  uint64_t total = 0;
  std::vector<const std::string*> seen;
  for (const auto& [path, node] : nodes_) {
    if (node.is_dir || !node.data) continue;
    // Linked names share one string, which must be charged only once. Data that only an open
    // handle still holds is not counted.
    if (std::find(seen.begin(), seen.end(), node.data.get()) != seen.end()) continue;
    seen.push_back(node.data.get());
    total += node.data->size();
  }
  return total;
}

int MemFileSystem::open(const std::string& path, bool read_write, Err* err) {
  const std::string p = normal(path);
  note(std::string(read_write ? "open-rw " : "open ") + p);
  if (injected(Op::kOpen, err)) return -1;
  auto it = nodes_.find(p);
  // kNotFound says that only the last part is missing, kPathNotFound that its parent is missing
  // too.
  if (it == nodes_.end()) {
    *err = nodes_.count(parent(p)) ? Err::kNotFound : Err::kPathNotFound;
    return -1;
  }
  if (it->second.is_dir) {
    *err = Err::kIsDirectory;
    return -1;
  }
  if (read_write && it->second.read_only) {
    *err = Err::kAccessDenied;
    return -1;
  }
  // The handle shares the string, so it still works after the name is removed or renamed, and its
  // writes show under every linked name.
  handles_[next_handle_] = Handle{it->second.data, read_write, {}};
  return next_handle_++;
}

int MemFileSystem::create(const std::string& path, Err* err) {
  const std::string p = normal(path);
  note("create " + p);
  if (injected(Op::kCreate, err)) return -1;
  auto par = nodes_.find(parent(p));
  if (par == nodes_.end() || !par->second.is_dir) {
    *err = Err::kPathNotFound;
    return -1;
  }
  auto it = nodes_.find(p);
  if (it != nodes_.end()) {
    if (it->second.is_dir || it->second.read_only) {
      *err = Err::kAccessDenied;
      return -1;
    }
    // Cleared in place, so linked names and open handles see the file become empty too.
    it->second.data->clear();
  } else {
    Node n;
    n.data = std::make_shared<std::string>();
    it = nodes_.emplace(p, n).first;
  }
  handles_[next_handle_] = Handle{it->second.data, true, {}};
  return next_handle_++;
}

int MemFileSystem::create_new(const std::string& path, Err* err) {
  const std::string p = normal(path);
  // Looked at before any fault is drawn: an existing path gives kExists and uses up no countdown.
  if (nodes_.count(p)) {
    note("create-new " + p);
    // Counted by hand, because create(), which counts through injected(), is not reached.
    ++counts_[Op::kCreate];
    *err = Err::kExists;
    return -1;
  }
  return create(path, err);
}

int64_t MemFileSystem::read_at(int handle, uint64_t offset, void* buf, size_t n, Err* err) {
  if (injected(Op::kRead, err)) return -1;
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    *err = Err::kBadHandle;
    return -1;
  }
  const std::string& d = *it->second.data;
  if (offset >= bad_from_ && offset < d.size()) {
    *err = bad_err_;
    return -1;
  }
  if (offset >= d.size()) return 0;
  // A read stops short at the end of the file or at the first bad byte. With 10 bytes, bad_from_
  // 6, offset 4 and n 8 it gives min(8, 6, 2) = 2, and the next read at 6 fails. The returns above
  // keep both subtractions from wrapping.
  const size_t got = std::min<uint64_t>({n, d.size() - offset, bad_from_ - offset});
  std::memcpy(buf, d.data() + offset, got);
  return static_cast<int64_t>(got);
}

bool MemFileSystem::write_at(int handle, uint64_t offset, const void* buf, size_t n, Err* err) {
  // The fault is kept for later instead of returning at once, because a torn write must still put
  // down some bytes.
  const bool fault = injected(Op::kWrite, err);
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.writable) {
    if (!fault) *err = it == handles_.end() ? Err::kBadHandle : Err::kAccessDenied;
    return false;
  }
  if (fault && !torn_writes_) return false;
  std::string& d = *it->second.data;
  // The bytes that go down: all of them, half of them for a torn faulty write,
  // and on a full disk only as many as fit.
  size_t put = fault ? n / 2 : n;
  const uint64_t used = used_bytes();
  const uint64_t room = capacity_ > used ? capacity_ - used : 0;
  bool full = false;
  // Only growth needs room. Take a file of 100 bytes, room for 20 and 50 bytes written at 90: the
  // growth of 40 is too much, so a torn write puts down 100 + 20 - 90 = 30 bytes and any other
  // none.
  if (offset + put > d.size() && offset + put - d.size() > room) {
    full = true;
    put = torn_writes_ && offset <= d.size() + room ? static_cast<size_t>(d.size() + room - offset)
                                                    : 0;
  }
  if (put > 0) {
    // A write that starts past the end fills the gap with zeros.
    if (offset + put > d.size()) d.resize(offset + put, '\0');
    std::memcpy(d.data() + offset, buf, put);
  }
  // Comes before the test for a full disk, so the injected error is the one reported.
  if (fault) return false;
  if (full) {
    *err = Err::kNoSpace;
    return false;
  }
  return true;
}

bool MemFileSystem::truncate(int handle, uint64_t size, Err* err) {
  if (injected(Op::kTruncate, err)) return false;
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.writable) {
    *err = it == handles_.end() ? Err::kBadHandle : Err::kAccessDenied;
    return false;
  }
  std::string& d = *it->second.data;
  // Shrinking needs no room; growth must fit into what is left and reads as zeros.
  if (size > d.size() &&
      size - d.size() > (capacity_ > used_bytes() ? capacity_ - used_bytes() : 0)) {
    *err = Err::kNoSpace;
    return false;
  }
  d.resize(size, '\0');
  return true;
}

int64_t MemFileSystem::size(int handle, Err* err) {
  if (injected(Op::kSize, err)) return -1;
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    *err = Err::kBadHandle;
    return -1;
  }
  return static_cast<int64_t>(it->second.data->size());
}

bool MemFileSystem::sync(int handle, Err* err) {
  if (injected(Op::kSync, err)) return false;
  if (!handles_.count(handle)) {
    *err = Err::kBadHandle;
    return false;
  }
  return true;
}

bool MemFileSystem::sync_directory(const std::string& dir, Err* err) {
  note("sync-dir " + normal(dir));
  // sync(), sync_directory() and sync_files() share the kSync count, so a planned fault counts
  // down over all three.
  if (injected(Op::kSync, err)) return false;
  const auto it = nodes_.find(normal(dir));
  if (it == nodes_.end() || !it->second.is_dir) {
    *err = Err::kNotFound;
    return false;
  }
  return true;
}

// One file system: a single flush covers every path, each looked at first.
bool MemFileSystem::sync_files(const std::vector<std::string>& paths, Err* err) {
  for (const std::string& path : paths) {
    FileStatus st;
    if (!status(path, &st, err)) return false;
    // status() succeeds for a missing path, so the type has to be tested as well.
    if (st.type == FileType::kNone) {
      *err = Err::kNotFound;
      return false;
    }
  }
  if (paths.empty()) return true;
  note("sync-fs " + normal(paths.front()));
  return !injected(Op::kSync, err);
}

void MemFileSystem::set_owner_and_mode(const std::string& path, uint32_t owner, uint32_t group,
                                       uint32_t mode) {
  auto it = nodes_.find(normal(path));
  if (it == nodes_.end()) return;
  it->second.owner = owner;
  it->second.group = group;
  it->second.mode = mode & 07777;
  // Read-only when no write bit is set: 0444 is, 0644 is not. Other names of the file keep their
  // own flags here.
  it->second.read_only = (mode & 0222) == 0;
}

bool MemFileSystem::set_owner_and_mode(int handle, const FileStatus& from, Err* err) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    *err = Err::kBadHandle;
    return false;
  }
  note("owner-and-mode " + std::to_string(from.owner) + ":" + std::to_string(from.group) + " " +
       std::to_string(from.mode));
  if (injected(Op::kOwnerAndMode, err)) return false;
  // Every name of the file takes them: they belong to the file, not a name.
  for (auto& [path, node] : nodes_) {
    // A handle from locking a directory holds a string of its own, so it matches no node.
    if (node.data != it->second.data) continue;
    node.owner = from.owner;
    node.group = from.group;
    node.mode = from.mode & 07777;
    node.read_only = (from.mode & 0222) == 0;
  }
  return true;
}

bool MemFileSystem::close(int handle, Err* err) {
  // The handle goes before a fault is considered: even a failed close() releases it and its lock,
  // and a second close() finds it unknown.
  const bool known = handles_.erase(handle) > 0;
  if (injected(Op::kClose, err)) return false;
  if (!known) *err = Err::kBadHandle;
  return known;
}

bool MemFileSystem::remove(const std::string& path, Err* err) {
  const std::string p = normal(path);
  note("remove " + p);
  if (injected(Op::kRemove, err)) return false;
  auto it = nodes_.find(p);
  if (it == nodes_.end() || it->second.is_dir) {
    *err = it == nodes_.end() ? Err::kNotFound : Err::kAccessDenied;
    return false;
  }
  // Only the name goes; the bytes live on while another link or a handle holds them.
  nodes_.erase(it);
  return true;
}

bool MemFileSystem::rename(const std::string& from, const std::string& to, Err* err) {
  const std::string f = normal(from), t = normal(to);
  note("rename " + f + " -> " + t);
  if (injected(Op::kRename, err)) return false;
  auto it = nodes_.find(f);
  if (it == nodes_.end()) {
    *err = Err::kNotFound;
    return false;
  }
  auto target = nodes_.find(t);
  if (target != nodes_.end() && target->second.is_dir) {
    *err = Err::kAccessDenied;
    return false;
  }
  if (!nodes_.count(parent(t))) {
    *err = Err::kPathNotFound;
    return false;
  }
  // Copied first, because erase() ends the node's life. All checks are done by now, so a failed
  // rename leaves the tree unchanged.
  Node moved = it->second;
  nodes_.erase(it);
  nodes_[t] = moved;
  return true;
}

bool MemFileSystem::status(const std::string& path, FileStatus* out, Err* err) {
  *out = FileStatus{};
  const std::string p = normal(path);
  if (injected(Op::kStatus, err)) return false;
  auto it = nodes_.find(p);
  // A missing path is no error: the call succeeds and *out keeps its defaults.
  if (it == nodes_.end()) return true;
  const Node& n = it->second;
  out->type = n.is_dir ? FileType::kDirectory : FileType::kFile;
  out->size = n.is_dir ? 0 : n.data->size();
  out->identity = identity_of(p, n);
  out->file_system = 1;
  // The read-only flag can be set without touching the mode, so the write bits are masked out
  // here: 0644 is reported as 0444.
  out->mode = n.read_only ? n.mode & ~0222u : n.mode;
  out->owner = n.owner;
  out->group = n.group;
  out->links = n.is_dir ? 1 : 0;
  // Counts the names that share this data, the file's own among them, which is why a file starts
  // from 0.
  for (const auto& entry : nodes_) out->links += !n.is_dir && entry.second.data == n.data;
  return true;
}

std::string MemFileSystem::identity_of(const std::string& path, const Node& node) {
  // Hard links share their data: the data's address names the file.
  return node.is_dir ? path : std::to_string(reinterpret_cast<uintptr_t>(node.data.get()));
}

// There is no table of locks: a lock lasts as long as a handle carries the file's identity. Linked
// names share that identity, so locking one locks them all.
bool MemFileSystem::locked(const std::string& path) const {
  const std::string p = normal(path);
  auto it = nodes_.find(p);
  if (it == nodes_.end()) return false;
  const std::string key = identity_of(p, it->second);
  return std::any_of(handles_.begin(), handles_.end(),
                     [&](const auto& h) { return h.second.lock == key; });
}

int MemFileSystem::lock(const std::string& path, int wait_ms, Err* err) {
  (void)wait_ms;
  const std::string p = normal(path);
  note("lock " + p);
  if (injected(Op::kLock, err)) return -1;
  auto it = nodes_.find(p);
  if (it == nodes_.end()) {
    *err = nodes_.count(parent(p)) ? Err::kNotFound : Err::kPathNotFound;
    return -1;
  }
  // A held lock fails at once, whatever wait_ms says.
  if (locked(p)) {
    *err = Err::kLocked;
    return -1;
  }
  const Node& n = it->second;
  // For a file the handle also keeps the data alive, so the address used as the lock's key cannot
  // pass to another file while the lock is held.
  handles_[next_handle_] =
      Handle{n.is_dir ? std::make_shared<std::string>() : n.data, false, identity_of(p, n)};
  return next_handle_++;
}

bool MemFileSystem::list(const std::string& dir, std::vector<DirEntry>* out, Err* err) {
  out->clear();
  if (injected(Op::kList, err)) return false;
  auto it = nodes_.find(normal(dir));
  if (it == nodes_.end() || !it->second.is_dir) {
    *err = Err::kPathNotFound;
    return false;
  }
  const std::string d = normal(dir);
  for (const std::string& name : names(d)) {
    const Node& n = nodes_.at(join_path(d, name));
    // Each entry is looked at by a status call of its own, as on the host.
    Err entry_err = Err::kOk;
    // A fault here marks just this entry with its error, and the listing as a whole still
    // succeeds. Entries are visited in sorted order, so with "a", "b" and "c" a kStatus fault with
    // n = 2 hits "b".
    if (injected(Op::kStatus, &entry_err)) {
      out->push_back(DirEntry{name, FileType::kNone, 0, entry_err});
      continue;
    }
    out->push_back(DirEntry{name, n.is_dir ? FileType::kDirectory : FileType::kFile,
                            n.is_dir ? 0 : n.data->size()});
  }
  // The real host gives no order; the fake reverses the sorted names so that
  // code relying on the listing order shows up in tests.
  std::reverse(out->begin(), out->end());
  return true;
}

bool MemFileSystem::current_dir(std::string* out, Err* err) {
  if (injected(Op::kCurrentDir, err)) return false;
  *out = cwd_;
  return true;
}

bool MemFileSystem::canonical(const std::string& path, std::string* out, Err* err) {
  const std::string p = normal(path);
  if (injected(Op::kCanonical, err)) return false;
  // The tree has no symbolic links to follow, so the normalized path is the canonical one once it
  // is known to exist.
  if (!nodes_.count(p)) {
    *err = nodes_.count(parent(p)) ? Err::kNotFound : Err::kPathNotFound;
    return false;
  }
  *out = p;
  return true;
}

}  // namespace host
