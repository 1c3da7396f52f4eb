// Surfaces: the three kinds, sizes, names, clipping, fills and copies cut
// to both surfaces, cell tables, the page-state records, backup and restore.
#include "graphics_fixture.h"
#include "progress/surf_build_log.h"
#include "script/chr_scripts.h"

namespace {

using SurfaceTest = GraphicsTest;

TEST_F(SurfaceTest, KindsAndTheirVisibleDifferences) {
  ASSERT_EQ(DXGLcreateSurf(1, 3, 2, 0), 1);
  ASSERT_EQ(DXGLcreateSurf(2, 3, 2, kSurfHeap | 0x800), 1);
  ASSERT_EQ(DXGLcreateSurf(3, 3, 2, kSurfDirect | 0x800), 1);
  SurfRecord* dib = GetSurf(1);
  SurfRecord* heap = GetSurf(2);
  SurfRecord* dd = GetSurf(3);
  EXPECT_EQ(dib->kind, kSurfDib);
  EXPECT_EQ(heap->kind, kSurfHeap | 0x800);
  EXPECT_EQ(dd->kind, 0x800u);  // neither store bit is kept
  EXPECT_EQ(SurfStoreOf(*dd), SurfStore::Direct);
  for (SurfRecord* s : {dib, heap, dd}) {
    EXPECT_EQ(s->pitch, 12);
    EXPECT_EQ(s->size, 24);
    EXPECT_EQ(s->colourKey, kNoColourKey);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(s->store[i], 0) << "every store starts zeroed";
  }
  // Pixels of a DirectDraw surface show only while it is locked.
  EXPECT_NE(dib->pixels, nullptr);
  EXPECT_NE(heap->pixels, nullptr);
  EXPECT_EQ(dd->pixels, nullptr);
  EXPECT_NE(DXGLlockSurf(3, 1), nullptr);
  EXPECT_EQ(dd->pixels, dd->store);
  EXPECT_EQ(DXGLlockSurf(3, 0), nullptr);
  EXPECT_EQ(dd->pixels, nullptr);
  EXPECT_EQ(DXGLlockSurf(3, 0), nullptr);  // not locked: none
  // Only it answers for a device context.
  SurfDC dc{};
  EXPECT_EQ(DXGLgetDC(1, &dc), 0);
  EXPECT_EQ(DXGLgetDC(2, &dc), 0);
  ASSERT_EQ(DXGLgetDC(3, &dc), 1);
  EXPECT_EQ(dc.pixels, dd->store);
  EXPECT_EQ(dc.width, 3);
  EXPECT_EQ(DXGLreleaseDC(3, &dc), 1);
}

TEST_F(SurfaceTest, SizesAndIdsAreChecked) {
  const int32_t bad[][2] = {{0, 5}, {5, 0}, {-1, 5}, {16385, 1}, {1, 16385}, {-2147483647, -2147483647}};
  for (const auto& s : bad) {
    EXPECT_EQ(DXGLcreateSurf(4, s[0], s[1], 0), 0) << s[0] << " x " << s[1];
    EXPECT_EQ(GetSurf(4), nullptr);
  }
  EXPECT_EQ(DXGLcreateSurf(4, 16384, 1, kSurfHeap), 1);
  EXPECT_EQ(DXGLcreateSurf(1008, 4, 4, 0), 0);
  EXPECT_EQ(DXGLcreateSurf(-1, 4, 4, 0), 0);
  EXPECT_EQ(GetSurf(5000), nullptr);
  EXPECT_TRUE(Logged("SurfTable"));
  EXPECT_EQ(DXGLdestroySurf(4), 1);
  EXPECT_EQ(DXGLdestroySurf(4), 0);
}

TEST_F(SurfaceTest, NamesAreCutToThirtyOneBytes) {
  MakeSurf(1, 1, 1);
  EXPECT_EQ(DXGLsetSurfName(1, "0123456789012345678901234567890123456789"), 1);
  EXPECT_STREQ(GetSurf(1)->name, "0123456789012345678901234567890");
  // Cut on a whole Shift-JIS character: 30 bytes then a two-byte one.
  EXPECT_EQ(DXGLsetSurfName(1, "012345678901234567890123456789\x82\xA0xyz"), 1);
  EXPECT_STREQ(GetSurf(1)->name, "012345678901234567890123456789");
  EXPECT_EQ(DXGLsetSurfName(2, "x"), 0);
}

TEST_F(SurfaceTest, ClipRectPairMovesThePartner) {
  GfxRect partner{10, 10, 110, 60}, rect{-20, 5, 80, 55};
  const GfxRect bounds{0, 0, 800, 600};
  EXPECT_EQ(ClipRectPair(&partner, &rect, &bounds), 1);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, 80);
  EXPECT_EQ(partner.left, 30);
  EXPECT_EQ(partner.right, 110);
  GfxRect p2{0, 0, 0, 0}, outside{900, 0, 950, 10};
  EXPECT_EQ(ClipRectPair(&p2, &outside, &bounds), 0);
  // Edges far apart move the partner without overflow.
  GfxRect p3{0, 0, 0, 0}, far{-2147483647 - 1, 0, 2147483647, 10};
  EXPECT_EQ(ClipRectPair(&p3, &far, &bounds), 1);
}

