// Cursor files as bytes: icon and cursor directories of BMP or PNG images,
// and RIFF "ACON" animations of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline void PutU16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A 32-bit icon bitmap (colour rows, then an AND mask of zeros), every
// pixel `argb`; with alpha 0 everywhere the mask decides.
inline std::vector<uint8_t> IconDib32(int32_t w, int32_t h, uint32_t argb) {
  std::vector<uint8_t> b;
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(w));
  PutU32(b, static_cast<uint32_t>(2 * h));
  PutU16(b, 1);
  PutU16(b, 32);
  for (int i = 0; i < 6; ++i) PutU32(b, 0);
  for (int i = 0; i < w * h; ++i) PutU32(b, argb);
  const uint32_t maskStride = ((static_cast<uint32_t>(w) + 31) / 32) * 4;
  b.insert(b.end(), maskStride * static_cast<uint32_t>(h), 0);
  return b;
}

// A 1-bit icon bitmap with a two-colour palette (black, white): the top
// row white, the rest black, and the mask making the left column clear.
inline std::vector<uint8_t> IconDib1(int32_t w, int32_t h) {
  std::vector<uint8_t> b;
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(w));
  PutU32(b, static_cast<uint32_t>(2 * h));
  PutU16(b, 1);
  PutU16(b, 1);
  for (int i = 0; i < 6; ++i) PutU32(b, 0);
  PutU32(b, 0x00000000);
  PutU32(b, 0x00FFFFFF);
  const uint32_t stride = ((static_cast<uint32_t>(w) + 31) / 32) * 4;
  for (int r = 0; r < h; ++r) {  // bottom-up: the last stored row is the top
    for (uint32_t i = 0; i < stride; ++i) b.push_back(r == h - 1 ? 0xFF : 0x00);
  }
  for (int r = 0; r < h; ++r) {
    b.push_back(0x80);
    b.insert(b.end(), stride - 1, 0);
  }
  return b;
}

struct DirImage {
  std::vector<uint8_t> bytes;
  uint16_t hotX, hotY;
  uint8_t w, h;
};

// type 2: a cursor directory (hot spots in the entries); 1: an icon one.
inline std::vector<uint8_t> Directory(const std::vector<DirImage>& images, uint16_t type = 2) {
  std::vector<uint8_t> b;
  PutU16(b, 0);
  PutU16(b, type);
  PutU16(b, static_cast<uint32_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const DirImage& i : images) {
    b.push_back(i.w);
    b.push_back(i.h);
    b.push_back(0);
    b.push_back(0);
    PutU16(b, i.hotX);
    PutU16(b, i.hotY);
    PutU32(b, static_cast<uint32_t>(i.bytes.size()));
    PutU32(b, offset);
    offset += static_cast<uint32_t>(i.bytes.size());
  }
  for (const DirImage& i : images) b.insert(b.end(), i.bytes.begin(), i.bytes.end());
  return b;
}

// An animation of the frames, shown as `steps` (frame indexes; empty: in
// order) at `rates` jiffies each (empty: `jiffies` for all).
inline std::vector<uint8_t> Animation(const std::vector<std::vector<uint8_t>>& frames, uint32_t jiffies,
                                      const std::vector<uint32_t>& rates = {},
                                      const std::vector<uint32_t>& steps = {}) {
  std::vector<uint8_t> body;
  PutTag(body, "ACON");
  PutTag(body, "anih");
  PutU32(body, 36);
  PutU32(body, 36);
  PutU32(body, static_cast<uint32_t>(frames.size()));
  PutU32(body, static_cast<uint32_t>(steps.empty() ? frames.size() : steps.size()));
  for (int i = 0; i < 4; ++i) PutU32(body, 0);
  PutU32(body, jiffies);
  PutU32(body, steps.empty() ? 1 : 3);  // icon frames, and a sequence
  if (!rates.empty()) {
    PutTag(body, "rate");
    PutU32(body, static_cast<uint32_t>(rates.size() * 4));
    for (uint32_t r : rates) PutU32(body, r);
  }
  if (!steps.empty()) {
    PutTag(body, "seq ");
    PutU32(body, static_cast<uint32_t>(steps.size() * 4));
    for (uint32_t s : steps) PutU32(body, s);
  }
  std::vector<uint8_t> list;
  PutTag(list, "fram");
  for (const std::vector<uint8_t>& f : frames) {
    PutTag(list, "icon");
    PutU32(list, static_cast<uint32_t>(f.size()));
    list.insert(list.end(), f.begin(), f.end());
    if (f.size() & 1) list.push_back(0);
  }
  PutTag(body, "LIST");
  PutU32(body, static_cast<uint32_t>(list.size()));
  body.insert(body.end(), list.begin(), list.end());
  std::vector<uint8_t> file;
  PutTag(file, "RIFF");
  PutU32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}
