// The action tests' fixture: an empty action table with every reference set
// to its own block of registers, and SLGPrmCtrl called as the VM calls it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/debug_log.h"
#include "script/registers.h"
#include "simulation/action_commands.h"
#include "simulation/actions.h"
#include "support/operands.h"

// Where the references point.
enum : int32_t {
  kResultReg = 100,
  kStateWordReg = 101,
  kDoneSetReg = 102,    // 32 registers
  kMarkedSetReg = 134,  // 32 registers
  kOfferReg = 166,
  kChoiceReg = 167,
  kPlanTableReg = 170,  // 32 registers
  kSlotTableReg = 202,  // 6 registers
  kDateReg = 210,       // year, month, day
  kMoneyReg = 213,
  kWorldFlagsReg = 214,  // 2 registers
};
// Row r's blocks: result 400 + 40r, parameters 410 + 40r, values 420 + 40r,
// counters 430 + 40r.
inline int32_t ResultReg(int row) { return 400 + 40 * row; }
inline int32_t ParamsReg(int row) { return 410 + 40 * row; }
inline int32_t ValuesReg(int row) { return 420 + 40 * row; }
inline int32_t CountersReg(int row) { return 430 + 40 * row; }

class ActionsTest : public ::testing::Test {
 protected:
  std::vector<std::string> log_;
  DebugLogSink oldSink_;

  void SetUp() override {
    ResetActions();
    for (int32_t& r : RegisterFile) r = 0;
    oldSink_ = SetDebugLogSink([this](uint32_t, const std::string& l) { log_.push_back(l); });
    Slg({kSlgStateRefs, kResultReg, kStateWordReg, kDoneSetReg, kMarkedSetReg, kOfferReg, kChoiceReg, kPlanTableReg,
         kSlotTableReg});
    Slg({kSlgWorldRefs, kDateReg, kMoneyReg, kWorldFlagsReg});
    for (int row = 0; row < kActionRowCount; ++row)
      Slg({kSlgRow, row, ResultReg(row), ParamsReg(row), ValuesReg(row), CountersReg(row)});
  }
  void TearDown() override {
    SetDebugLogSink(oldSink_);
    ResetActions();
  }

  // SLGPrmCtrl with these number operands; the result register afterwards.
  static int32_t Slg(std::initializer_list<int32_t> operands) {
    Operands ops;
    ops.Ints(operands);
    return Slg(std::move(ops));
  }
  static int32_t Slg(Operands ops) {
    RegisterFile[kResultReg] = -99;
    ops.Run(RunSLGPrmCtrl);
    return RegisterFile[kResultReg];
  }
  // An action by id, offered by offer bit 1, on every day from 0: with no
  // reason against it (available) once the offer word is 1.
  static int32_t Define(int32_t category, int32_t number) {
    const int32_t found = FindActionById(category, number);
    const int32_t i = found >= 0 ? found : (Slg({19, category, number, 1}), FindActionById(category, number));
    SLGAction& a = SLG.actions[i];
    a.offerMask = 1;
    a.startDay = 0;
    a.endDay = 0x7FFFFFFF;
    RegisterFile[kOfferReg] = 1;
    return i;
  }
};
