// The run handlers of the sound commands (Pcm, M, the master volumes, Config
// and SndInit), for the command table's handler column.
#pragma once
#include "script/code_word.h"

void RunSndInit(OperandCursor* cursor);
void RunConfig(OperandCursor* cursor);
void RunPcmPlay(OperandCursor* cursor);
void RunPcmLoad(OperandCursor* cursor);
void RunPcmLPlay(OperandCursor* cursor);
void RunPcmStop(OperandCursor* cursor);
void RunPcmVol(OperandCursor* cursor);
void RunPcmGetPos(OperandCursor* cursor);
void RunMLoad(OperandCursor* cursor);
void RunMLPlay(OperandCursor* cursor);
void RunMPlay(OperandCursor* cursor);
void RunMStop(OperandCursor* cursor);
void RunMVol(OperandCursor* cursor);
void RunMGetPos(OperandCursor* cursor);
void RunSeMVol(OperandCursor* cursor);
void RunVoiceMVol(OperandCursor* cursor);
void RunBgmMVol(OperandCursor* cursor);