TEST_F(SurfaceTest, FillsAndCopiesAreCutToTheSurfaces) {
  MakeSurf(1, 4, 4, 0x11111111);
  MakeSurf(2, 4, 4, 0x22222222);
  const GfxRect huge{-1000, -1000, 1000, 2};
  EXPECT_EQ(DXGLfillRect(1, &huge, 0xABABABAB), 1);
  EXPECT_EQ(Px(1, 3, 1), 0xABABABABu);
  EXPECT_EQ(Px(1, 3, 2), 0x11111111u);
  const GfxRect empty{3, 3, 1, 1};
  EXPECT_EQ(DXGLfillRect(1, &empty, 0), 1);
  EXPECT_EQ(DXGLfillRect(9, nullptr, 0), 0);
  // A copy whose destination lies outside draws nothing and returns 0.
  const GfxRect src{0, 0, 2, 2}, away{10, 10, 12, 12};
  EXPECT_EQ(DXGLcopyRect(1, &src, 2, &away, kNoColourKey), 0);
  // A raw copy takes the rectangles as given, and still keeps to both
  // surfaces (ASan holds the rest).
  const GfxRect bigSrc{-1, -1, 100, 100}, at{2, 2, 0, 0};
  EXPECT_EQ(DXGLcopyRectRaw(1, &bigSrc, 2, &at, kNoColourKey), 1);
  EXPECT_EQ(Px(2, 2, 2), 0x22222222u);  // source (-1, -1) does not exist
  EXPECT_EQ(Px(2, 3, 3), 0xABABABABu);  // source (0, 0)
  // A keyed copy leaves the key pixels.
  SetPx(1, 0, 0, 0xFF00FF00u);
  const GfxRect one{0, 0, 2, 1}, to{0, 0, 2, 1};
  EXPECT_EQ(DXGLcopyRect(1, &one, 2, &to, 0xFF00FF00u), 1);
  EXPECT_EQ(Px(2, 0, 0), 0x22222222u);
  EXPECT_EQ(Px(2, 1, 0), 0xABABABABu);
  // The aliases of the work pages.
  MakeSurf(kWorkPage0, 2, 2, 0);
  EXPECT_EQ(DXGLfillRect(kWorkPageAlias0, nullptr, 0x5), 1);
  EXPECT_EQ(Px(kWorkPage0, 1, 1), 5u);
}

TEST_F(SurfaceTest, CellTablesKeepTheirCountAndTheirOwnCopy) {
  MakeSurf(1, 16, 16);
  CellRect cells[4] = {{0, 0, 4, 4, 1, 1}, {4, 0, 4, 4, 2, 2}, {0, 0, 0, 0, 0, 0}, {8, 8, 8, 8, 0, 0}};
  ASSERT_EQ(DXGLsetCellTable(1, cells, 4, 0), 1);
  EXPECT_EQ(GetSurf(1)->cellCount, 2);
  EXPECT_NE(GetSurf(1)->cellTable, cells);
  cells[1].x = 99;  // the caller's array is not the surface's
  ChrRecord* c = CreateChr(3);
  c->sourceSurface = 1;
  c->shown = 1;
  ASSERT_EQ(SetChrCell(3, 1, -1), 1);
  EXPECT_EQ(c->sourceX, 4);
  EXPECT_EQ(c->anchorY, 2);
  EXPECT_EQ(c->changed, 1);
  c->changed = 0;
  EXPECT_EQ(SetChrCell(3, 1, 1), 1);
  EXPECT_EQ(c->changed, 0);  // the cell it shows already
  EXPECT_EQ(SetChrCell(3, 2, -1), 0);  // past the count
  EXPECT_EQ(SetChrCell(3, -1, -1), 0);
  EXPECT_EQ(SetChrCell(4, 0, -1), 0);  // no Chr
  // A table whose first cell is empty is refused and the old one stays.
  const CellRect none[1] = {{0, 0, 0, 5, 0, 0}};
  EXPECT_EQ(DXGLsetCellTable(1, none, 1, 1), 0);
  EXPECT_EQ(GetSurf(1)->cellCount, 2);
  EXPECT_EQ(DXGLfreeCellTable(1), 1);
  EXPECT_EQ(GetSurf(1)->cellTable, nullptr);
  EXPECT_EQ(SetChrCell(3, 0, -1), 0);
}

