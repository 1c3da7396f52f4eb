// Picture loading: PNG through libpng with the six transforms, BMP as the
// loader reads it (and refuses hostile files), the two composition loads
// and the page-state records they keep.
#include <zlib.h>

#include <random>

#include "graphics/picture.h"
#include "graphics/picture_cache.h"
#include "graphics_fixture.h"
#include "picture_fixtures.h"
#include "platform/process.h"
#include "progress/surf_build_log.h"

namespace {

// Runs the picture loader on files made on the spot. The fixture gives each of its tests a fresh
// game folder and makes it the current one; a test writes pictures into its Graph folder, loads
// them by bare name and compares the surface's pixels with worked values. Tests of the page-state
// records first fill the shared Progress tables, which must happen before the load that is to be
// recorded. The PictureCodec tests need neither folder nor surfaces and hand byte vectors straight
// to the PNG decoders.
class PictureTest : public GraphicsTest {
 protected:
  std::string folder_;
  // The folder must be current before a test loads anything, because loads name their files
  // without a path. The asserts stop a test whose pictures would have nowhere to go.
  void SetUp() override {
    GraphicsTest::SetUp();
    folder_ = MakeGameFolder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(PlatformSetCurrentFolder(folder_));
  }
  void TearDown() override {
    GraphicsTest::TearDown();
    // The error_code overload keeps a failed delete from throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  void AddPicture(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(folder_ + "/Graph/" + name, bytes);
  }
  // Row by row from the top, so an expected list reads like the picture. The surface must exist:
  // GetSurf returns null for an empty id and the result is not checked here, which is why callers
  // assert the load first.
  std::vector<uint32_t> Pixels(int32_t id) {
    std::vector<uint32_t> v;
    const SurfRecord* s = GetSurf(id);
    for (int32_t y = 0; y < s->height; ++y)
      for (int32_t x = 0; x < s->width; ++x) v.push_back(Px(id, x, y));
    return v;
  }
  // The place is only the index in the table; the storedKey is what the build log later shows. The
  // name takes the form "Graph\\file", as the loader stores it in the surface, and must fit the
  // entry with its terminator, since strcpy checks no length.
  static void Catalogue(int place, int32_t storedKey, const char* name) {
    Progress.FileCatalogue[place].storedKey = storedKey;
    std::strcpy(Progress.FileCatalogue[place].name, name);
  }
};

// Four 2-bit palette indices 0, 1, 2, 3; the first three entries carry alpha.
PngPicture PaletteWithTrns() {
  PngPicture palette;
  palette.width = 4;
  palette.colourType = PNG_COLOR_TYPE_PALETTE;
  palette.bitDepth = 2;
  palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
  palette.trns = {0x80, 0xFF, 0x00};
  // 0x1B is 00 01 10 11 in binary, and PNG puts the leftmost pixel in the high bits, so the
  // indices run 0 to 3. Index 3 has no tRNS entry and comes out opaque.
  palette.rows = {0x1B};
  return palette;
}

TEST_F(PictureTest, PngColourTypesDecodeToBlueGreenRedAlpha) {
  struct Case {
    const char* name;
    PngPicture pngPic;
    std::vector<uint32_t> want;
  };
  const PngPicture palette = PaletteWithTrns();
  PngPicture gray2;
  gray2.width = 4;
  gray2.colourType = PNG_COLOR_TYPE_GRAY;
  gray2.bitDepth = 2;
  // Samples 0 to 3 must be stretched to the full byte range, in steps of 255 / 3 = 85.
  gray2.rows = {0x1B};
  PngPicture rgba16;
  rgba16.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba16.bitDepth = 16;
  // PNG stores 16-bit samples high byte first: red 0x1234 becomes 0x12 and alpha 0xDEF0 becomes
  // 0xDE.
  rgba16.rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  PngPicture grayAlpha;
  grayAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  grayAlpha.rows = {100, 50};
  PngPicture rgb;
  rgb.width = 2;
  rgb.rows = {1, 2, 3, 4, 5, 6};
  const Case cases[] = {
      {"palette with tRNS", palette,
       {Argb(0x80, 255, 0, 0), Argb(0xFF, 0, 255, 0), Argb(0, 0, 0, 255), Argb(0xFF, 10, 20, 30)}},
      {"2-bit gray", gray2, {Argb(255, 0, 0, 0), Argb(255, 85, 85, 85), Argb(255, 170, 170, 170), Argb(255, 255, 255, 255)}},
      {"16-bit RGBA keeps the high bytes", rgba16, {Argb(0xDE, 0x12, 0x56, 0x9A)}},
      {"gray with alpha", grayAlpha, {Argb(50, 100, 100, 100)}},
      {"RGB gets alpha 255", rgb, {Argb(255, 1, 2, 3), Argb(255, 4, 5, 6)}},
  };
  int id = 1;
  for (const Case& c : cases) {
    const std::string file = std::string("p").append(std::to_string(id)).append(".png");
    AddPicture(file, MakePng(c.pngPic));
    // An assert, not an expect: Pixels would read through a null surface after a failed load.
    ASSERT_EQ(DXGLloadSurf(id, file.c_str(), 0, 256), 1) << c.name;
    EXPECT_EQ(GetSurf(id)->kind, kSurfDib) << c.name;
    EXPECT_EQ(Pixels(id), c.want) << c.name;
    ++id;
  }
  EXPECT_STREQ(GetSurf(1)->name, "Graph\\p1.png");
}

TEST_F(PictureTest, InterlacedPngAndATruncatedOne) {
  PngPicture pngPic;
  pngPic.width = pngPic.height = 8;
  pngPic.interlaced = true;
  pngPic.rows.clear();
  // Every pixel gets its own colour, so one put in the wrong place by an interlace pass shows up.
  // The largest value, 7 x 30 = 210, still fits a byte.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) pngPic.rows.insert(pngPic.rows.end(), {uint8_t(x * 30), uint8_t(y * 30), 7});
  std::vector<uint8_t> png = MakePng(pngPic);
  AddPicture("adam7.png", png);
  ASSERT_EQ(DXGLloadSurf(1, "adam7.png", 0, 256), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(Px(1, x, y), Argb(255, x * 30, y * 30, 7)) << x << "," << y;
  // Cut inside the picture data: the load fails and the surface is left
  // cleared, never with undefined pixels.
  png.resize(png.size() - 40);
  // The closing IEND chunk takes only the last 12 bytes, so a cut of 40 reaches back past it. The
  // header is still whole, and the failure comes only while the rows are decoded.
  AddPicture("cut.png", png);
  // The fill is non-zero so that the zeros found below prove the surface was cleared.
  MakeSurf(2, 8, 8, 0x12345678);
  EXPECT_EQ(DXGLloadSurf(2, "cut.png", 0, 256), 0);
  ASSERT_NE(GetSurf(2), nullptr);
  EXPECT_EQ(GetSurf(2)->width, 8);
  for (uint32_t v : Pixels(2)) ASSERT_EQ(v, 0u);
}

TEST_F(PictureTest, BmpDepthsConvertRowByRow) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t width, height;
    std::vector<uint32_t> want;
  };
  // Colour bytes are stored blue, green, red, and the 24-bit and 16-bit cases expect alpha 0. The
  // 16-bit pixel is the little-endian word 0x07E0, whose 5-bit fields 1, 31 and 0 are expected as
  // 15, 255 and 0. In the 8-bit case all palette words are equal, so both indices give 0x80030201.
  const Case cases[] = {
      // Width 3: rows of 12 bytes; the last stored row is the top one.
      {"24-bit", MakeBmp(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}), 3, 2,
       {Argb(0, 3, 2, 1), Argb(0, 6, 5, 4), Argb(0, 9, 8, 7), Argb(0, 12, 11, 10), Argb(0, 15, 14, 13),
        Argb(0, 18, 17, 16)}},
      // Blue 0, green 31, red 1.
      {"16-bit", MakeBmp(1, 1, 16, {{0xE0, 0x07}}), 1, 1, {Argb(0, 15, 255, 0)}},
      {"8-bit takes the palette word", MakeBmp(2, 1, 8, {{1, 0}}, std::vector<uint32_t>(256, 0x80030201u)), 2, 1,
       {Argb(0x80, 3, 2, 1), Argb(0x80, 3, 2, 1)}},
      {"32-bit as stored", MakeBmp(1, 1, 32, {{1, 2, 3, 4}}), 1, 1, {0x04030201u}},
      {"4-bit loads with untouched pixels", MakeBmp(3, 2, 4, {{0x12, 0x30}, {0x45, 0x60}}), 3, 2,
       {0, 0, 0, 0, 0, 0}},
  };
  int id = 1;
  for (const Case& c : cases) {
    const std::string file = std::string("b").append(std::to_string(id)).append(".bmp");
    AddPicture(file, c.file);
    ASSERT_EQ(DXGLloadSurf(id, file.c_str(), 0, 256), 1) << c.name;
    EXPECT_EQ(GetSurf(id)->width, c.width) << c.name;
    EXPECT_EQ(GetSurf(id)->height, c.height) << c.name;
    EXPECT_EQ(Pixels(id), c.want) << c.name;
    ++id;
  }
}

