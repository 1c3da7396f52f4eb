// The state image: the snapshot of the game that every page start takes
// and every slot save and memory save stores. One block of 226804 bytes,
// little-endian, each owner's block at a fixed offset. The page start
// writes it in three parts (the first part, the history part, the second
// part); a restore reads it back in the same order. This header is the
// layout alone; progress/state_image_writer.h writes it.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t kStateImageSize = 226804;  // 56701 words
inline constexpr size_t kStateImageWords = kStateImageSize / 4;

// Block offsets from the image start, and their sizes.
namespace image {
inline constexpr size_t kMusicState = 0;            // 7 words: key, format, channel, loops, volumes
inline constexpr size_t kBuildCounts = 28;          // SurfBuildLog: 80 step counts
inline constexpr size_t kBuildKeys = 348;           // 80 x 4 step keys
inline constexpr size_t kBuildSteps = 1628;         // 80 x 4 steps of 6 words
inline constexpr size_t kSavedChrs = 9308;          // 80 x {Chr record 248, draw slot 80}
inline constexpr size_t kSavedChrSize = 328;
inline constexpr size_t kSavedChrSlot = 248;        // offset of the slot record in an entry
inline constexpr size_t kChip = 35548;              // one chip record of 408 bytes
inline constexpr size_t kChipSize = 408;
inline constexpr size_t kHistoryEntries = 35956;    // 6000 page words
inline constexpr size_t kHistoryChoices = 59956;    // 6000 choice bytes
inline constexpr size_t kHistoryCount = 65956;
inline constexpr size_t kPageStartOffset = 65960;
inline constexpr size_t kPageKind = 65964;
inline constexpr size_t kPageWord = 65968;
inline constexpr size_t kMessageWindows = 65972;    // 32 windows of 596 bytes
inline constexpr size_t kHideState = 85044;         // HideList (256) and the five hide words
inline constexpr size_t kNamePlates = 85320;        // two name-plate styles
inline constexpr size_t kMenuSet = 85368;           // 532 bytes
inline constexpr size_t kCursorName = 85900;        // 32 bytes, NUL-terminated
inline constexpr size_t kCursorNameBytes = 32;
inline constexpr size_t kCursorMode = 85932;
inline constexpr size_t kCursorForceOn = 85936;
inline constexpr size_t kReserved = 85940;          // 16 bytes, always zero
inline constexpr size_t kOverlayOff = 85956;
inline constexpr size_t kSkipWord = 85960;
inline constexpr size_t kCallStacks = 85964;        // 51 x 32 frames of 36 bytes, then 51 depths
inline constexpr size_t kCallDepths = 144716;
inline constexpr size_t kRegisters = 144920;        // registers 0 to 1999
inline constexpr size_t kSavedRegisterCount = 2000;
inline constexpr size_t kAutoDB = 152920;           // 20 channels, targets 0-19, steps 0-19
inline constexpr size_t kEventLists = 157240;       // the five event lists and the map markers
inline constexpr size_t kThumbnailSource = 162000;
inline constexpr size_t kThumbnail = 162004;        // 120 x 90 x {blue, green, red}
inline constexpr size_t kThumbnailB = 194404;       // never written by the page start
inline constexpr size_t kThumbnailSize = 32400;

// The three parts the page start writes.
inline constexpr size_t kPart1End = kHistoryEntries;   // 0 to 35955
inline constexpr size_t kHistoryPartEnd = kPageStartOffset;  // 35956 to 65959
inline constexpr size_t kPart2End = kThumbnailB;       // 65960 to 194403
}  // namespace image

// The current image (a field of the page layer's state record).
extern uint8_t (&StateImage)[kStateImageSize];
// 1 once a full image has been taken (never cleared).
extern int32_t& StateImageTaken;
