// Flow control and register commands end to end: script sources in a game
// folder, compiled and run headless for a number of logic steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e_harness.h"
#include "graphics/chr.h"
#include "script/flow.h"
#include "script/script_slots.h"
#include "script/vm.h"
#include "shell/message_box.h"

namespace {

// Scripts here use registers from 200 on: the low ones are the engine's
// mailboxes (10 quits the game).

// Keeps the main context alive without doing anything more.
const char kIdle[] = ":idle\nWait 1000\nJump \"idle\"\n";

// A start in a fresh process: nothing of an earlier run in this one stays
// (loaded slots, registers, stacks).
E2eResult RunFresh(E2eGame& game, int steps) {
  ResetScriptSlots();
  ResetChrTable();
  ResetVm();
  ResetFlowState();
  return game.Run(steps);
}

E2eResult RunSystem(const std::string& source, int steps) {
  E2eGame game;
  game.AddScript("_system.gks", source);
  return RunFresh(game, steps);
}

std::string PackedAt(const E2eResult& r, int reg) {
  std::string s;
  for (int i = reg; i < static_cast<int>(r.registers.size()); ++i) {
    int32_t v = r.registers[i];
    char b[4];
    memcpy(b, &v, 4);
    for (char c : b) {
      if (!c) return s;
      s += c;
    }
  }
  return s;
}

bool BoxShown(const E2eResult& r, const std::string& text) {
  for (const ShownMessageBox& b : r.boxes)
    if (b.text == text && b.caption == BuiltInAppTitle()) return true;
  return false;
}

TEST(E2eFlow, WaitHoldsForItsStepsAndGoesOnInTheNext) {
  const std::string src = std::string(":start\n@201 = 1\nWait 3\n@201 = 2\n") + kIdle;
  EXPECT_EQ(RunSystem(src, 3).Reg(201), 1);
  EXPECT_EQ(RunSystem(src, 4).Reg(201), 2);
  // Wait 0 does not hold; a negative wait ends at once.
  E2eResult r = RunSystem(std::string(":start\nWait 0\n@201 = 1\nWait -1\n@202 = 1\n") + kIdle, 1);
  EXPECT_EQ(r.Reg(201), 1);
  EXPECT_EQ(r.Reg(202), 1);
}

TEST(E2eFlow, LoopRunsItsBodyNTimes) {
  struct Case {
    const char* head;  // what comes before the loop's label
    int n, want;
  } cases[] = {
      {"", 3, 3},  // the label is at code offset 0
      {"", 1, 1},
      {"", 0, 1},
      {":start\n@209 = 1\n", 3, 3},
      {":start\n@209 = 1\n", 1, 1},
  };
  for (const Case& c : cases) {
    std::string src = std::string(c.head) + ":top\n@201 = @201 + 1\nLoop " + std::to_string(c.n) + ", \"top\"\n@202 = 7\n" + kIdle;
    E2eResult r = RunSystem(src, 2);
    EXPECT_EQ(r.Reg(201), c.want) << c.head << " Loop " << c.n;
    EXPECT_EQ(r.Reg(202), 7) << c.head << " Loop " << c.n;
  }
}

TEST(E2eFlow, NestedIf2) {
  const char* body =
      "If2 @201 == 2 || @201 == 3\n"
      "  If2 @201 == 3\n"
      "    @202 = 1\n"
      "  Else\n"
      "    @202 = 2\n"
      "  EndIf\n"
      "  @203 = 1\n"
      "Else\n"
      "  @203 = 2\n"
      "EndIf\n"
      "@204 = 9\n";
  struct Case {
    int value, r2, r3;
  } cases[] = {{2, 2, 1}, {3, 1, 1}, {5, 0, 2}};
  for (const Case& c : cases) {
    E2eResult r = RunSystem(":start\n@201 = " + std::to_string(c.value) + "\n" + body + kIdle, 2);
    EXPECT_EQ(r.Reg(202), c.r2) << c.value;
    EXPECT_EQ(r.Reg(203), c.r3) << c.value;
    EXPECT_EQ(r.Reg(204), 9) << c.value;
  }
}

TEST(E2eFlow, ContinueInsideIf2Loops) {
  E2eResult r = RunSystem(std::string(":start\nIf2 @201 < 5\n  @201 = @201 + 1\n  Continue\nEndIf\n@202 = 1\n") + kIdle, 2);
  EXPECT_EQ(r.Reg(201), 5);
  EXPECT_EQ(r.Reg(202), 1);
}

TEST(E2eFlow, SwitchCases) {
  const char* body =
      "Switch @201\n"
      "Case 1\n"
      "  @202 = 1\n"
      "  Break\n"
      "  @202 = 99\n"
      "Case 2\n"
      "  @202 = 2\n"
      "  Break\n"
      "EndSwitch\n"
      "@203 = 1\n";
  struct Case {
    int value, r2;
  } cases[] = {{1, 1}, {2, 2}, {5, 0}};  // 5 matches no Case and goes on after EndSwitch
  for (const Case& c : cases) {
    E2eResult r = RunSystem(":start\n@201 = " + std::to_string(c.value) + "\n" + body + kIdle, 2);
    EXPECT_EQ(r.Reg(202), c.r2) << c.value;
    EXPECT_EQ(r.Reg(203), 1) << c.value;
  }
}

TEST(E2eFlow, CallsAndReturnsAcrossTwoScripts) {
  E2eGame game;
  game.AddScript("_system.gks",
                 std::string(":start\n"
                             "ExtCall \"sub\", \"entry\"\n"
                             "@203 = @202 + 1\n"
                             "Call \"local\"\n"
                             "@205 = @204 + 1\n"
                             "CallSub \"sum\", 300, 4, 5\n"
                             "@207 = 1\n") +
                     kIdle +
                     ":local\n@204 = 4\nReturn\n"
                     ":sum\n@206 = @300 + @301\nReturn\n");
  game.AddScript("sub.gks", ":other\n@202 = 99\n:entry\n@202 = 10\nReturn\n");
  E2eResult r = RunFresh(game, 3);
  EXPECT_EQ(r.Reg(202), 10);
  EXPECT_EQ(r.Reg(203), 11);
  EXPECT_EQ(r.Reg(204), 4);
  EXPECT_EQ(r.Reg(205), 5);
  EXPECT_EQ(r.Reg(206), 9);
  EXPECT_EQ(r.Reg(207), 1);
  EXPECT_TRUE(r.boxes.empty());
}

TEST(E2eFlow, CallStackOverAndUnder) {
  E2eResult over = RunSystem(":again\n@201 = @201 + 1\nCall \"again\"\n", 3);
  EXPECT_EQ(over.Reg(201), 33);  // 32 frames fit; the 33rd call aborts
  EXPECT_TRUE(BoxShown(over, "Call stack over.\n"));
  // The abort ends the program at the end of the step, as a quit does.
  EXPECT_EQ(over.exitCode, kExitNormal);
  EXPECT_EQ(over.exitStatus, 0);

  E2eResult under = RunSystem(":start\n@201 = 1\nReturn\n@201 = 2\n", 3);
  EXPECT_EQ(under.Reg(201), 1);
  EXPECT_TRUE(BoxShown(under, "Call stack under.\n"));

  // CallSub on a full stack only logs and goes on.
  E2eResult sub = RunSystem(std::string(":start\n@201 = @201 + 1\nIf2 @201 < 40\nCallSub \"start\"\nEndIf\n@202 = 1\n") + kIdle, 2);
  EXPECT_EQ(sub.Reg(201), 33);
  EXPECT_EQ(sub.Reg(202), 1);
  EXPECT_TRUE(sub.Logged("CallSub stack overflow in ["));
  EXPECT_TRUE(sub.boxes.empty());
}

TEST(E2eFlow, AnimationContextCallsOnItsOwnStack) {
  E2eResult r = RunSystem(std::string(":start\n"
                                      "CMake 5\n"
                                      "Call \"m1\"\n") +
                              kIdle +
                              ":m1\nCall \"m2\"\n"
                              ":m2\n"
                              "CAnime 5, \"anim\"\n"
                              "Wait 1\n"
                              "CallPop 0, 204\n"
                              ":mwait\nWait 1000\nJump \"mwait\"\n"
                              ":anim\n"
                              "Call \"sub\"\n"
                              "@202 = 1\n"
                              ":aidle\nWait 1000\nJump \"aidle\"\n"
                              ":sub\n"
                              "CallPop 0, 201\n"
                              "Return\n",
                          3);
  EXPECT_EQ(r.Reg(201), 1);  // the context's own stack, not the main context's two frames
  EXPECT_EQ(r.Reg(202), 1);  // and it returned on it
  EXPECT_EQ(r.Reg(204), 2);  // the main stack kept its frames
  EXPECT_TRUE(r.boxes.empty());
}

TEST(E2eFlow, CallPopInspectsAndUnwinds) {
  E2eResult r = RunSystem(std::string(":start\nCall \"a\"\n@209 = 1\n") + kIdle +
                              ":a\nCall \"b\"\n"
                              ":b\n"
                              "CallPop -1, 210, 220, 211\n"
                              "CallPop 0, 212\n"
                              "CallPop 5, 213\n"
                              "CallPop 0, 214\n"
                              "Return\n",
                          2);
  EXPECT_EQ(r.Reg(210), 2);
  EXPECT_EQ(PackedAt(r, 220), "_system.gks");
  // The word after Call "b": Call "a" (3 words), @209 = 1 (4), Wait 1000 (3)
  // and Jump "idle" (3) come first, then Call "b" at words 13 and 14 and its
  // ";" at word 15, byte offset 120.
  EXPECT_EQ(r.Reg(211), 120);
  EXPECT_EQ(r.Reg(212), 2);
  EXPECT_EQ(r.Reg(213), 0);
  EXPECT_EQ(r.Reg(214), 0);
  EXPECT_TRUE(BoxShown(r, "Call stack under.\n"));  // the stack was emptied before the Return
  EXPECT_EQ(r.Reg(209), 0);
}

TEST(E2eFlow, ClrRetEmptiesEveryCallStack) {
  // Chr 5's script waits inside a call (its stack, 0, holds a frame); the
  // main context calls and then empties every stack.
  E2eResult r = RunSystem(std::string(":start\n"
                                      "CMake 5\n"
                                      "CAnime 5, \"anim\"\n"
                                      "Wait 1\n"
                                      "Call \"a\"\n") +
                              kIdle +
                              ":a\n"
                              "CallPop 0, 200\n"
                              "ClrRet\n"
                              "CallPop 0, 201\n"
                              "@202 = 1\n"
                              "Return\n"
                              "@203 = 1\n"
                              ":anim\nCall \"asub\"\n"
                              ":asub\nWait 1000\nJump \"asub\"\n",
                          3);
  EXPECT_EQ(r.Reg(200), 1);
  EXPECT_EQ(r.Reg(201), 0);
  EXPECT_EQ(r.Reg(202), 1);
  EXPECT_EQ(r.Reg(203), 0);
  EXPECT_TRUE(BoxShown(r, "Call stack under.\n"));  // nothing left to return to
  for (int s = 0; s < kCallStackCount; ++s) EXPECT_EQ(CallStackDepth[s], 0u) << "stack " << s;
}

TEST(E2eFlow, CallPushAddsAFrameWithoutJumping) {
  // The frame names the script with "/" made "\" and ".gks" added; a
  // Return then goes to its offset: 32 is the second statement of sub.gks.
  E2eGame game;
  game.AddScript("_system.gks", std::string(":start\n"
                                            "CallPush \"lib/sub\", 32\n"
                                            "CallPush \"nothing\", 8\n"
                                            "CallPop -1, 201, 220, 202\n"
                                            "@203 = 1\n"
                                            "Return\n"
                                            "@204 = 1\n") +
                                    kIdle);
  game.AddScript("lib/sub.gks", std::string("@205 = 5\n@206 = 6\n") + kIdle);
  E2eResult r = RunFresh(game, 2);
  EXPECT_EQ(r.Reg(201), 1);  // the missing script pushed nothing
  EXPECT_EQ(PackedAt(r, 220), "lib\\sub.gks");
  EXPECT_EQ(r.Reg(202), 32);
  EXPECT_EQ(r.Reg(203), 1);  // no jump at the push
  EXPECT_EQ(r.Reg(204), 0);
  EXPECT_EQ(r.Reg(205), 0);
  EXPECT_EQ(r.Reg(206), 6);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_TRUE(r.Logged("CallPush: [nothing.gks] not loaded"));
}

TEST(E2eFlow, ExtCallSubStoresItsValuesAndCallsIntoTheOtherScript) {
  E2eGame game;
  game.AddScript("_system.gks", std::string(":start\n"
                                            "ExtCallSub \"lib:sub\", \"entry\", 300, 7, 8\n"
                                            "@211 = @210 + 1\n") +
                                    kIdle);
  game.AddScript("lib/sub.gks", ":other\n@210 = 99\n:entry\nGetLabel \"entry\", 220, -1\n@210 = @300 + @301\nReturn\n");
  E2eResult r = RunFresh(game, 2);
  EXPECT_EQ(r.Reg(300), 7);
  EXPECT_EQ(r.Reg(301), 8);
  EXPECT_EQ(r.Reg(210), 15);
  EXPECT_EQ(r.Reg(211), 16);  // and back after the call
  EXPECT_EQ(PackedAt(r, 220), "lib\\sub.gks");  // normalised, ".gks" added

  // On a full stack it only logs and goes on.
  E2eResult full = RunSystem(std::string(":start\n@201 = @201 + 1\nIf2 @201 < 40\nExtCallSub \"_system\", \"start\"\nEndIf\n"
                                         "@202 = 1\n") + kIdle, 2);
  EXPECT_EQ(full.Reg(201), 33);
  EXPECT_EQ(full.Reg(202), 1);
  EXPECT_TRUE(full.Logged("ExtCallSub stack overflow in ["));
  EXPECT_TRUE(full.boxes.empty());
}

TEST(E2eFlow, ExtJumpTakesTheFileAsWritten) {
  // Nothing is appended or normalised: the script is loaded, and known,
  // by the name the command gives.
  E2eGame game;
  game.AddScript("_system.gks", std::string(":start\n"
                                            "Call \"a\"\n") +
                                    kIdle + ":a\nExtJump \"lib/sub.gks\", \"entry\"\n@201 = 1\n");
  game.AddScript("lib/sub.gks", std::string(":other\n@202 = 99\n:entry\nGetLabel \"entry\", 220, -1\n"
                                            "CallPop 0, 203\n@202 = 2\n") + kIdle);
  E2eResult r = RunFresh(game, 2);
  EXPECT_EQ(PackedAt(r, 220), "lib/sub.gks");
  EXPECT_EQ(r.Reg(201), 0);
  EXPECT_EQ(r.Reg(202), 2);
  EXPECT_EQ(r.Reg(203), 1);  // a jump leaves the call stack as it was
  EXPECT_TRUE(r.boxes.empty());
}

TEST(E2eFlow, ForcedJumpFiresAtTheNextStep) {
  E2eResult r = RunSystem(std::string(":start\n"
                                      "ForceJump 1, 3, 0, \"_system.gks\", \"forced\", 0x4000000\n"
                                      "ForceJump 0, 3\n"
                                      "@201 = 1\n") +
                              ":wait\n@203 = @203 + 1\nWait 1\nJump \"wait\"\n"
                              ":forced\n@202 = @203\n" + kIdle,
                          4);
  EXPECT_EQ(r.Reg(201), 1);  // firing only sets the trigger bits
  EXPECT_EQ(r.Reg(202), 1);  // the jump happened at the start of step 2
  EXPECT_EQ(r.Reg(203), 1);

  // A slot that was cleared does not fire; a slot outside 0-7 is ignored.
  E2eResult cleared = RunSystem(std::string(":start\n"
                                            "ForceJump 1, 2, 0, \"_system.gks\", \"forced\", 0x8000000\n"
                                            "ForceJump 2, 2\n"
                                            "ForceJump 0, 2\n"
                                            "ForceJump 1, 8, 0, \"_system.gks\", \"forced\", 0x8000000\n"
                                            "@201 = 1\n") +
                                    kIdle + ":forced\n@202 = 1\n" + kIdle,
                                3);
  EXPECT_EQ(cleared.Reg(201), 1);
  EXPECT_EQ(cleared.Reg(202), 0);
}

TEST(E2eFlow, ReservedJumpAndCall) {
  E2eResult jump = RunSystem(std::string(":start\n"
                                         "ReserveJump 1, -1, \"\", \"target\"\n"
                                         "WaitR 5\n"
                                         "@201 = 1\n") +
                                 kIdle + ":target\n@202 = 2\n" + kIdle,
                             2);
  EXPECT_EQ(jump.Reg(201), 0);
  EXPECT_EQ(jump.Reg(202), 2);

  E2eGame game;
  game.AddScript("_system.gks", std::string(":start\n"
                                            "ReserveJump 2, -1, \"sub\", \"entry\"\n"
                                            "WaitR 5\n"
                                            "@201 = @202 + 1\n"
                                            "WaitR 2\n"  // no reservation left: waits 2 steps
                                            "@203 = 1\n") +
                                    kIdle);
  game.AddScript("sub.gks", ":entry\n@202 = 5\nReturn\n");
  E2eResult early = RunFresh(game, 2);
  EXPECT_EQ(early.Reg(201), 6);
  EXPECT_EQ(early.Reg(203), 0);
  E2eResult late = RunFresh(game, 3);
  EXPECT_EQ(late.Reg(203), 1);

  // A freed reservation is not taken.
  E2eResult freed = RunSystem(std::string(":start\n"
                                          "ReserveJump 1, -1, \"\", \"target\"\n"
                                          "ReserveJump 0, -1\n"
                                          "WaitR 0\n"
                                          "@201 = 1\n") +
                                  kIdle + ":target\n@202 = 2\n" + kIdle,
                              2);
  EXPECT_EQ(freed.Reg(201), 1);
  EXPECT_EQ(freed.Reg(202), 0);
}

TEST(E2eFlow, ConnectGetLabelAndOn) {
  E2eGame game;
  game.AddScript("_system.gks", std::string(":start\n"
                                            "GetLabel \"start\", 220, 210\n"
                                            "GetLabel \"nowhere\", -1, 211\n"
                                            "GetExtLabel \"next.gks\", \"second\", 212\n"
                                            "On 1, \"zero\", \"one\", \"two\"\n"
                                            "@213 = 99\n") +
                                    kIdle + ":zero\n@213 = 0\nConnect \"next\"\n" +
                                    ":one\n@213 = 1\nConnect \"next\"\n" + ":two\n@213 = 2\nConnect \"next\"\n");
  game.AddScript("next.gks", std::string(":first\n@214 = 14\n") + kIdle + ":second\n@214 = 2\n");
  E2eResult r = RunFresh(game, 2);
  EXPECT_EQ(PackedAt(r, 220), "_system.gks");
  EXPECT_EQ(r.Reg(210), 0);
  EXPECT_EQ(r.Reg(211), -1);
  EXPECT_EQ(r.Reg(212), 80);  // after @214 = 14 (4 words), Wait 1000 (3), Jump "idle" (3)
  EXPECT_EQ(r.Reg(213), 1);
  EXPECT_EQ(r.Reg(214), 14);  // Connect starts at the first label
}

TEST(E2eFlow, MissingLabelShowsItsMessageAndGoesOn) {
  E2eResult r = RunSystem(std::string(":start\nJump \"nowhere\"\n@201 = 1\n") + kIdle, 2);
  EXPECT_EQ(r.Reg(201), 1);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_TRUE(BoxShown(r, "Label label not found.\n"));
}

// Jump targets found once are reused; a name packed in registers is looked
// up as well, and a missing label shows its message at every pass.
TEST(E2eFlow, LabelLookupsOnEveryPass) {
  E2eResult packed = RunSystem(std::string(":start\nRegSetStr 300, 4, \"top\"\n:top\n@201 = @201 + 1\nLoop 3, 300\n"
                                           "@202 = 1\nIf @201 < 5, 300\n@203 = 1\n") + kIdle, 2);
  EXPECT_EQ(packed.Reg(201), 6);  // 3 passes, then If starts the loop anew: 3 more
  EXPECT_EQ(packed.Reg(202), 1);
  EXPECT_EQ(packed.Reg(203), 1);

  E2eResult missing = RunSystem(std::string(":start\n@201 = @201 + 1\nJump \"nowhere\"\nIf @201 < 3, \"start\"\n"
                                            "@202 = 1\n") + kIdle, 2);
  EXPECT_EQ(missing.Reg(201), 3);
  EXPECT_EQ(missing.Reg(202), 1);
  size_t shown = 0;
  for (const ShownMessageBox& b : missing.boxes) shown += b.text == "Label label not found.\n";
  EXPECT_EQ(shown, 3u);
}

TEST(E2eRegisters, CommandsFromScripts) {
  E2eGame game;
  game.AddFile("Dat/eight.dat", "ABCDEFGH");
  game.AddScript("_system.gks", std::string(":start\n"
                                            "@201 = 42\n"
                                            "RegPrintf 100, 8, \"%d-%s-%04x\", @201, \"ok\", 255\n"
                                            "RegSetNum 110, 2, 0, -4, 10, 1, 123456\n"
                                            "RegSetStr 120, 2, \"abcdefghij\"\n"
                                            "@131 = 77\n"
                                            "RegLoad 130, 1, \"eight.dat\"\n"
                                            "RegLoad 140, 0, \"eight.dat\"\n"
                                            "RegLoad 150, 0, \"missing.dat\"\n"
                                            "RegLoad 4999, 0, \"eight.dat\"\n"
                                            "RegPrintf 160, 4, \"%s%n%s\", 100, 120\n") +
                                    kIdle);
  E2eResult r = RunFresh(game, 2);
  EXPECT_EQ(PackedAt(r, 100), "42-ok-00ff");
  EXPECT_EQ(PackedAt(r, 110), "3456");
  EXPECT_EQ(PackedAt(r, 120), "abcdefg");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.registers[130]), 4), "ABCD");
  EXPECT_EQ(r.Reg(131), 77);  // one cell reads four bytes only
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.registers[140]), 8), "ABCDEFGH");
  EXPECT_TRUE(r.Logged("Data Load Error:["));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.registers[4999]), 4), "ABCD");  // cut at the file's end
  EXPECT_EQ(PackedAt(r, 160), "42-ok-00ffabcde");  // "%n" is dropped; 15 bytes fit
}

}  // namespace
