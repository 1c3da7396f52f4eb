// Run handlers of the Chr commands that make, erase, change, group, time,
// copy and address Chrs (the script attachment is in script/chr_scripts.h). Whether a command sets the Chr's
// changed flag decides whether the composition redraws it; each handler
// says its rule.
#pragma once
#include <cstdint>

struct OperandCursor;

// Shows or hides every Chr 0 to 1499 that mode selects (0: its dirty groups
// share a bit with bits, 1: its redraw groups do, any other: every Chr):
// value > 0 shows, 0 hides, < 0 takes a pop of the show stack (the current
// state when it is empty); push non-zero pushes the current state first. A
// Chr whose state changes is changed. Returns 1.
int ShowChrGroup(int32_t mode, uint32_t bits, int32_t value, int32_t push);

// The operation codes a Chr's work value or local takes (any other reads).
bool IsChrValueOp(int32_t op);

void RunCChk(OperandCursor* cursor);
void RunCMake(OperandCursor* cursor);
void RunCMakeZ(OperandCursor* cursor);
void RunCErase(OperandCursor* cursor);
void RunChangeZ(OperandCursor* cursor);
void RunCUpdate(OperandCursor* cursor);
void RunCShow(OperandCursor* cursor);
void RunCShowGroup(OperandCursor* cursor);
void RunCDrawMode(OperandCursor* cursor);
void RunCPos(OperandCursor* cursor);
void RunCPosZ(OperandCursor* cursor);
void RunCPosM(OperandCursor* cursor);
void RunCDrawSurf(OperandCursor* cursor);
void RunCGroup(OperandCursor* cursor);
void RunCSurf(OperandCursor* cursor);
void RunCSrc(OperandCursor* cursor);
void RunCReduct(OperandCursor* cursor);
void RunCTone(OperandCursor* cursor);
void RunCMove(OperandCursor* cursor);
void RunCAlpha(OperandCursor* cursor);
void RunCCKey(OperandCursor* cursor);
void RunCRedraw(OperandCursor* cursor);
void RunCReductXY(OperandCursor* cursor);
void RunCSrcA(OperandCursor* cursor);
void RunCToneC(OperandCursor* cursor);
void RunCAlphaM(OperandCursor* cursor);
void RunCSrcC(OperandCursor* cursor);
void RunCSrcAC(OperandCursor* cursor);
void RunCClip(OperandCursor* cursor);
void RunCExtDraw(OperandCursor* cursor);
void RunCExtPrm(OperandCursor* cursor);
void RunCOvl(OperandCursor* cursor);
void RunCCell(OperandCursor* cursor);
void RunCCellA(OperandCursor* cursor);
void RunCCopy(OperandCursor* cursor);
void RunCCopyReg(OperandCursor* cursor);
void RunCWrk(OperandCursor* cursor);
void RunCLWrk(OperandCursor* cursor);
void RunCAdjMsg(OperandCursor* cursor);
