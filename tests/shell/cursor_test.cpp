// The mouse cursor: our reader of cursor files, the order the files are
// looked for in, the shape set over the window, and CurCtrl.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cursor_fixtures.h"
#include "script/e2e_harness.h"
#include "graphics/graphics_state.h"
#include "graphics/picture_fixtures.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/process.h"
#include "progress/global_save.h"
#include "progress/progress_state.h"
#include "script/operands.h"
#include "base/reset.h"
#include "shell/cursor.h"
#include "shell/cursor_file.h"
#include "shell/shell_state.h"
#include "text/text_view.h"

namespace {

void ResetCursor() {
  LoadCursorFile(nullptr);
  ResetRecord(Shell.cursor);
}

std::vector<uint8_t> PngCursorImage(int32_t w, int32_t h) {
  PngPicture pngPic;
  pngPic.width = static_cast<uint32_t>(w);
  pngPic.height = static_cast<uint32_t>(h);
  pngPic.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  pngPic.rows.assign(static_cast<size_t>(w) * h * 4, 0);
  for (size_t i = 0; i < pngPic.rows.size(); i += 4) {
    pngPic.rows[i] = 0x10;      // red
    pngPic.rows[i + 3] = 0x80;  // alpha
  }
  return MakePng(pngPic);
}

TEST(CursorFile, DirectoriesOfBmpAndPngImages) {
  CursorFileImage img;
  // A CUR with a 32-bit BMP: the hot spot from the entry, alpha from the pixels.
  std::vector<uint8_t> cur = Directory({{IconDib32(4, 4, 0x80112233u), 1, 2, 4, 4}});
  ASSERT_EQ(DecodeCursorFile(cur.data(), cur.size(), &img), 1);
  ASSERT_EQ(img.images.size(), 1u);
  EXPECT_TRUE(img.steps.empty());
  EXPECT_EQ(img.images[0].hotX, 1);
  EXPECT_EQ(img.images[0].hotY, 2);
  EXPECT_EQ(img.images[0].pixels[0], 0x80112233u);
  // A 1-bit image: the AND mask makes the left column clear.
  std::vector<uint8_t> mono = Directory({{IconDib1(8, 3), 0, 0, 8, 3}});
  ASSERT_EQ(DecodeCursorFile(mono.data(), mono.size(), &img), 1);
  EXPECT_EQ(img.images[0].pixels[0], 0xFF000000u);  // clear but not black: inverts, shown black
  EXPECT_EQ(img.images[0].pixels[1], 0xFFFFFFFFu);  // top row white
  EXPECT_EQ(img.images[0].pixels[8], 0u);           // second row, left column: clear
  EXPECT_EQ(img.images[0].pixels[9], 0xFF000000u);
  // A PNG image, and the 32 x 32 one chosen among several.
  std::vector<uint8_t> png = Directory({{PngCursorImage(16, 16), 3, 3, 16, 16},
                                        {PngCursorImage(32, 32), 5, 6, 32, 32},
                                        {PngCursorImage(48, 48), 7, 7, 48, 48}});
  ASSERT_EQ(DecodeCursorFile(png.data(), png.size(), &img), 1);
  EXPECT_EQ(img.images[0].width, 32);
  EXPECT_EQ(img.images[0].hotX, 5);
  EXPECT_EQ(img.images[0].pixels[0], 0x80100000u);
  // An icon directory puts the hot spot in the middle.
  std::vector<uint8_t> ico = Directory({{IconDib32(4, 4, 0xFF000000u), 0, 32, 4, 4}}, 1);
  ASSERT_EQ(DecodeCursorFile(ico.data(), ico.size(), &img), 1);
  EXPECT_EQ(img.images[0].hotX, 2);
}

TEST(CursorFile, AnimationsAndDamagedFiles) {
  const std::vector<uint8_t> a = Directory({{IconDib32(2, 2, 0xFF0000FFu), 0, 0, 2, 2}});
  const std::vector<uint8_t> b = Directory({{IconDib32(2, 2, 0xFF00FF00u), 1, 1, 2, 2}});
  std::vector<uint8_t> ani = Animation({a, b}, 6, {6, 12});
  CursorFileImage img;
  ASSERT_EQ(DecodeCursorFile(ani.data(), ani.size(), &img), 1);
  ASSERT_EQ(img.images.size(), 2u);
  ASSERT_EQ(img.steps.size(), 2u);
  EXPECT_EQ(img.steps[0].durationMs, 100);  // six sixtieths of a second
  EXPECT_EQ(img.steps[1].durationMs, 200);
  EXPECT_EQ(img.images[1].pixels[0], 0xFF00FF00u);
  // A sequence shows frames in its own order.
  std::vector<uint8_t> seq = Animation({a, b}, 3, {}, {1, 0, 1});
  ASSERT_EQ(DecodeCursorFile(seq.data(), seq.size(), &img), 1);
  ASSERT_EQ(img.steps.size(), 3u);
  EXPECT_EQ(img.steps[0].image, 1);
  EXPECT_EQ(img.steps[2].durationMs, 50);
  // Damaged files: cut anywhere, a step naming a missing frame, a chunk
  // claiming more than the file holds, a directory with too many entries,
  // an image too large.
  for (size_t cut : {ani.size() - 1, ani.size() / 2, size_t{20}, size_t{12}, size_t{5}}) {
    EXPECT_EQ(DecodeCursorFile(ani.data(), cut, &img), 0) << cut;
  }
  std::vector<uint8_t> badSeq = Animation({a, b}, 3, {}, {0, 2});
  EXPECT_EQ(DecodeCursorFile(badSeq.data(), badSeq.size(), &img), 0);
  std::vector<uint8_t> bigChunk = ani;
  bigChunk[16] = 0xFF;  // the anih chunk's length
  bigChunk[17] = 0xFF;
  EXPECT_EQ(DecodeCursorFile(bigChunk.data(), bigChunk.size(), &img), 0);
  std::vector<uint8_t> many = a;
  many[4] = 65;
  EXPECT_EQ(DecodeCursorFile(many.data(), many.size(), &img), 0);
  std::vector<uint8_t> huge = Directory({{IconDib32(257, 1, 0xFF000000u), 0, 0, 0, 1}});
  EXPECT_EQ(DecodeCursorFile(huge.data(), huge.size(), &img), 0);
  std::vector<std::vector<uint8_t>> frames(65, a);
  std::vector<uint8_t> tooMany = Animation(frames, 1);
  EXPECT_EQ(DecodeCursorFile(tooMany.data(), tooMany.size(), &img), 0);
  const uint8_t junk[] = "not a cursor at all";
  EXPECT_EQ(DecodeCursorFile(junk, sizeof junk, &img), 0);
}

class CursorLoadTest : public ::testing::Test {
 protected:
  std::string folder_;
  void SetUp() override {
    folder_ = MakeGameFolder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(PlatformSetCurrentFolder(folder_));
    ResetGraphicsState();
    ResetCursor();
    ResetTextView();
    ResetProgressState();
  }
  void TearDown() override {
    ResetCursor();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  void Add(const std::string& rel) {
    WriteFile(folder_ + "/" + rel, Directory({{IconDib32(2, 2, 0xFF123456u), 0, 0, 2, 2}}));
  }
};

TEST_F(CursorLoadTest, FilesAreLookedForInTheirOrder) {
  struct Case {
    const char* name;
    bool aniFirst;
    std::vector<std::string> files;
    const char* request;
    const char* wantName;
    bool wantLoaded;
  };
  const Case cases[] = {
      {"ANI here", true, {"a.ANI", "a.CUR"}, "a", "a.ANI", true},
      {"ANI in Cursor", true, {"Cursor/a.ANI", "a.CUR"}, "a", "Cursor\\a.ANI", true},
      {"CUR here", true, {"a.CUR", "Cursor/a.CUR", "a.OVL"}, "a.xyz", "a.CUR", true},
      {"CUR in Cursor", true, {"Cursor/a.cur"}, "a", "Cursor\\a.CUR", true},
      {"OVL in Cursor", true, {"Cursor/a.OVL"}, "a", "Cursor\\a.OVL", true},
      {"nothing: the name with the last extension", true, {}, "a", "a.OVL", false},
      {"flag clear: OVL only", false, {"a.ANI", "a.CUR"}, "a", "a.OVL", false},
      {"flag clear: OVL here", false, {"a.OVL"}, "a.ani", "a.OVL", true},
  };
  for (const Case& c : cases) {
    // Emptied, not removed: it is the current folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) std::filesystem::remove_all(entry.path());
    for (const std::string& f : c.files) Add(f);
    ResetCursor();
    ResetProgressState();
    if (c.aniFirst) SetGlobalFlag(11);
    EXPECT_EQ(LoadCursorFile(c.request), c.wantLoaded ? 1 : 0) << c.name;
    EXPECT_STREQ(CursorFileName, c.wantName) << c.name;
    EXPECT_EQ(CursorHandle != 0, c.wantLoaded) << c.name;
  }
}

TEST_F(CursorLoadTest, ArrowSameFileAndNone) {
  EXPECT_EQ(LoadCursorFile("_arrow_"), 1);
  EXPECT_EQ(CursorHandle, PlatformArrowCursor());
  EXPECT_STREQ(CursorFileName, "_arrow_");
  Add("b.OVL");
  ASSERT_EQ(LoadCursorFile("b"), 1);
  const int32_t handle = CursorHandle;
  // The same file again is not loaded again (its damaged bytes are never read).
  WriteFile(folder_ + "/b.OVL", {1, 2, 3});
  EXPECT_EQ(LoadCursorFile("B"), 1);
  EXPECT_EQ(CursorHandle, handle);
  EXPECT_EQ(LoadCursorFile(nullptr), 0);
  EXPECT_EQ(CursorHandle, 0);
  EXPECT_STREQ(CursorFileName, "");
  EXPECT_EQ(LoadCursorFile("b"), 0);  // damaged now: no cursor
  EXPECT_EQ(CursorHandle, 0);
}

TEST_F(CursorLoadTest, ShapeFollowsTheVisibilityWordsAndAnimates) {
  PlatformUseManualClock(true);
  PlatformSetClock(1000);
  const std::vector<uint8_t> a = Directory({{IconDib32(2, 2, 0xFF0000FFu), 0, 0, 2, 2}});
  const std::vector<uint8_t> b = Directory({{IconDib32(3, 3, 0xFF00FF00u), 1, 1, 3, 3}});
  WriteFile(folder_ + "/anim.OVL", Animation({a, b}, 6));
  ASSERT_EQ(LoadCursorFile("anim"), 1);
  CursorPosition = {100, 100};
  EXPECT_EQ(UpdateCursorShape(1), 0);  // mode 0: hidden
  EXPECT_EQ(PlatformCursorShown().handle, 0);
  CursorMode = 1;
  EXPECT_EQ(UpdateCursorShape(0), CursorHandle);
  PlatformCursorShape shown = PlatformCursorShown();
  EXPECT_EQ(shown.handle, CursorHandle);
  EXPECT_EQ(shown.stepCount, 2);
  EXPECT_EQ(shown.width, 2);
  // Unchanged state and no force: nothing is set again.
  const uint64_t sets = shown.sets;
  UpdateCursorShape(0);
  EXPECT_EQ(PlatformCursorShown().sets, sets);
  // The frames switch at their rate.
  PlatformAdvanceClock(99);
  PlatformAnimateCursor();
  EXPECT_EQ(PlatformCursorShown().step, 0);
  PlatformAdvanceClock(1);
  PlatformAnimateCursor();
  EXPECT_EQ(PlatformCursorShown().step, 1);
  EXPECT_EQ(PlatformCursorShown().width, 3);
  // The hide words hide it; forced on it shows whatever hides it.
  MessageHideState = 1;
  EXPECT_EQ(UpdateCursorShape(0), 0);
  CursorForceOn = 1;
  EXPECT_EQ(UpdateCursorShape(0), CursorHandle);
  PlatformUseManualClock(false);
}

void RunWith(RunHandler handler, const std::vector<int32_t>& ints, const char* text = nullptr) {
  static std::string pool;
  ParameterStack.count = 0;
  int n = 0;
  for (int32_t v : ints) ParameterStack.words[n++] = CodeWord{0, 0, ParamInt, v};
  if (text) {
    pool = text;
    ParameterStack.words[n++] = CodeWord{0, 0, ParamString, 0};
    VmState.stringPool = pool.c_str();
    VmState.stringPoolSize = static_cast<uint32_t>(pool.size() + 1);
  }
  OperandCursor c{0, static_cast<int8_t>(n), 266, 0};
  handler(&c);
  VmState.stringPool = nullptr;
  VmState.stringPoolSize = 0;
}

TEST_F(CursorLoadTest, CurCtrlFillsTheTablesWithinTheirBounds) {
  RunWith(RunCurCtrl, {0, 259, 2, 15, 10, 20, 8, 9, 1, 2, 30, -1});
  const CursorFrame& f = CursorFrameTable[2][15];
  EXPECT_EQ(f.duration, 30);
  EXPECT_EQ(f.skip, -1);
  EXPECT_EQ(f.sourceX, 10);
  EXPECT_EQ(f.height, 9);
  EXPECT_EQ(f.hotY, 2);
  RunWith(RunCurCtrl, {0, 515, 7, 3});
  EXPECT_EQ(CursorIconTable[7], 3);
  // Outside the tables: nothing.
  const CursorState before = Shell.cursor;
  RunWith(RunCurCtrl, {0, 259, 8, 0, 1, 1, 1, 1, 1, 1, 1, 1});
  RunWith(RunCurCtrl, {0, 259, 0, 16, 1, 1, 1, 1, 1, 1, 1, 1});
  RunWith(RunCurCtrl, {0, 259, -1, 0, 1, 1, 1, 1, 1, 1, 1, 1});
  RunWith(RunCurCtrl, {0, 515, 8, 1});
  RunWith(RunCurCtrl, {0, 515, -1, 1});
  RunWith(RunCurCtrl, {0, 999, 0, 1});
  EXPECT_EQ(std::memcmp(&before.CursorIconTable, &CursorIconTable, sizeof before.CursorIconTable), 0);
  EXPECT_EQ(std::memcmp(&before.CursorFrameTable, &CursorFrameTable, sizeof before.CursorFrameTable), 0);
  // 257 loads the software cursor's two surfaces and drops the system cursor.
  WriteFile(folder_ + "/Graph/sheet.png", MakePng(PngPicture{}));
  ASSERT_EQ(LoadCursorFile("_arrow_"), 1);
  RunWith(RunCurCtrl, {0, 257}, "sheet.png");
  EXPECT_EQ(CursorHandle, 0);
  ASSERT_NE(Graphics.SurfTable[kCursorPictureSurface], nullptr);
  ASSERT_NE(Graphics.SurfTable[kCursorSaveSurface], nullptr);
  EXPECT_EQ(Graphics.SurfTable[kCursorSaveSurface]->width, 1);
}

}  // namespace

namespace {

// The demo's own lines: a script gives the software cursor its frames.
TEST(CursorScript, CurCtrlLinesOfTheDemo) {
  E2eGame game;
  std::ifstream in(std::string(SOURCE_ROOT) + "/demo/_system.gks", std::ios::binary);
  game.AddScript("_system.gks", std::string(std::istreambuf_iterator<char>(in), {}));
  const E2eResult r = game.Run(3);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(CursorFrameTable[0][3].sourceX, 96);
  EXPECT_EQ(CursorFrameTable[0][3].duration, 10);
  EXPECT_EQ(CursorFrameTable[0][3].skip, -4);
  EXPECT_EQ(CursorFrameTable[1][0].hotX, 16);
  EXPECT_EQ(CursorIconTable[1], 1);
}

}  // namespace
