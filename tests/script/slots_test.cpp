#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "script/chr_scripts.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "shell/startup.h"
#include "slots_fixture.h"

namespace {

class ScriptSlots : public ScriptFolderTest {
 protected:
  // The first word's value of the slot's code (the scripts below begin
  // with "Wait n", so this says which source a slot holds).
  static int32_t FirstValue(int s) {
    const ScriptSlot* slot = GetScriptSlot(s);
    return slot && slot->codeWordCount > 0 ? slot->code[0].value : -999;
  }
};

TEST_F(ScriptSlots, SourceIsCompiledAndItsImageWrittenThenUsed) {
  Write("Script/intro.gks", "Wait 7\n");
  const int s = LoadScript(-1, "intro.gks");
  ASSERT_LT(s, 0);
  EXPECT_EQ(FirstValue(s), 7);
  const ScriptSlot* slot = GetScriptSlot(s);
  EXPECT_STREQ(slot->baseName, "intro");
  EXPECT_STREQ(slot->fileName, "intro.gks");
  EXPECT_EQ(Read("ScrBin/intro.gkx"), ImageOf("Wait 7\n"));

  // Loaded again from the image alone.
  FreeScriptSlot(s);
  std::filesystem::remove(dir_ / "Script/intro.gks");
  const int again = LoadScript(-1, "intro.gks");
  ASSERT_NE(again, 0);
  EXPECT_EQ(FirstValue(again), 7);
}

TEST_F(ScriptSlots, NewerSourceWinsOverItsImage) {
  Write("ScrBin/a.gkx", ImageOf("Wait 1\n"));
  Write("Script/a.gks", "Wait 2\n");
  Write("ScrBin/b.gkx", ImageOf("Wait 3\n"));
  Write("Script/b.gks", "Wait 4\n");
  Age("ScrBin/a.gkx", -100);  // a: the source is newer
  Age("Script/b.gks", -100);  // b: the image is newer
  EXPECT_EQ(FirstValue(LoadScript(-1, "a.gks")), 2);
  EXPECT_EQ(FirstValue(LoadScript(-1, "b.gks")), 3);
}

TEST_F(ScriptSlots, FailedCompileWritesAndCachesNothing) {
  Write("Script/bad.gks", "Wait 1\nWait 1 2\nWait 3\n");
  EXPECT_EQ(LoadScript(-1, "bad.gks"), 0);
  EXPECT_FALSE(Exists("ScrBin/bad.gkx"));
  EXPECT_EQ(FindLoadedScript(-1, "bad.gks"), 0);
  EXPECT_TRUE(Logged("Invalid right param num."));
  EXPECT_EQ(LoadScript(-1, "missing.gks"), 0);
  EXPECT_EQ(ParameterStack.count, 0);
}

TEST_F(ScriptSlots, CompilingKeepsTheCallersPendingOperands) {
  Write("Script/c.gks", "@1 = 2 + 3\n");
  ParameterStack.count = 2;
  ParameterStack.words[0].value = 11;
  ParameterStack.words[1].value = 22;
  ASSERT_NE(LoadScript(-1, "c.gks"), 0);
  EXPECT_EQ(ParameterStack.count, 2);
  EXPECT_EQ(ParameterStack.words[1].value, 22);
}

TEST_F(ScriptSlots, OneNormalisedKeyOnBothSides) {
  Write("Script/a/x.gks", "Wait 1\n");
  Write("Script/x.gks", "Wait 2\n");
  const int folder = LoadScript(-1, "a\\x.gks");
  ASSERT_NE(folder, 0);
  EXPECT_STREQ(GetScriptSlot(folder)->baseName, "x");
  EXPECT_EQ(FindLoadedScript(-1, "x.gks"), 0);  // the folder-less name is another script
  const int plain = LoadScript(-1, "x.gks");
  ASSERT_NE(plain, 0);
  EXPECT_NE(plain, folder);
  EXPECT_EQ(FirstValue(plain), 2);
  EXPECT_EQ(LoadScript(-1, "A/X.GKS"), folder);  // any case, either separator
  EXPECT_EQ(LoadScript(-1, "X"), plain);          // the extension does not count
  EXPECT_TRUE(Exists("ScrBin/a/x.gkx"));
}

TEST_F(ScriptSlots, CacheOrderAndEviction) {
  for (int i = 0; i < 65; ++i) Write("Script/s" + std::to_string(i) + ".gks", "Wait " + std::to_string(i) + "\n");
  const int first = LoadScript(-1, "s0.gks");
  const int second = LoadScript(-1, "s1.gks");
  EXPECT_EQ(LoadScript(-1, "s0.gks"), first);  // the same slot, now most recent
  for (int i = 2; i < 63; ++i) ASSERT_NE(LoadScript(-1, std::string("s").append(std::to_string(i)).append(".gks").c_str()), 0);
  // All 63 in use: the least recently used goes, which is s1.
  const int s63 = LoadScript(-1, "s63.gks");
  EXPECT_EQ(s63, second);
  EXPECT_EQ(FirstValue(s63), 63);
  EXPECT_EQ(FindLoadedScript(-1, "s1.gks"), 0);
  EXPECT_EQ(FindLoadedScript(-1, "s0.gks"), first);
  // A slot that a context runs is never taken: s0 is the oldest now, so s2
  // goes instead.
  ChrRecord* main = CreateChr(kMainContextId);
  ASSERT_NE(main, nullptr);
  main->scriptSlot = first;
  const int s64 = LoadScript(-1, "s64.gks");
  EXPECT_NE(s64, first);
  EXPECT_EQ(FindLoadedScript(-1, "s0.gks"), first);
  EXPECT_EQ(FindLoadedScript(-1, "s2.gks"), 0);
  EXPECT_NE(FindLoadedScript(-1, "s3.gks"), 0);
}

TEST_F(ScriptSlots, FixedSlots) {
  Write("Script/menu.gks", "Wait 5\n");
  EXPECT_EQ(LoadScript(5, "menu.gks"), 5);
  EXPECT_EQ(FirstValue(5), 5);
  EXPECT_EQ(LoadScript(-1, "menu.gks"), 5);  // found where it is
  EXPECT_EQ(GetScriptSlot(6), nullptr);     // free
  EXPECT_EQ(GetScriptSlot(32), nullptr);
  EXPECT_EQ(GetScriptSlot(-64), nullptr);
  EXPECT_TRUE(Logged("Script slot 32 does not exist."));
  EXPECT_EQ(FreeScriptSlot(5), 5);
  EXPECT_EQ(GetScriptSlot(5), nullptr);
  EXPECT_EQ(FreeScriptSlot(0), 0);
}

TEST_F(ScriptSlots, FindLabel) {
  Write("Script/l.gks",
        "Wait 1\n"
        ":Loop\n"
        "Wait 2\n"
        ":twice\n"
        "Wait 3\n"
        ":TWICE\n"
        "Wait 4\n");
  Write("Script/nolabels.gks", "Wait 1\n");
  const int s = LoadScript(-1, "l.gks");
  ASSERT_NE(s, 0);
  // The hash folds case, so other letter case finds the label whatever
  // bucket the raw bytes would give.
  ASSERT_NE(HashName("Loop", 4), HashName("LOOP", 4));
  EXPECT_EQ(FindLabel(s, "LOOP", 0), CodePosFromOffset(24));
  EXPECT_EQ(FindLabel(s, "loop and more", 0), CodePosFromOffset(24));  // the name ends at the blank
  EXPECT_EQ(FindLabel(s, "Twice", 0), CodePosFromOffset(72));          // the later of two equal names
  EXPECT_EQ(FindLabel(s, nullptr, 0), CodePosFromOffset(24));          // the first label
  EXPECT_EQ(FindLabel(LoadScript(-1, "nolabels.gks"), nullptr, 0), CodePosFromOffset(0));

  PlatformScriptMessageBoxes(true);
  PlatformTakeShownMessageBoxes();
  EXPECT_EQ(FindLabel(s, "nowhere", 1), kNoCodePos);
  EXPECT_EQ(FindLabel(s, "", 0), kNoCodePos);
  EXPECT_EQ(FindLabel(-9, "Loop", 1), kNoCodePos);
  int out = 12345;
  EXPECT_EQ(FindExtLabel(&out, -1, "absent.gks", "x", 1), kNoCodePos);
  EXPECT_EQ(out, 12345);
  EXPECT_EQ(FindExtLabel(&out, -1, "l.gks", "twice", 0), CodePosFromOffset(72));
  EXPECT_EQ(out, s);
  const std::vector<ShownMessageBox> boxes = PlatformTakeShownMessageBoxes();
  PlatformScriptMessageBoxes(false);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Label label not found.\n");
  EXPECT_EQ(boxes[1].text, "Label src_buf not found.\n");
  EXPECT_EQ(boxes[2].text, "ExtLabel file not found.\n");
  EXPECT_TRUE(Logged("label [nowhere] not found"));
}

TEST_F(ScriptSlots, NameHelpers) {
  char name[] = "a/b:c\\d.gks";
  NormalizeScriptPath(name);
  EXPECT_STREQ(name, "a\\b\\c\\d.gks");
  EXPECT_STREQ(SkipDirectoryPart("a\\b\\c.x.gks"), "c.x.gks");
  EXPECT_STREQ(SkipDirectoryPart("\x83\x5C" "x"), "\x83\x5C" "x");  // 0x5C as a trail byte is no separator
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"_system.gks", "_system"},
      {"A\\B.C\\X.GKS", "a\\b.c\\x"},
      {"a/b.c/x", "a\\b.c\\x"},
      {"x.tar.gks", "x.tar"},
      {"\x83\x41.gks", "\x83\x41"},  // trail bytes keep their case
  };
  for (const Case& c : cases) {
    char key[260];
    ScriptKey(c.name, key, sizeof key);
    EXPECT_STREQ(key, c.key) << c.name;
  }
}