TEST_F(PictureTest, HostileFilesFailAndLeaveTheSurface) {
  std::vector<uint8_t> good = MakeBmp(2, 2, 24, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
  // Patches one little-endian 32-bit field in a copy of the good file, so each case differs from a
  // loadable BMP in that field alone. The offsets used are 10 for the start of the pixels, 14 for
  // the header size, 18 for the width, 22 for the height and 30 for the compression.
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> f = good;
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return f;
  };
  std::vector<uint8_t> shortPalette = MakeBmp(2, 1, 8, {{0, 0}});
  // The two headers take 54 bytes, so only 6 of the palette's 256 x 4 = 1024 bytes remain.
  shortPalette.resize(60);
  std::vector<uint8_t> random(300);
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> noMagic = good;
  noMagic[0] = 'X';
  const std::vector<uint8_t> files[] = {
      with(10, 0xFFFFFFF0u),          // pixel data past the end
      with(18, 0x7FFFFFFFu),          // width beyond any picture
      with(22, 0xFFFFFFFEu),          // height -2 (top-down)
      with(22, 1000),                 // rows past the end
      with(30, 1),                    // compressed
      shortPalette,                   // 8 bits without its palette
      std::vector<uint8_t>(good.begin(), good.begin() + 10),
      random,
      noMagic,
      with(14, 12),                   // an old-style header
  };
  int n = 0;
  for (const std::vector<uint8_t>& f : files) {
    const std::string file = std::string("h").append(std::to_string(n)).append(".bmp");
    AddPicture(file, f);
    // Remade for each file, and 3 x 3 where the good picture is 2 x 2: a width of 3 and a filled
    // pixel at (2, 2) show that the old surface is still there, not one rebuilt for the picture.
    MakeSurf(5, 3, 3, 0x55555555);
    // Cleared so that the message must come from this load.
    log_.clear();
    EXPECT_EQ(DXGLloadSurf(5, file.c_str(), 0, 256), 0) << "file " << n;
    ASSERT_NE(GetSurf(5), nullptr) << "file " << n;
    EXPECT_EQ(GetSurf(5)->width, 3) << "file " << n;
    EXPECT_EQ(Px(5, 2, 2), 0x55555555u) << "file " << n;
    EXPECT_TRUE(Logged("DXGLloadSurf:Surface Load Error:[" + file + "]")) << "file " << n;
    ++n;
  }
  // A name that is nowhere leaves the surface too.
  EXPECT_EQ(DXGLloadSurf(5, "nothing.png", 0, 256), 0);
  EXPECT_EQ(Px(5, 0, 0), 0x55555555u);
  EXPECT_EQ(DXGLloadSurf(1008, "b1.bmp", 0, 256), 0);
}

