// The pieces of the copy of a list (RewriteFileList): its lines read from
// and written to the two files, and the tally looked up by a line's name.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/strings.h"
#include "host/dos.h"
#include "tordlc/file_list.h"

namespace list_copy {

// Both files go through buffers of this size; a longer line widens the
// reading buffer to hold it whole.
inline constexpr size_t kBufferSize = 64 * 1024;
inline constexpr char kCtrlZ = 26;

// The line ends of a list.
enum Ending : uint8_t { kNoEnding, kCr, kLf, kCrLf };
inline constexpr std::string_view kEndings[] = {"", "\r", "\n", "\r\n"};

// Copies a list line by line into its new file. Next gives each line as a
// view of the reading buffer, with its own line end: a CR, a CR LF and a lone
// LF each end a line; a Ctrl-Z or the physical end ends the list. Keep copies
// the line as read, Put writes a changed one; unchanged lines that follow one
// another go to the writing buffer in one piece. No byte before the end is
// dropped or changed. The first failure, of a read or a write, ends the list
// and is kept in the copy; nothing more is written after it.
class ListStream {
 public:
  explicit ListStream(ListCopy& copy) : copy_(copy), in_(kBufferSize) {
    out_.reserve(2 * kBufferSize);
  }

  // The next line and its line end (kNoEnding for a last line without one).
  // False at the end of the list or when a read failed.
  bool Next(std::string_view* line, Ending* ending) {
    if (copy_.Error != host::Err::kOk) return false;  // a write failed
    size_t scanned = 0;                               // bytes of the line looked at already
    for (;;) {
      const char* from = in_.data() + at_ + scanned;
      scanned += text::find_stop(from, end_ - at_ - scanned, '\r', '\n', kCtrlZ);
      const size_t stop = at_ + scanned;
      // A CR as the buffer's last byte may have the LF of its line end behind it.
      const bool at_end = stop == end_;
      if (at_end || (in_[stop] == '\r' && stop + 1 == end_ && !ended_)) {
        // Fill moves the line to the front of the buffer.
        if (Fill()) continue;
        if (copy_.Error != host::Err::kOk) return false;
        return Take(line, ending, scanned, at_end ? 0 : 1, at_end ? kNoEnding : kCr);
      }
      if (in_[stop] == kCtrlZ) {
        ended_ = true;
        end_ = stop;  // nothing behind the Ctrl-Z is copied
        return Take(line, ending, scanned, 0, kNoEnding);
      }
      if (in_[stop] == '\n') return Take(line, ending, scanned, 1, kLf);
      if (stop + 1 < end_ && in_[stop + 1] == '\n') return Take(line, ending, scanned, 2, kCrLf);
      return Take(line, ending, scanned, 1, kCr);
    }
  }

  // Copies the line just given by Next as it was read, with its own line end.
  void Keep(std::string_view line, Ending ending) {
    if (run_length_ == 0) run_ = line.data();
    run_length_ += line.size() + kEndings[ending].size();
  }
  // Writes a line (changed, or given another line end).
  void Put(std::string_view line, Ending ending) {
    CopyRun();
    out_.append(line);
    out_.append(kEndings[ending]);
    if (out_.size() >= kBufferSize) Flush();
  }
  void Finish() {
    CopyRun();
    Flush();
  }

 private:
  bool Take(std::string_view* line, Ending* ending, size_t length, size_t ending_length,
            Ending kind) {
    *line = std::string_view(in_.data() + at_, length);
    *ending = kind;
    at_ += length + ending_length;
    return length > 0 || ending_length > 0;
  }