TEST_F(ScriptSlots, StartSystemScriptPlacesTheMainContext) {
  Write("Script/_system.gks", "Wait 1\n:begin\nWait 2\n");
  InitScriptEngine();
  ASSERT_NE(GetChr(kMainContextId), nullptr);
  EXPECT_EQ(GetChr(kMainContextId)->codePosition, kNoCodePos);
  ASSERT_EQ(StartSystemScript("_system.gks"), 1);
  const ChrRecord* main = GetChr(kMainContextId);
  EXPECT_EQ(main->codePosition, CodePosFromOffset(24));
  EXPECT_STREQ(main->scriptName, "_system");
  EXPECT_EQ(main->scriptSlot, VmState.slotNumber);
  EXPECT_NE(GetScriptSlot(main->scriptSlot), nullptr);
  EXPECT_EQ(StartSystemScript("nothing.gks"), 0);
  ShutdownScriptEngine();
  EXPECT_EQ(GetChr(kMainContextId), nullptr);
}

// Jump targets remembered for a slot (labels by name offset, block-marker
// targets) belong to the script loaded there: a script loaded into the
// freed slot finds its own. Each pair has its label names at the same pool
// offsets and its markers at the same indexes, with other targets.
TEST_F(ScriptSlots, ReusedSlotFindsItsOwnTargets) {
  struct Case {
    const char* first;
    const char* second;
    int reg;
    int32_t want;  // in reg after the second script
  } cases[] = {
      // Loop to "top": code offset 24 in the first, 0 in the second.
      {":sta\n@201 = 1\n:top\n@202 = @202 + 1\nLoop 3, \"top\"\nWait 1\n",
       ":stb\n:top\n@203 = @203 + 1\nLoop 3, \"top\"\nWait 1\n", 203, 3},
      {":sta\n:top\n@202 = @202 + 1\nIf @202 < 3, \"top\"\nWait 1\n",
       ":stb\n@201 = 1\n:top\n@203 = @203 + 1\nIf @203 < 3, \"top\"\nWait 1\n", 203, 3},
      // If2 0 false: the first goes to marker 1 (Else), the second to 3.
      {":s\nIf2 0\n@202 = 1\nElse\n@202 = 2\nEndIf\nWait 1\n",
       ":s\nIf2 0\nIf2 1\n@203 = 1\nEndIf\nEndIf\nWait 1\n", 203, 0},
  };
  const int32_t wasRunning = EngineRunning;
  EngineRunning = 1;
  int k = 0;
  for (const Case& c : cases) {
    ResetAll();
    InitScriptEngine();
    // Names of their own: an image written for an earlier case may be as
    // new as the next source.
    const std::string first = "first" + std::to_string(k) + ".gks", second = "second" + std::to_string(k) + ".gks";
    ++k;
    Write("Script/" + first, c.first);
    Write("Script/" + second, c.second);
    ASSERT_EQ(StartSystemScript(first.c_str()), 1);
    const int slot = VmState.slotNumber;
    EXPECT_EQ(RunScriptsForFrame(), 0) << c.first;
    FreeScriptSlot(slot);
    GetChr(kMainContextId)->waitCounter = 0;  // the first script's Wait is over
    ASSERT_EQ(StartSystemScript(second.c_str()), 1);
    ASSERT_EQ(VmState.slotNumber, slot) << "the freed slot is taken again";
    EXPECT_EQ(RunScriptsForFrame(), 0) << c.second;
    EXPECT_EQ(RegisterFile[c.reg], c.want) << c.second;
    ShutdownScriptEngine();
  }
  EngineRunning = wasRunning;
}

}  // namespace
