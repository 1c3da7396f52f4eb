// The numbers the graphics layer reads: surface ids, kind and mode bits,
// blend modes, layers, the colour-key value of "no key".
#pragma once
#include <cstdint>

// Surface ids.
inline constexpr int32_t kSurfaceCount = 1008;       // the SurfTable: ids 0 to 1007
inline constexpr int32_t kScriptSurfaceLimit = 1000;  // script surfaces 0 to 999
inline constexpr int32_t kSpareSurface = 997;         // made at start-up
inline constexpr int32_t kCursorPictureSurface = 998;  // the software cursor's pictures
inline constexpr int32_t kCursorSaveSurface = 999;     // what the software cursor covers
inline constexpr int32_t kPrimarySurface = 1000;       // the screen image
inline constexpr int32_t kWorkPage0 = 1001;            // every frame is composed here
inline constexpr int32_t kWorkPage1 = 1002;
inline constexpr int32_t kConversionSurface = 1003;
inline constexpr int32_t kWorkPageAlias0 = 1004;       // 1001 for the copies and fills
inline constexpr int32_t kWorkPageAlias1 = 1005;       // 1002
inline constexpr int32_t kDeviceSurfaceFirst = 1000;
// The text renderers' scratch picture, which no script can name.
inline constexpr int32_t kTextScratchSurface = 1007;
inline constexpr int kBackupRecordCount = 8;           // ids 1000 to 1007

// SurfKind bits.
inline constexpr uint32_t kSurfHeap = 0x80000000u;
inline constexpr uint32_t kSurfDirect = 0x40000000u;  // removed from the stored kind
inline constexpr uint32_t kSurfDib = 0x20000000u;
inline constexpr uint32_t kSurfStoreMask = kSurfHeap | kSurfDirect | kSurfDib;
inline constexpr uint32_t kSurfBackground = 0x10000u;
inline constexpr uint32_t kSurfLoadDone = 0x20000u;
inline constexpr uint32_t kSurfLoadFailed = 0x40000u;
inline constexpr uint32_t kSurfComposeScratch = 0x800u;  // the kind a composition's picture is loaded with

// Cell flags: the table belongs to the surface.
inline constexpr uint32_t kCellTableOwned = 0x80000000u;

// A side of a surface or picture is 1 to this many pixels.
inline constexpr int32_t kMaxSurfaceSide = 16384;

// The colour key and fill values.
inline constexpr uint32_t kNoColourKey = 0xFFFFFFu;
inline constexpr uint32_t kCursorColourKey = 0xFF00FF00u;  // the cursor sheet's transparent colour

// ChrRecord values.
enum BlendMode : int32_t {
  kBlendCopy = 0,
  kBlendAlpha = 1,
  kBlendAdd = 2,
  kBlendSubtract = 3,
};
inline constexpr uint32_t kDrawModeObjectAlpha = 0x2;  // the Chr's alpha alone weighs the source
inline constexpr uint32_t kDrawModeDefault = 0x10003;
enum ChrLayer : int32_t {
  kLayerNormal = 0,
  kLayerOverlay = 2,
  kLayerFollowing = 3,
};
inline constexpr int32_t kUntoned = 255;
inline constexpr int32_t kExtDrawModeCount = 48;  // extended modes 0 to 47
inline constexpr int32_t kShowStackDepth = 3;

// The BlitTable.
inline constexpr int kBlitTableSize = 80;
inline constexpr int kBlitSlotKey = 0x1;
inline constexpr int kBlitSlotBlend = 0x2;
inline constexpr int kBlitSlotBlendOrTone = 0x4;
inline constexpr int kBlitSlotScaled = 0x8;
inline constexpr int kBlitSlotExtended = 32;  // slot 32 + m for extended mode m

// The page and the clip table.
inline constexpr int32_t kScreenWidth = 800;
inline constexpr int32_t kScreenHeight = 600;
inline constexpr int kClipRectMax = 16;
inline constexpr int kDirtyRectMax = 16;

// Device options.
inline constexpr int32_t kDeviceEmulationOnly = 0x100;
inline constexpr int32_t kDeviceFullScreen = 0x4;
inline constexpr int32_t kDeviceOptionsWindowed = 0x300;
inline constexpr int32_t kDeviceOptionsFullScreen = 0x304;
inline constexpr int kDisplayModeMax = 4096;