TEST_F(PictureTest, PlainLoadsKeepThePageStateRecord) {
  AddPicture("bg.png", MakePng(PngPicture{}));
  AddPicture("other.png", MakePng(PngPicture{}));
  Catalogue(3, 12, "Graph\\bg.png");
  // Entries hold the surface id plus one. The build log is indexed by the slot, here 4, and not by
  // the id 20.
  Progress.SavedSurfaceList[4] = 20 + 1;
  ASSERT_EQ(DXGLloadSurf(20, "bg.png", 0x800, 256), 1);
  // A reference, not a copy: the checks after the next load read the updated record through it.
  const SurfBuildLogRecord& log = GetSurfBuildLog();
  ASSERT_EQ(log.count[4], 1);
  EXPECT_EQ(log.key[4][0], 12);
  // The third word joins the surface kind with the flags passed to the load.
  const int32_t want[6] = {1, 1, static_cast<int32_t>(kSurfDib | 0x800), 0xFFFFFF, 0, 0};
  for (int w = 0; w < 6; ++w) EXPECT_EQ(log.step[4][0].w[w], want[w]) << w;
  // A picture the catalogue does not hold leaves the count at 0.
  ASSERT_EQ(DXGLloadSurf(20, "other.png", 0, 256), 1);
  EXPECT_EQ(log.count[4], 0);
  EXPECT_EQ(log.key[4][0], 0);
  // A background load waits for the loader: nothing is at the id yet.
  ASSERT_EQ(DXGLloadSurf(21, "bg.png", kSurfBackground, 256), 1);
  EXPECT_EQ(GetSurf(21), nullptr);
  EXPECT_EQ(GetPictureRequest(21), kRequestQueued);
}

