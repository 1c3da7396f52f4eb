// The demo played through: laid out by the real layout step (archives and
// loose files), then played by gkrun twice on one folder, the second run
// continuing from what the first saved. What the game's content decides (the
// timelines, the run lengths, the registers at the end, the files, the steps
// of the pictures and the pictures themselves) is data in playthrough/; this
// program only plays it and compares.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "effects/demo_fixture.h"
#include "support/gkrun_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(SOURCE_ROOT) / "tests" / "demo" / "playthrough";
constexpr char kFixedRun[] = "--time 2026-04-01T09:00:00 --box-font";

// The sanitizer build plays the first run only as far as its saves (the
// "sanitized" line of the plan) and checks the files it wrote, and leaves
// the whole runs and the pictures to the plain build: under the sanitizer
// they would take minutes of the suite's time for no check the plain build
// does not make.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Plan {
  std::map<int, int> steps;  // run -> steps
  int sanitizedSteps = 0;    // the first run's length under the sanitizer
  struct Reg {
    int run, reg, value;
  };
  struct File {
    int run;
    std::string path;
    uintmax_t size;
  };
  struct Shot {
    int run, step;
    std::string picture;
  };
  std::vector<Reg> regs;
  std::vector<File> files;
  std::vector<Shot> shots;
};

