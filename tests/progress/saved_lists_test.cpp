// The saved and kept surface and sprite lists and the build log.
#include "progress/progress_commands.h"
#include "progress/surf_build_log.h"
#include "progress_fixture.h"

namespace {

using SavedLists = ProgressTest;

void Add(RunHandler h, int32_t id) { Operands().Int(id).Run(h); }

TEST_F(SavedLists, PlacesHoldIdsWithHolesAndDuplicates) {
  // A place stores the id plus one, so 0 can mean free: id 11 is stored as 12. Freeing a place
  // leaves a hole and moves nothing down.
  Add(RunISSurfSet, 10);
  Add(RunISSurfSet, 11);
  Add(RunISSurfReset, 10);
  EXPECT_FALSE(IsKeptSurface(10));
  EXPECT_TRUE(IsKeptSurface(11));  // still kept from its second place
  EXPECT_EQ(Progress.KeptSurfaceList[0], 0);
  EXPECT_EQ(Progress.KeptSurfaceList[1], 12);

  Add(RunISurfSet, 5);
  Add(RunISurfSet, 5);
  EXPECT_EQ(FindSavedSurfacePlace(5), 0);
  // One reset must leave no place holding 5, however often it was added.
  Add(RunISurfReset, 5);
  EXPECT_EQ(FindSavedSurfacePlace(5), -1);
  EXPECT_EQ(Progress.SavedSurfaceList[1], 0);

  // 1499 is the highest sprite id accepted, and id 0 is a real entry thanks to the plus one.
  Add(RunIChrSet, 1499);
  Add(RunISChrSet, 0);
  EXPECT_EQ(FindSavedChrPlace(1499), 0);
  EXPECT_TRUE(IsKeptChr(0));
  Add(RunISChrReset, -1);
  EXPECT_FALSE(IsKeptChr(0));
  Add(RunIChrReset, 1499);
  // A free place reads back as -1, the stored 0 less one.
  EXPECT_EQ(SavedChrAt(0), -1);
}

// Surface ids run from 0 to 999 and sprite ids from 0 to 1499. For a reset -1 means every place,
// so the reset cases use other bad ids.
TEST_F(SavedLists, IdsOutOfRangeAreRefused) {
  struct Case {
    RunHandler h;
    int32_t id;
  } cases[] = {{RunISurfSet, 1000}, {RunISurfSet, -1}, {RunISSurfSet, -5}, {RunIChrSet, 1500},
               {RunISChrSet, -1},   {RunISurfReset, 1000}, {RunIChrReset, -2}};
  for (const Case& c : cases) {
    log_.clear();
    Add(c.h, c.id);
    EXPECT_TRUE(Logged("out of range")) << c.id;
  }
  for (int p = 0; p < kSavedListSize; ++p) {
    EXPECT_EQ(Progress.SavedSurfaceList[p], 0);
    EXPECT_EQ(Progress.SavedChrList[p], 0);
  }
}

TEST_F(SavedLists, FullListAndTheBuildLog) {
  // Place p now holds id p + 100, which is why 142 is found at 42.
  for (int i = 0; i < kSavedListSize; ++i) Add(RunISurfSet, i + 100);
  log_.clear();
  Add(RunISurfSet, 3);
  EXPECT_EQ(FindSavedSurfacePlace(3), -1);
  EXPECT_TRUE(Logged("full"));

  int p = FindSavedSurfacePlace(142);
  ASSERT_EQ(p, 42);
  SurfBuildStep step = {{64, 48, 0, kBuildStepNoColourKey, 0, 0}};
  // The keys are 7 to 10, so the last one recorded, at index 3, is 10.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(AppendSurfBuildStep(p, 7 + i, step), 1);
  EXPECT_EQ(AppendSurfBuildStep(p, 99, step), 0);  // a fifth is not recorded
  EXPECT_EQ(GetSurfBuildCount(p), 4);
  EXPECT_EQ(GetSurfBuildLog().key[p][3], 10);
  EXPECT_EQ(GetSurfBuildCount(p + 1), 0);  // the next entry is untouched

  SetSurfBuildCount(p, 1);
  // Clears the step at the index equal to the count, here 1, and leaves the count alone. A cleared
  // step is not all zeros: its fourth word goes back to the no-colour-key mark.
  ClearNextSurfBuildStep(p);
  EXPECT_EQ(GetSurfBuildCount(p), 1);
  EXPECT_EQ(GetSurfBuildLog().key[p][1], 0);
  EXPECT_EQ(GetSurfBuildLog().step[p][1].w[3], kBuildStepNoColourKey);

  // ISurfReset(-1) frees every place and resets each of their logs.
  Add(RunISurfReset, -1);
  EXPECT_EQ(FindSavedSurfacePlace(142), -1);
  EXPECT_EQ(GetSurfBuildCount(p), 0);
  EXPECT_EQ(GetSurfBuildLog().key[p][0], 0);
  EXPECT_EQ(GetSurfBuildLog().step[p][0].w[0], 0);
  EXPECT_EQ(GetSurfBuildLog().step[p][0].w[3], kBuildStepNoColourKey);
  EXPECT_EQ(GetSurfBuildCount(80), 0);
  // A failed search gives -1, and passing that on as a place records nothing.
  EXPECT_EQ(AppendSurfBuildStep(-1, 1, step), 0);
}

}  // namespace