TEST_F(PictureTest, LoadPicAddComposesOnlyOverTheTarget) {
  PngPicture half;
  half.width = half.height = 2;
  half.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  half.rows = std::vector<uint8_t>{200, 200, 200, 128, 200, 200, 200, 128, 200, 200, 200, 128, 200, 200, 200, 128};
  AddPicture("half.png", MakePng(half));
  Catalogue(0, 9, "Graph\\half.png");
  Progress.SavedSurfaceList[1] = 10 + 1;
  // 0x64 is 100. With 7-bit weights of 64 on both sides the blend gives (100 x 64 >> 7) + (200 x
  // 64 >> 7) = 50 + 100 = 150, which is 0x96.
  MakeSurf(10, 4, 4, 0xFF646464);
  MakeSurf(0, 1, 1, 0xABCDEF01);  // surface 0 is no scratch
  DXGLsetSurfName(10, "base");
  // Partly outside: only the picture's right column and top row land.
  ASSERT_EQ(DXGLloadSurfAdd(10, -1, 3, "half.png", 0, 0xFFFFFF, 256), 1);
  // 100 under 200 at alpha 128: dw 127, sw 128, the target stays opaque.
  EXPECT_EQ(Px(10, 0, 3), 0xFF969696u);
  // Placed at (-1, 3), the 2 x 2 picture covers columns -1 and 0 and rows 3 and 4, so (0, 3) is
  // the one target pixel it reaches; its neighbours keep their colour.
  EXPECT_EQ(Px(10, 1, 3), 0xFF646464u);
  EXPECT_EQ(Px(10, 0, 2), 0xFF646464u);
  // Composing drops the name set above, as the surface no longer shows what that name stood for.
  EXPECT_STREQ(GetSurf(10)->name, "");
  EXPECT_EQ(Px(0, 0, 0), 0xABCDEF01u);
  const SurfBuildLogRecord& log = GetSurfBuildLog();
  // The composition is the second step, at index 1, behind the one left by making the surface.
  ASSERT_EQ(log.count[1], 2);
  EXPECT_EQ(log.key[1][1], 9);
  // Each word packs a position in its low half and the picture's side in its high half: x -1 is
  // 0xFFFF with side 2, and y 3 with side 2 gives 0x20003.
  EXPECT_EQ(log.step[1][1].w[0], static_cast<int32_t>(0x2FFFF));
  EXPECT_EQ(log.step[1][1].w[1], static_cast<int32_t>(0x20003));
  // A fifth step is not recorded.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(DXGLloadSurfAdd(10, 0, 0, "half.png", 0, 0, 256), 1);
  // Two steps plus four more loads would make six, but the count stops at 4 while the loads still
  // succeed. The next slot's count stays 0, so nothing spills over.
  EXPECT_EQ(log.count[1], 4);
  EXPECT_EQ(log.count[2], 0);
  // A target that is not ready gets a plain load.
  ASSERT_EQ(DXGLloadSurfAdd(11, 5, 5, "half.png", 0, 0, 256), 1);
  // Surface 11 does not exist, so it takes the picture's own size and alpha, and the position (5,
  // 5) plays no part.
  EXPECT_EQ(GetSurf(11)->width, 2);
  EXPECT_EQ(Px(11, 0, 0), Argb(128, 200, 200, 200));
  EXPECT_EQ(DXGLloadSurfAdd(10, 0, 0, "nothing.png", 0, 0, 256), 0);
}