// playthrough.txt; false with the line that could not be read.
bool ReadPlan(Plan* plan, std::string* error) {
  std::ifstream in(kData / "playthrough.txt");
  if (!in) {
    *error = "playthrough.txt cannot be read";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    bool ok = false;
    if (kind == "run") {
      int run = 0, steps = 0;
      ok = static_cast<bool>(s >> run >> steps) && (run == 1 || run == 2) && steps > 0;
      if (ok) plan->steps[run] = steps;
    } else if (kind == "sanitized") {
      ok = static_cast<bool>(s >> plan->sanitizedSteps) && plan->sanitizedSteps > 0;
    } else if (kind == "reg") {
      Plan::Reg r{};
      ok = static_cast<bool>(s >> r.run >> r.reg >> r.value) && r.reg >= 0 && r.reg <= 4999;
      if (ok) plan->regs.push_back(r);
    } else if (kind == "file") {
      Plan::File f{};
      ok = static_cast<bool>(s >> f.run >> f.path >> f.size);
      if (ok) plan->files.push_back(f);
    } else if (kind == "shot") {
      Plan::Shot sh{};
      ok = static_cast<bool>(s >> sh.run >> sh.step >> sh.picture) && sh.step > 0;
      if (ok) plan->shots.push_back(sh);
    }
    std::string rest;
    if (!ok || (s >> rest)) {
      *error = "playthrough.txt line " + std::to_string(number) + " not understood: " + line;
      return false;
    }
  }
  for (int run : {1, 2}) {
    if (!plan->steps.count(run)) {
      *error = "playthrough.txt gives no length for run " + std::to_string(run);
      return false;
    }
  }
  return true;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string InputOf(int run) { return Quoted(kData / ("run" + std::to_string(run) + ".txt")); }

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// The registers a run's expectations name, as gkrun's --regs range.
std::string RegRange(const Plan& plan, int run) {
  int low = 4999, high = 0;
  for (const Plan::Reg& r : plan.regs) {
    if (r.run != run) continue;
    low = std::min(low, r.reg);
    high = std::max(high, r.reg);
  }
  return low > high ? std::string() : " --regs " + std::to_string(low) + "-" + std::to_string(high);
}

// One FPK archive's directory: the prefix and the entries' names.
bool ReadArchiveNames(const fs::path& path, std::string* prefix, std::vector<std::string>* names) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
  auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  if (b.size() < 21 || std::string(b.begin(), b.begin() + 4) != std::string("FPK\0", 4)) return false;
  const uint32_t h = u32(8), n = u32(12);
  if (h < 21 || h > b.size() || (b.size() - h) / 24 < n) return false;
  prefix->assign(reinterpret_cast<const char*>(b.data() + 20));
  for (uint32_t i = 0; i < n; ++i) {
    const char* name = reinterpret_cast<const char*>(b.data() + h + 24 * i + 12);
    names->emplace_back(name, strnlen(name, 12));
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class Playthrough : public ::testing::Test {
 protected:
  static inline fs::path root_;
  static inline fs::path laidOut_;
  static inline std::string layoutFailure_;

  static void SetUpTestSuite() {
    if (!GkrunBuilt()) return;
    std::string pattern = (fs::temp_directory_path() / "playthrough-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      layoutFailure_ = "no temporary folder";
      return;
    }
    root_ = pattern;
    laidOut_ = root_ / "laid-out";
    const fs::path build = fs::path(TOOLS_BIN_DIR).parent_path();
    const fs::path log = root_ / "layout.log";
    const std::string cmd = "bash " + Quoted(fs::path(SOURCE_ROOT) / "scripts" / "make-demo.sh") + " " +
                            Quoted(build) + " " + Quoted(laidOut_) + " >" + Quoted(log) + " 2>&1";
    const int st = std::system(cmd.c_str());
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
      std::ifstream in(log);
      layoutFailure_ = "make-demo.sh failed: " + std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // gkrun plays the folder without the executable the layout puts there;
    // the many copies of the folder go without it too.
    std::error_code ec;
    fs::remove(laidOut_ / "vnengine", ec);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  void SetUp() override {
    if (!GkrunBuilt()) GTEST_SKIP() << "gkrun not built";
    ASSERT_TRUE(layoutFailure_.empty()) << layoutFailure_;
    StartInAFolderThatExists();
    std::string error;
    ASSERT_TRUE(ReadPlan(&plan_, &error)) << error;
  }

  // Plays a run on `folder` for `steps` steps, with a picture at the end
  // when `shot` is given; gkrun's output.
  ToolRun Play(const fs::path& folder, int run, int steps, const std::string& extra) {
    ToolRun r = RunGkrun(folder, "--steps " + std::to_string(steps) + " --input " + InputOf(run) + " " + kFixedRun +
                                     extra);
    EXPECT_EQ(r.status, 0) << "run " << run << ": " << r.err;
    return r;
  }

  void CheckRun(const fs::path& folder, int run, const ToolRun& r) {
    for (const Plan::Reg& reg : plan_.regs) {
      if (reg.run != run) continue;
      EXPECT_EQ(RegisterOf(r.out, reg.reg), reg.value) << "run " << run << ", register " << reg.reg;
    }
    CheckFiles(folder, run);
  }
  void CheckFiles(const fs::path& folder, int run) {
    for (const Plan::File& f : plan_.files) {
      if (f.run != run) continue;
      std::error_code ec;
      const uintmax_t size = fs::file_size(folder / f.path, ec);
      EXPECT_FALSE(ec) << "run " << run << " left no " << f.path;
      if (!ec) {
        EXPECT_EQ(size, f.size) << "run " << run << ", " << f.path;
      }
    }
  }

  Plan plan_;
};

// What the datafile tool finds for a name in a category of a game folder:
// where (its line on standard error) and the first bytes of what it read.
struct Found {
  std::string where;
  std::string head;
};
Found FindData(const fs::path& folder, const std::string& category, const std::string& name) {
  Found f;
  const fs::path err = folder.string() + ".found";
  const std::string cmd = Quoted(fs::path(TOOLS_BIN_DIR) / "datafile") + " " + Quoted(folder) + " " + category +
                          " '" + name + "' 2>" + Quoted(err);
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
      if (f.head.size() < 8) f.head.append(buf, std::min(n, 8 - f.head.size()));
    pclose(p);
  }
  std::ifstream in(err);
  std::getline(in, f.where);
  fs::remove(err);
  return f;
}

// The layout packs into the five archives, every entry is found through
// its archive by the name a script gives it in its category, read back as
// the file it was (descrambled, unpacked), and nothing packed is left loose
// beside them (a loose copy would be found instead, and prove nothing).
TEST_F(Playthrough, LayoutPacksArchivesAndLeavesNoLooseCopies) {
  const struct {
    const char* archive;
    const char* category;
    bool keepsExtension;    // scripts are named with theirs; sounds without
    const char* extension;  // pictures are named as PNGs, whatever the entry holds
  } archives[] = {
      {"QX7D_Sys.fpk", "Script", true, ""},  {"QX7D_Grp.fpk", "Graph", false, ".png"},
      {"QX7D_Snd.fpk", "SE", false, ""},     {"QX7D_Vo1.fpk", "Voice", false, ""},
      {"QX7D_Bgm.fpk", "BGM", false, ""},
  };
  for (const auto& a : archives) {
    std::string prefix;
    std::vector<std::string> names;
    ASSERT_TRUE(ReadArchiveNames(laidOut_ / a.archive, &prefix, &names)) << a.archive;
    EXPECT_FALSE(names.empty()) << a.archive;
    for (const std::string& name : names) {
      const std::string asked = a.keepsExtension ? name : fs::path(name).stem().string() + a.extension;
      const Found f = FindData(laidOut_, a.category, asked);
      EXPECT_NE(f.where.find(std::string("archive '") + a.archive + "'"), std::string::npos)
          << a.category << " " << asked << ": " << f.where;
      // Read back as the file it was: descrambled, an FBX image unpacked.
      const std::string ext = Lower(fs::path(name).extension().string());
      const std::string magic = std::string(a.category) == "Graph" ? std::string("\x89PNG", 4)
                                : ext == ".ogg"                    ? "OggS"
                                : ext == ".wav"                    ? "RIFF"
                                                                   : "";
      if (!magic.empty()) {
        EXPECT_EQ(f.head.substr(0, 4), magic) << asked << " is not read back as it was";
      }
    }
    std::string folder = prefix;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const fs::path dir = laidOut_ / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      const std::string loose = Lower(e.path().stem().string());
      for (const std::string& name : names)
        EXPECT_NE(Lower(fs::path(name).stem().string()), loose)
            << a.archive << " holds " << name << ", and " << e.path().filename() << " is loose too";
    }
  }
  // The layout has scrambled and FBX entries among the pictures.
  EXPECT_NE(FindData(laidOut_, "Graph", "room.png").where.find("scrambled"), std::string::npos);
  EXPECT_NE(FindData(laidOut_, "Graph", "title.png").where.find(".FBX'"), std::string::npos);
  // What a run leaves (compiled images, saves) is not laid out.
  EXPECT_FALSE(fs::exists(laidOut_ / "ScrBin"));
  EXPECT_FALSE(fs::exists(laidOut_ / "Save"));
  EXPECT_FALSE(fs::exists(laidOut_ / "QX7D_gbl.dat"));
}

// Both runs on one folder: the registers and files at the end of each.
TEST_F(Playthrough, TwoRunsSaveQuitAndContinue) {
  const fs::path folder = root_ / "play";
  CopyFolder(laidOut_, folder);
  if (kSanitized) {
    ASSERT_GT(plan_.sanitizedSteps, 0) << "playthrough.txt gives no sanitized length";
    Play(folder, 1, plan_.sanitizedSteps, "");
    CheckFiles(folder, 1);
    return;
  }
  for (int run : {1, 2}) {
    const ToolRun r = Play(folder, run, plan_.steps[run], RegRange(plan_, run));
    CheckRun(folder, run, r);
  }
}

// The composed pictures at the known steps, exact: each is a run of its
// own on a copy of the folder as its run found it.
TEST_F(Playthrough, PicturesAtKnownSteps) {
  if (kSanitized) GTEST_SKIP() << "pictures are compared in the plain build";
  // The folder as the second run finds it: after the whole first run.
  const fs::path afterFirst = root_ / "after-first";
  CopyFolder(laidOut_, afterFirst);
  Play(afterFirst, 1, plan_.steps[1], "");
  for (const Plan::Shot& shot : plan_.shots) {
    const fs::path folder = root_ / "shot";
    CopyFolder(shot.run == 1 ? laidOut_ : afterFirst, folder);
    const fs::path picture = root_ / "shot.png";
    Play(folder, shot.run, shot.step, " --shot " + Quoted(picture));
    const std::vector<uint32_t> got = demo_test::DecodeScreen(picture.string());
    const std::vector<uint32_t> want = demo_test::DecodeScreen((kData / shot.picture).string());
    ASSERT_FALSE(want.empty()) << shot.picture << " cannot be read";
    ASSERT_FALSE(got.empty()) << "no picture at step " << shot.step << " of run " << shot.run;
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if ((got[i] & 0xFFFFFF) == (want[i] & 0xFFFFFF)) continue;
      if (differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << shot.picture << " (run " << shot.run << ", step " << shot.step << "): first at ("
                          << first % 800 << ", " << first / 800 << ")";
  }
}

}  // namespace
