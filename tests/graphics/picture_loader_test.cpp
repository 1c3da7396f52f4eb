// The picture loader thread (held by its test seam before a decode, never
// waited on by sleeping) and the picture cache with its budget. The
// PictureLoader tests run under ThreadSanitizer too.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "graphics/picture.h"
#include "graphics/picture_cache.h"
#include "graphics_fixture.h"
#include "picture_fixtures.h"
#include "platform/process.h"

namespace {

// A one-pixel RGB picture of the colour.
std::vector<uint8_t> OnePixel(uint8_t r, uint8_t g, uint8_t b) {
  PngPicture pngPic;
  pngPic.rows = {r, g, b};
  return MakePng(pngPic);
}

class LoaderFolderTest : public GraphicsTest {
 protected:
  std::string folder_;
  void SetUp() override {
    GraphicsTest::SetUp();
    folder_ = MakeGameFolder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(PlatformSetCurrentFolder(folder_));
  }
  void TearDown() override {
    SetPictureLoaderHook(nullptr, nullptr);
    GraphicsTest::TearDown();  // stops the loader
    PlatformOverrideMemoryStatus(false, 0, 0);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  void AddPicture(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(folder_ + "/Graph/" + name, bytes);
  }
  static void Queue(int32_t id, const char* name) { ASSERT_EQ(DXGLloadSurf(id, name, kSurfBackground, 256), 1); }
};

// The loader as headless runs have it: it works only while the main thread
// waits for it at the start of a step.
class PictureLoaderTest : public LoaderFolderTest {
 protected:
  void SetUp() override {
    LoaderFolderTest::SetUp();
    SetLoaderWaitsAtInstall(true);
  }
};

// Records the ids in the order the loader takes them.
void RecordId(int32_t id, void* context) { static_cast<std::vector<int32_t>*>(context)->push_back(id); }

TEST_F(PictureLoaderTest, AnAllowanceOfTwoLoadsExactlyTwoLowestIdsFirst) {
  AddPicture("a.png", OnePixel(10, 20, 30));
  std::vector<int32_t> taken;
  SetPictureLoaderHook(RecordId, &taken);
  for (int32_t id : {9, 3, 5}) Queue(id, "a.png");
  EXPECT_EQ(GetPendingLoads(), 3);
  // Allowance 0 at start: everything stays queued.
  InstallFinishedLoads();
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(GetSurf(3), nullptr);
  SetLoadAllowance(2);
  InstallFinishedLoads();
  EXPECT_EQ(taken, (std::vector<int32_t>{3, 5}));
  for (int32_t id : {3, 5}) {
    ASSERT_NE(GetSurf(id), nullptr) << id;
    EXPECT_EQ(GetSurf(id)->kind, kSurfDib | kSurfBackground | kSurfLoadDone);
    EXPECT_STREQ(GetSurf(id)->name, "a.png");  // the name the caller gave
    EXPECT_EQ(Px(id, 0, 0), Argb(255, 10, 20, 30));
    EXPECT_EQ(GetPictureRequest(id), kRequestDone);
  }
  EXPECT_EQ(GetSurf(9), nullptr);
  EXPECT_EQ(GetPictureRequest(9), kRequestQueued);
  EXPECT_EQ(GetPendingLoads(), 1);
  EXPECT_EQ(GetLoadAllowance(), 0);
  // A negative allowance lets every pending request through.
  SetLoadAllowance(-1);
  EXPECT_EQ(GetLoadAllowance(), 1);
  InstallFinishedLoads();
  EXPECT_NE(GetSurf(9), nullptr);
  EXPECT_EQ(GetPendingLoads(), 0);
}

TEST_F(PictureLoaderTest, OneIdQueuedTwiceCountsTwoAndKeepsTheSecondName) {
  AddPicture("first.png", OnePixel(1, 1, 1));
  AddPicture("second.png", OnePixel(2, 2, 2));
  Queue(4, "first.png");
  Queue(4, "second.png");
  EXPECT_EQ(GetPendingLoads(), 2);
  SetLoadAllowance(5);
  InstallFinishedLoads();
  ASSERT_NE(GetSurf(4), nullptr);
  EXPECT_EQ(Px(4, 0, 0), Argb(255, 2, 2, 2));
  // The second count found no slot: the loader set the count back to 0.
  EXPECT_EQ(GetPendingLoads(), 0);
  EXPECT_EQ(GetLoadAllowance(), 4);
}

TEST_F(PictureLoaderTest, AQueueSlotCutsALongNameOnAWholeCharacter) {
  // 258 bytes, then a double-byte character that would end at byte 260.
  std::string name(258, 'n');
  name += "\x82\xA0.png";
  ASSERT_EQ(DXGLqueueLoad(2, name.c_str(), 0, 256), 1);
  std::lock_guard<std::mutex> lock(Graphics.PictureLoader.lock);
  const PictureLoadSlot& slot = Graphics.PictureLoader.PictureLoadQueue[2];
  EXPECT_EQ(std::string(slot.name), std::string(258, 'n'));
  EXPECT_EQ(slot.priority, 256);
  EXPECT_EQ(slot.kind, kSurfDib | kSurfBackground);
}

TEST_F(PictureLoaderTest, FailedRequestsEndAsFailed) {
  std::vector<uint8_t> broken = OnePixel(1, 2, 3);
  broken.resize(broken.size() - 20);  // cut inside the picture data
  AddPicture("broken.png", broken);
  AddPicture("gone.png", OnePixel(1, 2, 3));
  MakeSurf(7, 2, 2, 0x12345678);  // an older surface at the id
  Queue(6, "gone.png");
  Queue(7, "gone.png");
  Queue(8, "broken.png");
  EXPECT_EQ(GetPictureRequest(7), kRequestQueued);
  // The file goes before the loader gets to it.
  std::filesystem::remove(folder_ + "/Graph/gone.png");
  SetLoadAllowance(3);
  InstallFinishedLoads();
  EXPECT_EQ(GetPictureRequest(6), kRequestFailed);
  EXPECT_EQ(GetSurf(6), nullptr);
  EXPECT_TRUE(Logged("DXGLloadSurf:Surface Load Error:[gone.png]"));
  // A missing file leaves the older surface as it was.
  EXPECT_EQ(GetPictureRequest(7), kRequestFailed);
  EXPECT_EQ(Px(7, 1, 1), 0x12345678u);
  // A picture that does not decode leaves a cleared surface marked failed.
  EXPECT_EQ(GetPictureRequest(8), kRequestFailed);
  ASSERT_NE(GetSurf(8), nullptr);
  EXPECT_EQ(GetSurf(8)->kind, kSurfDib | kSurfBackground | kSurfLoadFailed);
  EXPECT_EQ(Px(8, 0, 0), 0u);
  // A destroyed surface takes its request's mark with it.
  DXGLdestroySurf(8);
  EXPECT_EQ(GetPictureRequest(8), kRequestNone);
  // A file that is nowhere at the request fails it at once.
  EXPECT_EQ(DXGLloadSurf(9, "nowhere.png", kSurfBackground, 256), 0);
  EXPECT_EQ(GetPictureRequest(9), kRequestFailed);
}

// Holds the loader inside the hook until the test lets it go.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = false;
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m);
    released = true;
    cv.notify_all();
  }
};
void HoldAtGate(int32_t, void* context) {
  Gate* g = static_cast<Gate*>(context);
  std::unique_lock<std::mutex> lock(g->m);
  g->entered = true;
  g->cv.notify_all();
  g->cv.wait_for(lock, std::chrono::seconds(10), [g] { return g->released; });
}