TEST_F(PictureTest, LoadPicAddAComposesWhereBothPicturesAndBothTargetsOverlap) {
  PngPicture colour;
  colour.width = colour.height = 3;
  colour.rows.assign(27, 0);
  for (size_t i = 0; i < 27; i += 3) colour.rows[i + 2] = 255;  // blue
  PngPicture alpha;
  alpha.width = 2;
  alpha.height = 4;
  alpha.rows.assign(24, 255);
  AddPicture("c.png", MakePng(colour));
  AddPicture("a.png", MakePng(alpha));
  MakeSurf(11, 4, 4, 0xFF000000);
  MakeSurf(12, 3, 3, 0);
  Catalogue(0, 5, "Graph\\c.png");
  Catalogue(1, 6, "Graph\\a.png");
  Progress.SavedSurfaceList[0] = 11 + 1;
  Progress.SavedSurfaceList[3] = 12 + 1;
  // The slots must be filled before this call for the creation to be recorded. It also makes the
  // surface anew, hence the fill that follows.
  DXGLcreateSurf(11, 4, 4, 0);  // a first record for the target's log
  DXGLfillRect(11, nullptr, 0xFF000000);
  ASSERT_EQ(DXGLloadSurfAddA(11, 12, 0, 0, "c.png", "a.png", 0, 256), 1);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // The area is the smallest of the four sizes each way: width min(3, 2, 4, 3) = 2 and height
      // min(3, 4, 4, 3) = 3.
      const bool inside = x < 2 && y < 3;
      EXPECT_EQ(Px(11, x, y), inside ? Argb(255, 0, 0, 255) : 0xFF000000u) << x << "," << y;
      if (x < 3 && y < 3) {
        // The second target takes the alpha picture's white in its colour channels, while its own
        // alpha byte stays 0.
        EXPECT_EQ(Px(12, x, y), inside ? 0x00FFFFFFu : 0u) << x << "," << y;
      }
    }
  }
  const SurfBuildLogRecord& log = GetSurfBuildLog();
  ASSERT_EQ(log.count[0], 2);
  EXPECT_EQ(log.key[0][1], 5);
  // Word 4 is the slot of the second target, surface 12, and word 5 is the stored key of the alpha
  // picture; the colour picture's key is the record's main key.
  EXPECT_EQ(log.step[0][1].w[4], 3);
  EXPECT_EQ(log.step[0][1].w[5], 6);
  // Both targets must be ready.
  EXPECT_EQ(DXGLloadSurfAddA(11, 13, 0, 0, "c.png", "a.png", 0, 256), 0);
}

TEST(PictureCodec, DecodersRefuseWhatTheyCannotTake) {
  const std::vector<uint8_t> png = MakePng(PngPicture{});
  uint8_t pixels[4];
  // The second argument is the bytes per pixel, which must be 4, and the third is the step from
  // row to row, which must hold a whole row. The picture is one pixel wide, so 4 is enough.
  EXPECT_EQ(DecodePngRows(nullptr, 4, 4, png.data(), png.size()), 0);
  EXPECT_EQ(DecodePngRows(pixels, 3, 4, png.data(), png.size()), 0);
  EXPECT_EQ(DecodePngRows(pixels, 4, 0, png.data(), png.size()), 0);
  EXPECT_EQ(DecodePngRows(pixels, 4, 4, png.data(), png.size()), 1);
  int32_t bits = 0, w = 0, h = 0;
  EXPECT_EQ(DecodePngHeader(png.data(), png.size(), &bits, &w, &h), 1);
  // This is the depth after decoding; the file itself holds RGB without alpha.
  EXPECT_EQ(bits, 32);
  // Seven bytes are fewer than the 8-byte PNG signature.
  EXPECT_EQ(DecodePngHeader(png.data(), 7, &bits, &w, &h), 0);
  // Sides beyond 16384 are refused by the header.
  PngPicture wide;
  // One complete row of RGB, so the file is sound and its width is the only ground for refusal.
  wide.width = 16385;
  wide.rows.assign(16385 * 3, 0);
  const std::vector<uint8_t> big = MakePng(wide);
  EXPECT_EQ(DecodePngHeader(big.data(), big.size(), &bits, &w, &h), 0);
}

