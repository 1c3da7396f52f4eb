// fpkpack OUT.fpk FOLDER [--prefix TEXT] [--scramble PATTERN]... [--fbx PATTERN]...
//
// Packs the files of FOLDER into an FPK archive with a sorted directory.
// Nested .fpk files are kept as entries (the engine mounts them after the
// archive). Files whose names match a --fbx pattern are packed into FBX
// images and stored under their base name with the extension ".FBX"; files
// matching a --scramble pattern are scrambled with the build's key. Patterns
// are shell wildcards matched without regard to case.
//
// Exit status: 0 written; 1 the folder's files cannot make an archive (a
// name too long for an entry, two names that give one entry, a folder inside,
// more than the 4 GB an archive can hold, which is found from the sizes before
// anything is read); 2 bad arguments, or a file or folder that cannot be read
// (a symbolic-link loop among them), or an archive that cannot be written.
// Every failure is one line on standard error, and leaves no archive behind.
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/build_settings.h"
#include "platform/text.h"
#include "resources/fbx.h"
#include "resources/paths.h"
#include "resources/scrambler.h"
#include "tool_help.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string diskName;
  std::string name;  // Shift-JIS, at most 12 bytes
  std::string key;   // lower-case form for sorting
  std::vector<uint8_t> data;
  uint32_t flags = 0;
};

constexpr char kHelp[] =
    "usage: fpkpack OUT.fpk FOLDER [--prefix TEXT] [--scramble PATTERN]... [--fbx PATTERN]...\n"
    "Packs the files of FOLDER (no folders inside) into an FPK archive. The\n"
    "engine finds an entry by the prefix and the entry's name together, as a\n"
    "script's name with its category's folder: a folder of pictures packed with\n"
    "--prefix 'Graph\\' is found as Graph\\NAME.\n"
    "\n"
    "  --prefix TEXT       put before the name of every entry (at most 259 bytes;\n"
    "                      end it with a backslash: 'Graph\\', 'Sound\\', 'Dat\\')\n"
    "  --scramble PATTERN  store the files that match scrambled with the build's\n"
    "                      key; the engine descrambles them as it reads\n"
    "  --fbx PATTERN       pack the files that match into FBX images, named with\n"
    "                      the extension .FBX; the engine unpacks them\n"
    "  -h, --help          this text\n"
    "\n"
    "PATTERNs are shell wildcards ('*.txt') matched without regard to case; each\n"
    "option may come more than once. An entry's name is the file's name, at most\n"
    "12 bytes in Shift-JIS; names that differ only in case give one entry and are\n"
    "refused. Nested .fpk files are kept as entries and mounted after the archive.\n"
    "The engine mounts, from the game folder and searched in this order before\n"
    "loose files: QX7D_AD9.fpk to QX7D_AD1.fpk (patches), QX7D_Sys.fpk,\n"
    "QX7D_Grp.fpk, QX7D_Snd.fpk, QX7D_Vo1.fpk, QX7D_Bgm.fpk.\n"
    "\n"
    "Exit status: 0 written; 1 the files cannot make an archive; 2 bad arguments,\n"
    "or a file that cannot be read or written.\n";

int Usage() {
  fprintf(stderr,
          "usage: fpkpack OUT.fpk FOLDER [--prefix TEXT] [--scramble PATTERN]... [--fbx PATTERN]... "
          "(fpkpack --help says more)\n");
  return 2;
}

// The largest archive: its offsets and sizes are 32-bit.
constexpr uint64_t kArchiveLimit = 0xFFFFFFFFu;

// A file of the folder, found before anything is read.
struct Found {
  fs::path path;
  std::string diskName;
  uint64_t size;
};

bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
  for (const std::string& p : patterns) {
    if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  }
  return false;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool ReadWhole(const fs::path& p, std::vector<uint8_t>* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

int Run(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintHelp(kHelp);
  if (argc < 3) return Usage();
  std::string outPath = argv[1];
  fs::path folder = argv[2];
  std::string prefix;
  std::vector<std::string> scramble, fbx;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--prefix") {
      prefix = Utf8ToSjis(argv[++i]);
    } else if (a == "--scramble") {
      scramble.push_back(argv[++i]);
    } else if (a == "--fbx") {
      fbx.push_back(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (prefix.size() > 259) {
    fprintf(stderr, "fpkpack: the prefix is longer than 259 bytes\n");
    return 2;
  }
  SetScrambleKeyMode(0);
  DeriveScrambleKey(build_settings::kScrambleStartKey);

  // First the names and sizes only: nothing is read before the whole folder
  // is known to fit.
  std::error_code ec;
  std::vector<Found> found;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& de = *it;
    std::string disk = de.path().filename().string();
    std::error_code sec;
    // Follows symbolic links; one that leads nowhere is skipped like any
    // other entry that is no file, one that loops cannot be read.
    const fs::file_status st = fs::status(de.path(), sec);
    if (sec && st.type() != fs::file_type::not_found) {
      fprintf(stderr, "fpkpack: %s: cannot be read (%s)\n", de.path().string().c_str(), sec.message().c_str());
      return 2;
    }
    if (fs::is_directory(st)) {
      fprintf(stderr, "fpkpack: %s: folders are not packed (pack them into a nested archive)\n", disk.c_str());
      return 1;
    }
    if (!fs::is_regular_file(st)) continue;
    // An archive made into the folder it packs would otherwise hold its own
    // older version as a nested archive.
    std::error_code same;
    if (fs::equivalent(de.path(), outPath, same)) continue;
    const uint64_t size = fs::file_size(de.path(), sec);
    if (sec) {
      fprintf(stderr, "fpkpack: %s: cannot be read (%s)\n", de.path().string().c_str(), sec.message().c_str());
      return 2;
    }
    found.push_back({de.path(), disk, size});
  }
  if (ec) {
    fprintf(stderr, "fpkpack: %s: cannot be read (%s)\n", folder.string().c_str(), ec.message().c_str());
    return 2;
  }
  // Stored files take at least their own size (scrambled ones a little
  // more); a packed file's unpacked size must fit its 32-bit field.
  uint64_t least = 20 + prefix.size() + 1 + 24 * uint64_t(found.size());
  for (const Found& f : found) {
    if (f.size > kArchiveLimit) {
      fprintf(stderr, "fpkpack: %s: %llu bytes, more than a 4 GB archive can hold\n", f.diskName.c_str(),
              static_cast<unsigned long long>(f.size));
      return 1;
    }
    if (!Matches(fbx, f.diskName)) least += Matches(scramble, f.diskName) ? ScrambledImageSize(uint32_t(f.size)) : f.size;
  }
  if (least > kArchiveLimit) {
    fprintf(stderr, "fpkpack: the archive would exceed 4 GB\n");
    return 1;
  }

  std::vector<Entry> entries;
  for (const Found& f : found) {
    const std::string& disk = f.diskName;
    Entry e;
    e.diskName = disk;
    e.name = Utf8ToSjis(disk);
    if (!ReadWhole(f.path, &e.data)) {
      fprintf(stderr, "fpkpack: %s: cannot be read\n", disk.c_str());
      return 2;
    }
    const char* ext = FindPathExtension(e.name.c_str());
    bool nested = HasPathExtension(e.name.c_str(), "fpk");
    if (nested && (Matches(fbx, disk) || Matches(scramble, disk))) {
      fprintf(stderr, "fpkpack: %s: a nested archive is stored as it is (no --fbx or --scramble)\n", disk.c_str());
      return 1;
    }
    if (Matches(fbx, disk)) {
      std::string tag(ext);
      tag.resize(3, ' ');
      e.data = EncodeFbx(e.data.data(), e.data.size(), tag.c_str());
      size_t dot = *ext ? static_cast<size_t>(ext - e.name.c_str()) - 1 : e.name.size();
      e.name = e.name.substr(0, dot) + ".FBX";
    }
    if (Matches(scramble, disk)) {
      uint32_t n = static_cast<uint32_t>(e.data.size());
      if (e.data.size() > 0xFFFFFFF0u) {
        fprintf(stderr, "fpkpack: %s: too large\n", disk.c_str());
        return 1;
      }
      e.data.resize(ScrambledImageSize(n));
      ScrambleBuffer(e.data.data(), &n, 0);
      e.data.resize(n);
      e.flags |= 1;
    }
    if (e.name.size() > 12) {
      fprintf(stderr, "fpkpack: %s: an entry name holds at most 12 bytes\n", disk.c_str());
      return 1;
    }
    e.key = LowerAscii(e.name);
    entries.push_back(std::move(e));
  }
  // Lookups compare bytes after lower-casing A-Z; the directory is sorted so.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end(),
                                        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
  });
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].key == entries[i - 1].key) {
      fprintf(stderr, "fpkpack: %s and %s give the same entry name\n", entries[i - 1].diskName.c_str(),
              entries[i].diskName.c_str());
      return 1;
    }
  }

  uint32_t headerSize = static_cast<uint32_t>(20 + prefix.size() + 1);
  std::vector<uint8_t> out(headerSize + entries.size() * 24, 0);
  memcpy(out.data(), "FPK\0", 4);
  memcpy(out.data() + 4, "0100", 4);
  PutU32(out, 8, headerSize);
  PutU32(out, 12, static_cast<uint32_t>(entries.size()));
  memcpy(out.data() + 20, prefix.data(), prefix.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (out.size() + e.data.size() > 0xFFFFFFFFu) {
      fprintf(stderr, "fpkpack: the archive would exceed 4 GB\n");
      return 1;
    }
    size_t at = headerSize + i * 24;
    PutU32(out, at, e.flags);
    PutU32(out, at + 4, static_cast<uint32_t>(out.size()));
    PutU32(out, at + 8, static_cast<uint32_t>(e.data.size()));
    memcpy(out.data() + at + 12, e.name.data(), e.name.size());
    out.insert(out.end(), e.data.begin(), e.data.end());
  }

  std::string temp = outPath + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    f.flush();
    if (!f) {
      fprintf(stderr, "fpkpack: %s: cannot be written\n", temp.c_str());
      fs::remove(temp, ec);
      return 2;
    }
  }
  fs::rename(temp, outPath, ec);
  if (ec) {
    fprintf(stderr, "fpkpack: %s: cannot be written (%s)\n", outPath.c_str(), ec.message().c_str());
    fs::remove(temp, ec);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    fprintf(stderr, "fpkpack: %s\n", e.what());
  } catch (...) {
    fprintf(stderr, "fpkpack: stopped by an unexpected error\n");
  }
  return 2;
}
