// Little-endian field helpers for the fixed-size records of the BBS files.
// Every record is encoded and decoded byte by byte through these, never by
// copying a struct's memory, so the layout does not depend on the host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace le {

inline uint8_t get_u8(const uint8_t* rec, size_t offset) {
  return rec[offset];
}

inline uint16_t get_u16(const uint8_t* rec, size_t offset) {
  return static_cast<uint16_t>(rec[offset] | (rec[offset + 1] << 8));
}

inline uint32_t get_u32(const uint8_t* rec, size_t offset) {
  return static_cast<uint32_t>(rec[offset]) | (static_cast<uint32_t>(rec[offset + 1]) << 8) |
         (static_cast<uint32_t>(rec[offset + 2]) << 16) |
         (static_cast<uint32_t>(rec[offset + 3]) << 24);
}

inline uint64_t get_u64(const uint8_t* rec, size_t offset) {
  return get_u32(rec, offset) | (static_cast<uint64_t>(get_u32(rec, offset + 4)) << 32);
}

inline void put_u8(uint8_t* rec, size_t offset, uint8_t value) {
  rec[offset] = value;
}

inline void put_u16(uint8_t* rec, size_t offset, uint16_t value) {
  rec[offset] = static_cast<uint8_t>(value);
  rec[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void put_u32(uint8_t* rec, size_t offset, uint32_t value) {
  rec[offset] = static_cast<uint8_t>(value);
  rec[offset + 1] = static_cast<uint8_t>(value >> 8);
  rec[offset + 2] = static_cast<uint8_t>(value >> 16);
  rec[offset + 3] = static_cast<uint8_t>(value >> 24);
}

inline void put_u64(uint8_t* rec, size_t offset, uint64_t value) {
  put_u32(rec, offset, static_cast<uint32_t>(value));
  put_u32(rec, offset + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace le