// The loader running freely, as in a game.
using PictureLoaderThreadTest = LoaderFolderTest;

TEST_F(PictureLoaderThreadTest, PausedIsPublishedOnlyAfterThePictureInHand) {
  AddPicture("a.png", OnePixel(7, 8, 9));
  Gate gate;
  SetPictureLoaderHook(HoldAtGate, &gate);
  Queue(2, "a.png");
  SetLoadAllowance(1);
  ASSERT_TRUE(gate.WaitEntered());
  RequestLoaderPause();
  EXPECT_FALSE(WaitLoaderPaused(0));
  EXPECT_EQ(Graphics.PictureLoader.LoaderPauseState.load(), 1);
  EXPECT_EQ(GetPictureRequest(2), kRequestLoading);
  gate.Release();
  ASSERT_TRUE(WaitLoaderPaused(10000));
  EXPECT_EQ(Graphics.PictureLoader.LoaderPauseState.load(), 2);
  // Paused, and the request in hand is finished: it installs at once.
  EXPECT_EQ(GetPictureRequest(2), kRequestFinished);
  InstallFinishedLoads();
  ASSERT_NE(GetSurf(2), nullptr);
  EXPECT_EQ(Px(2, 0, 0), Argb(255, 7, 8, 9));
  DXGLpauseLoader(0);
  EXPECT_EQ(Graphics.PictureLoader.LoaderPauseState.load(), 0);
}