  // Reads on behind the line begun at at_, whose bytes move to the front of
  // the buffer. False at the physical end or after a failed read.
  bool Fill() {
    if (ended_) return false;
    CopyRun();  // the lines kept so far are about to be overwritten
    const size_t kept = end_ - at_;
    std::memmove(in_.data(), in_.data() + at_, kept);
    at_ = 0;
    end_ = kept;
    if (in_.size() - kept < kBufferSize / 2) in_.resize(2 * in_.size());
    host::Err err = host::Err::kOk;
    const int64_t got = dos::read_at(copy_.From, pos_, in_.data() + kept, in_.size() - kept, &err);
    if (got < 0) copy_.Error = err;
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    end_ += static_cast<size_t>(got);
    pos_ += static_cast<uint64_t>(got);
    return true;
  }

  void CopyRun() {
    if (run_length_ == 0) return;
    out_.append(run_, run_length_);
    run_length_ = 0;
    if (out_.size() >= kBufferSize) Flush();
  }

  void Flush() {
    if (!out_.empty() && copy_.Error == host::Err::kOk) {
      host::Err err = host::Err::kOk;
      if (dos::write_at(copy_.To, out_pos_, out_.data(), out_.size(), &err)) {
        out_pos_ += out_.size();
      } else {
        copy_.Error = err;
      }
    }
    out_.clear();
  }

  ListCopy& copy_;
  std::vector<char> in_;
  size_t at_ = 0, end_ = 0;
  uint64_t pos_ = 0;
  bool ended_ = false;
  std::string out_;
  uint64_t out_pos_ = 0;
  const char* run_ = nullptr;  // the unchanged lines not yet in out_
  size_t run_length_ = 0;
};

// The tally by name, for one lookup per file line without a string made for
// it: an open-addressed table of the names (upper case, at most 12
// characters; a longer name matches no line) packed into two words.
class TallyNames {
 public:
  struct Entry {
    const std::string* Name = nullptr;  // upper case; nullptr in a free slot
    uint64_t Count = 0;
  };

  explicit TallyNames(const DirectoryTally& tally) : upper_(text::upper_case_table()) {
    size_t slots = 16;
    while (slots < 2 * tally.size()) slots *= 2;
    slots_.resize(slots);
    for (const DownloadedFile& f : tally) {
      std::string name = text::upper_case(f.FileName);
      Key key;
      if (!Pack(name, false, &key)) continue;
      Slot& slot = slots_[At(key)];
      if (slot.Value.Name == nullptr) {
        slot.Packed = key;
        slot.Value.Name = &names_.emplace_back(std::move(name));
      }
      slot.Value.Count += f.Count;
    }
  }

  // The entry of a line's name, without regard to case; nullptr when none.
  const Entry* Find(std::string_view name) const {
    Key key;
    if (!Pack(name, true, &key)) return nullptr;
    const Slot& slot = slots_[At(key)];
    return slot.Value.Name != nullptr ? &slot.Value : nullptr;
  }

 private:
  struct Key {
    uint64_t Low = 0, High = 0;  // characters 1 to 8; 9 to 12 and the length
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key Packed;
    Entry Value;
  };

  bool Pack(std::string_view name, bool upper, Key* key) const {
    if (name.size() > 12) return false;
    key->Low = 0;
    key->High = uint64_t{name.size()} << 32;
    for (size_t i = 0; i < name.size(); ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      const uint64_t byte = static_cast<unsigned char>(upper ? upper_[c] : name[i]);
      if (i < 8) {
        key->Low |= byte << (8 * i);
      } else {
        key->High |= byte << (8 * (i - 8));
      }
    }
    return true;
  }

  // The slot of key, or the free slot where it would go.
  size_t At(const Key& key) const {
    uint64_t h = (key.Low ^ (key.High * 0x9E3779B97F4A7C15u)) * 0xC2B2AE3D27D4EB4Fu;
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(h ^ (h >> 29)) & mask;; i = (i + 1) & mask) {
      if (slots_[i].Value.Name == nullptr || slots_[i].Packed == key) return i;
    }
  }

  const std::array<char, 256>& upper_;
  std::vector<Slot> slots_;
  std::deque<std::string> names_;
};

}  // namespace list_copy