TEST_F(SurfaceTest, PageStateRecordsFollowCreationAndDestruction) {
  Progress.SavedSurfaceList[2] = 7 + 1;
  ASSERT_EQ(DXGLcreateSurf(7, 640, 480, 0x800), 1);
  const SurfBuildLogRecord& log = GetSurfBuildLog();
  ASSERT_EQ(log.count[2], 1);
  EXPECT_EQ(log.key[2][0], 0);
  const int32_t want[6] = {640, 480, static_cast<int32_t>(kSurfDib | 0x800), 0xFFFFFF, 0, 0};
  for (int w = 0; w < 6; ++w) EXPECT_EQ(log.step[2][0].w[w], want[w]) << w;
  EXPECT_EQ(DXGLdestroySurf(7), 1);
  EXPECT_EQ(log.count[2], 0);
  EXPECT_EQ(log.step[2][0].w[3], 0xFFFFFF);
  EXPECT_EQ(log.step[2][0].w[0], 0);
  // While the display switches, creation and destruction leave them alone.
  Graphics.DisplaySwitching = 1;
  ASSERT_EQ(DXGLcreateSurf(7, 8, 8, 0), 1);
  EXPECT_EQ(log.count[2], 0);
  Graphics.DisplaySwitching = 0;
  // Each creation destroys the surface first, which starts its log again.
  for (int i = 0; i < 5; ++i) DXGLcreateSurf(7, 8 + i, 8, 0);
  EXPECT_EQ(log.count[2], 1);
  EXPECT_EQ(log.step[2][0].w[0], 12);
}

TEST_F(SurfaceTest, BackupAndRestoreByKind) {
  MakeSurf(1, 2, 2, 0x01020304);                // DIB
  MakeSurf(2, 2, 2, 0x05060708, kSurfHeap);     // heap
  MakeSurf(3, 2, 2, 0x090A0B0C, kSurfDirect);   // DirectDraw
  DXGLsetSurfName(1, "pic");
  GetSurf(1)->modeBits = 7;
  CellRect cells[2] = {{0, 0, 1, 1, 0, 0}, {}};
  DXGLsetCellTable(1, cells, 2, 1);
  SurfRecord* heapBefore = GetSurf(2);
  for (int id = 1; id <= 3; ++id) EXPECT_EQ(DXGLbackupSurf(id), 1) << id;
  // A backed-up surface has no pixel pointer and is not ready.
  EXPECT_EQ(GetSurf(1)->pixels, nullptr);
  EXPECT_EQ(DXGLsurfReady(1), 0);
  EXPECT_EQ(DXGLsurfReady(3), 0);
  EXPECT_EQ(DXGLsurfReady(2), 1);
  for (int id = 1; id <= 3; ++id) EXPECT_EQ(DXGLrestoreSurf(id), 1) << id;
  // The DIB comes back as a fresh record with its pixels and cell table.
  EXPECT_EQ(Px(1, 1, 1), 0x01020304u);
  EXPECT_STREQ(GetSurf(1)->name, "");
  EXPECT_EQ(GetSurf(1)->modeBits, 0u);
  EXPECT_EQ(GetSurf(1)->cellCount, 1);
  EXPECT_EQ(GetSurf(2), heapBefore);
  EXPECT_EQ(SurfStoreOf(*GetSurf(3)), SurfStore::Direct);
  EXPECT_EQ(Px(3, 0, 1), 0x090A0B0Cu);
  EXPECT_EQ(DXGLrestoreSurf(1), 0);  // no backup
  EXPECT_EQ(DXGLbackupSurf(9), 0);
}

}  // namespace
