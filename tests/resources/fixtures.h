// Fixtures for the data-file tests: a temporary program folder made current
// for the test, files written into it, and FPK images built byte by byte.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resources/archive.h"
#include "resources/data_file.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void WriteFile(const fs::path& p, const Bytes& b) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}
inline void WriteFile(const fs::path& p, const std::string& s) { WriteFile(p, ToBytes(s)); }

inline Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct FpkItem {
  std::string name;  // up to 12 bytes
  Bytes data;
  uint32_t flags = 0;
};

struct FpkOptions {
  const char* version = "0100";
  int64_t countOverride = -1;  // a count that lies about the directory
  uint32_t headerSizeOverride = 0;
};

inline void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An archive with a sorted directory; the data follows the directory.
inline Bytes BuildFpk(const std::string& prefix, std::vector<FpkItem> items, const FpkOptions& opt = {}) {
  auto lower = [](std::string s) {
    for (char& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::sort(items.begin(), items.end(), [&](const FpkItem& a, const FpkItem& b) {
    std::string x = lower(a.name), y = lower(b.name);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                        [](char p, char q) { return uint8_t(p) < uint8_t(q); });
  });
  uint32_t h = opt.headerSizeOverride ? opt.headerSizeOverride : static_cast<uint32_t>(20 + prefix.size() + 1);
  Bytes out(h + items.size() * 24, 0);
  memcpy(out.data(), "FPK\0", 4);
  memcpy(out.data() + 4, opt.version, 4);
  PutU32(out, 8, h);
  PutU32(out, 12, opt.countOverride >= 0 ? static_cast<uint32_t>(opt.countOverride) : items.size());
  PutU32(out, 16, 0xABCD);
  if (20 + prefix.size() <= out.size()) memcpy(out.data() + 20, prefix.data(), prefix.size());
  for (size_t i = 0; i < items.size(); ++i) {
    size_t e = h + i * 24;
    PutU32(out, e, items[i].flags);
    PutU32(out, e + 4, static_cast<uint32_t>(out.size()));
    PutU32(out, e + 8, static_cast<uint32_t>(items[i].data.size()));
    memcpy(out.data() + e + 12, items[i].name.data(), std::min<size_t>(12, items[i].name.size()));
    out.insert(out.end(), items[i].data.begin(), items[i].data.end());
  }
  return out;
}

// A fresh program folder (a "game" folder inside a temporary root, so that
// files outside it can be planted) made current; archives unmounted after.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "resources-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    game_ = root_ / "game";
    fs::create_directories(game_);
    old_ = fs::current_path();
    fs::current_path(game_);
  }
  void TearDown() override {
    UnmountAllArchives();
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  fs::path root_, game_, old_;
};