TEST_F(PictureLoaderThreadTest, ASynchronousLoadPausesAndResumesTheLoader) {
  AddPicture("a.png", OnePixel(7, 8, 9));
  Queue(2, "a.png");  // starts the thread; allowance 0 keeps it idle
  ASSERT_EQ(DXGLloadSurf(3, "a.png", 0, 256), 1);
  EXPECT_EQ(Graphics.PictureLoader.LoaderPauseState.load(), 0);
  EXPECT_EQ(GetPictureRequest(2), kRequestQueued);
  StopPictureLoader();
  EXPECT_FALSE(Graphics.PictureLoader.thread.joinable());
  // The queue outlives the thread; the next request starts a new one.
  EXPECT_EQ(GetPendingLoads(), 1);
}

// --- The cache.

class PictureCacheTest : public LoaderFolderTest {
 protected:
  // A 4 x 4 surface (64 bytes) named and filled.
  static void Picture(int32_t id, const char* name, uint32_t colour) {
    MakeSurf(id, 4, 4, colour);
    DXGLsetSurfName(id, name);
  }
  // A budget of exactly `bytes`: the minimum, with nothing capping it.
  static void Budget(int32_t bytes) { DXGLsetCacheBudget(0, 0, bytes, 0, -1); }
};

TEST_F(PictureCacheTest, EntriesAgeByTheirOwnPriority) {
  Budget(129);  // two 64-byte pictures fit, a third does not
  Picture(1, "A", 1);
  Picture(2, "B", 2);
  Picture(3, "C", 3);
  const int a = DXGLcacheSurf(1, 10);
  const int b = DXGLcacheSurf(2, 0);
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  EXPECT_EQ(Graphics.PictureCache.entries[a].age, 10);  // aged by its own 10
  EXPECT_EQ(Graphics.PictureCache.entries[b].age, 0);
  EXPECT_EQ(Graphics.PictureCache.bytesUsed, 128);
  // Full: the oldest (A) goes; C goes into the first empty entry.
  EXPECT_EQ(DXGLcacheSurf(3, 5), 2);
  EXPECT_EQ(DXGLfindCached("a"), -1);
  EXPECT_EQ(DXGLfindCached("b"), b);
  EXPECT_EQ(DXGLfindCached("C"), 2);
  EXPECT_EQ(Graphics.PictureCache.bytesUsed, 128);
  // All ages equal: the lowest index goes first.
  Budget(129);
  Picture(4, "D", 4);
  ASSERT_EQ(DXGLcacheSurf(1, 0), 0);
  ASSERT_EQ(DXGLcacheSurf(2, 0), 1);
  EXPECT_EQ(DXGLcacheSurf(4, 0), 2);
  EXPECT_EQ(DXGLfindCached("A"), -1);
  EXPECT_EQ(DXGLfindCached("B"), 1);
}

TEST_F(PictureCacheTest, WhatIsNeverCached) {
  Picture(1, "A", 1);
  DXGLsetCacheBudget(0, 0, 0, 0, 0);  // as at start
  EXPECT_EQ(Graphics.PictureCache.CacheBudget, 0);
  EXPECT_EQ(DXGLcacheSurf(1, 10), -1);
  Budget(1000);
  EXPECT_EQ(DXGLcacheSurf(1, -1), -1);  // priority -1
  EXPECT_EQ(DXGLcacheSurf(99, 0), -1);  // no surface
  // Larger than the whole budget: not cached, once nothing is left to evict.
  Budget(64);
  EXPECT_EQ(DXGLcacheSurf(1, 0), -1);
  EXPECT_EQ(Graphics.PictureCache.bytesUsed, 0);
}

