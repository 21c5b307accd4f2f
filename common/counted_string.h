// CountedString: the text field of the BBS records, one length byte followed by
// Capacity bytes of text (Capacity + 1 bytes in a record).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <size_t Capacity>
struct CountedString {
  static_assert(Capacity > 0 && Capacity <= 255, "a counted string holds at most 255 characters");
  static constexpr size_t kCapacity = Capacity;
  static constexpr size_t kFieldSize = Capacity + 1;  // bytes in a record

  // Cuts a longer text to the capacity, as storing into a field does.
  static std::string cut(std::string_view text) {
    return std::string(text.substr(0, std::min(text.size(), Capacity)));
  }

  // Writes text (cut to the capacity) at rec + offset. The bytes behind the text
  // are zeroed so that records built by the system are byte for byte repeatable.
  static void store(uint8_t* rec, size_t offset, std::string_view text) {
    const size_t n = std::min(text.size(), Capacity);
    rec[offset] = static_cast<uint8_t>(n);
    // An empty view may hold no pointer at all, which memcpy must not get.
    if (n > 0) std::memcpy(rec + offset + 1, text.data(), n);
    std::memset(rec + offset + 1 + n, 0, Capacity - n);
  }

  // Reads the field at rec + offset. A length byte above the capacity (a record
  // written by other software) yields the first Capacity characters.
  static std::string load(const uint8_t* rec, size_t offset) {
    const size_t n = std::min<size_t>(rec[offset], Capacity);
    return std::string(reinterpret_cast<const char*>(rec + offset + 1), n);
  }
};