// A chunk spliced into a PNG file at `at`: its length field says
// `claimed` (the data's own size unless given), its CRC is the real one.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> png, size_t at, const char* type,
                               const std::vector<uint8_t>& data, uint32_t claimed = UINT32_MAX) {
  // UINT32_MAX stands for "use the true size" and so cannot itself be claimed.
  if (claimed == UINT32_MAX) claimed = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> chunk;
  // PNG stores its numbers high byte first.
  auto put32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(v >> shift));
  };
  put32(claimed);
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(type[i]));
  for (uint8_t b : data) chunk.push_back(b);
  // The CRC covers the type and the data.
  put32(static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
  return png;
}

TEST(PictureCodec, OnlyThePixelChunksAreRead) {
  const std::vector<uint8_t> plain = MakePng(PaletteWithTrns());
  // The signature is 8 bytes and IHDR 25: length 4, type 4, data 13, CRC 4. The empty IEND takes
  // 12, so beforeEnd lies just after the picture data.
  const size_t afterHeader = 8 + 25, beforeEnd = plain.size() - 12;
  uint32_t want[4] = {}, got[4] = {};
  ASSERT_EQ(DecodePngRows(reinterpret_cast<uint8_t*>(want), 4, 16, plain.data(), plain.size()), 1);
  // Text, gamma and a suggested palette change nothing; tRNS still applies.
  std::vector<uint8_t> extras = WithChunk(plain, afterHeader, "tEXt", {'K', 0, 'v'});
  // Each insertion goes to the same offset, so the chunks end up in reverse order, sPLT first, and
  // all of them before the palette.
  extras = WithChunk(extras, afterHeader, "gAMA", {0, 0, 0xB1, 0x8F});
  extras = WithChunk(extras, afterHeader, "sPLT", {'p', 0, 8, 1, 2, 3, 4, 0, 5});
  ASSERT_EQ(DecodePngRows(reinterpret_cast<uint8_t*>(got), 4, 16, extras.data(), extras.size()), 1);
  EXPECT_EQ(std::vector<uint32_t>(got, got + 4), std::vector<uint32_t>(want, want + 4));
  // Equal results alone would also pass if both decodes lost the transparency; this fixes the
  // first pixel's alpha at 0x80.
  EXPECT_EQ(want[0], Argb(0x80, 255, 0, 0));
  // A chunk that claims far more than the file holds is refused as a cut
  // file, before or after the picture data, without being allocated.
  int32_t bits = 0, w = 0, h = 0;
  // The false length lies before the picture data, where the header read must pass it, so that
  // read already fails.
  const std::vector<uint8_t> early = WithChunk(plain, afterHeader, "sPLT", {'p', 0, 8}, 0x73737373u);
  EXPECT_EQ(DecodePngHeader(early.data(), early.size(), &bits, &w, &h), 0);
  const std::vector<uint8_t> late = WithChunk(plain, beforeEnd, "zTXt", {'k', 0, 0}, 0x7FFFFFF0u);
  // Here the header read stops before reaching the bad chunk and succeeds; only decoding the rows,
  // which goes on to the end of the file, finds it.
  EXPECT_EQ(DecodePngHeader(late.data(), late.size(), &bits, &w, &h), 1);
  EXPECT_EQ(DecodePngRows(reinterpret_cast<uint8_t*>(got), 4, 16, late.data(), late.size()), 0);
}

}  // namespace