TEST_F(PictureCacheTest, TheBudgetComesFromFreeMemoryAndIsClamped) {
  struct Case {
    uint64_t physical, virtualBytes;
    int32_t p[5];
    int32_t want;
  };
  const uint64_t GiB = 1ull << 30;
  const Case cases[] = {
      {GiB, GiB / 2, {50, 0, 0, 0, 0x7FFFFFFF}, static_cast<int32_t>(GiB / 2)},
      {GiB, 2 * GiB, {10, 50, 0, 0, 0x7FFFFFFF}, static_cast<int32_t>(GiB)},  // the larger share
      {GiB, GiB, {1, 1, 0x1000000, 0, 0x7FFFFFFF}, 0x1000000},                // the minimum
      {GiB, GiB, {50, 0, 0, 0, 1000}, 1000},                                   // the maximum
      {GiB, GiB, {0, 0, -1, 0, 4096}, 4096},   // a negative minimum: the maximum
      {3 * GiB, 0, {100, 0, 0, 0, -1}, 0x7FFFFFFF},  // 3 GiB: clamped, not negative
      {5 * GiB, 0, {100, 0, 0, 0, -1}, 0x7FFFFFFF},  // 5 GiB: clamped, not wrapped
  };
  for (const Case& c : cases) {
    PlatformOverrideMemoryStatus(true, c.physical, c.virtualBytes);
    DXGLsetCacheBudget(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
    EXPECT_EQ(Graphics.PictureCache.CacheBudget, c.want) << c.physical << " " << c.p[0];
    EXPECT_EQ(Graphics.CacheParameters[2], c.p[2]);
  }
  // The real reading: some memory, and a virtual share below 2 GiB.
  PlatformOverrideMemoryStatus(false, 0, 0);
  const PlatformMemoryStatus real = PlatformReadMemoryStatus();
  EXPECT_GT(real.availablePhysical, 0u);
  EXPECT_GT(real.availableVirtual, 0u);
  EXPECT_LT(real.availableVirtual, 2 * GiB);
}

TEST_F(PictureCacheTest, TwoNamesAlikeInTheirFirst31BytesStayApart) {
  const std::string stem = "a_long_folder_of_pictures\\scene_background_";
  AddPicture("a_long_folder_of_pictures/scene_background_1.png", OnePixel(100, 0, 0));
  AddPicture("a_long_folder_of_pictures/scene_background_2.png", OnePixel(0, 100, 0));
  Budget(100000);
  ASSERT_EQ(DXGLloadSurf(1, (stem + "1.png").c_str(), 0, 256), 1);
  ASSERT_EQ(DXGLloadSurf(2, (stem + "2.png").c_str(), 0, 256), 1);
  ASSERT_GT(std::string(GetSurf(2)->fullName).size(), 31u);
  EXPECT_NE(DXGLfindCached(GetSurf(1)->fullName), DXGLfindCached(GetSurf(2)->fullName));
  // A load of the first again is the first picture, from the cache (the
  // file now holds another).
  AddPicture("a_long_folder_of_pictures/scene_background_1.png", OnePixel(1, 1, 1));
  ASSERT_EQ(DXGLloadSurf(3, (stem + "1.png").c_str(), 0, 256), 1);
  EXPECT_EQ(Px(3, 0, 0), Argb(255, 100, 0, 0));  // the cached copy, not the file
  ASSERT_EQ(DXGLloadSurf(4, (stem + "2.png").c_str(), 0, 256), 1);
  EXPECT_EQ(Px(4, 0, 0), Argb(255, 0, 100, 0));
}

TEST_F(PictureCacheTest, ABackgroundLoadOfACachedPictureIsDoneAtOnce) {
  AddPicture("a.png", OnePixel(5, 6, 7));
  Budget(100000);
  ASSERT_EQ(DXGLloadSurf(1, "a.png", 0, 256), 1);
  ASSERT_EQ(DXGLloadSurf(2, GetSurf(1)->fullName, kSurfBackground, 256), 1);
  ASSERT_NE(GetSurf(2), nullptr);
  EXPECT_EQ(GetSurf(2)->kind, kSurfDib | kSurfBackground | kSurfLoadDone);
  EXPECT_EQ(Px(2, 0, 0), Argb(255, 5, 6, 7));
  EXPECT_EQ(GetPendingLoads(), 0);
}

}  // namespace
