// Little-endian words of stored records (saves, state images), written and
// read byte for byte whatever the host's order. On a little-endian host the
// copies compile to plain stores, so whole blocks go at memory speed.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline void PutLe32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}
inline uint32_t GetLe32(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}
inline void PutLeInt(uint8_t* p, int32_t v) { PutLe32(p, static_cast<uint32_t>(v)); }
inline int32_t GetLeInt(const uint8_t* p) { return static_cast<int32_t>(GetLe32(p)); }

// count words of a table, one after the other.
inline void PutLeWords(uint8_t* out, const int32_t* words, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, words, count * 4);
  } else {
    for (size_t i = 0; i < count; ++i) PutLeInt(out + 4 * i, words[i]);
  }
}
inline void GetLeWords(const uint8_t* in, int32_t* words, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(words, in, count * 4);
  } else {
    for (size_t i = 0; i < count; ++i) words[i] = GetLeInt(in + 4 * i);
  }
}

// The wrapping 32-bit sum of count words, the checksum of save files. A
// wrapping sum does not depend on the order of its terms: eight run side by
// side, so that no add waits on the one before.
inline uint32_t SumLeWords(const uint8_t* in, size_t count) {
  uint32_t lanes[8] = {};
  size_t i = 0;
  for (; i + 8 <= count; i += 8)
    for (size_t k = 0; k < 8; ++k) lanes[k] += GetLe32(in + 4 * (i + k));
  uint32_t sum = 0;
  for (uint32_t lane : lanes) sum += lane;
  for (; i < count; ++i) sum += GetLe32(in + 4 * i);
  return sum;
}
