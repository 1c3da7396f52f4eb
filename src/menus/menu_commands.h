// The run handlers of the menus' script commands, for the command table's
// handler column: the popup menus' ExCmdCtrl, the two sprite menu families
// and the hit-map buttons.
#pragma once
#include "script/code_word.h"

void RunExCmdCtrl(OperandCursor* cursor);

void RunMenuInit(OperandCursor* cursor);
void RunSetMenu(OperandCursor* cursor);
void RunMenu(OperandCursor* cursor);
void RunMenuCSet(OperandCursor* cursor);
void RunMenuCReset(OperandCursor* cursor);
void RunMenuStsGet(OperandCursor* cursor);
void RunMenuStsSet(OperandCursor* cursor);
void RunSetMenuRect(OperandCursor* cursor);
void RunSMenuInit(OperandCursor* cursor);
void RunSetSMenu(OperandCursor* cursor);
void RunSMenu(OperandCursor* cursor);
void RunSMenuCSet(OperandCursor* cursor);
void RunSMenuCReset(OperandCursor* cursor);
void RunSMenuStsGet(OperandCursor* cursor);
void RunSMenuStsSet(OperandCursor* cursor);

void RunMWBTSet(OperandCursor* cursor);
void RunMWBTUpdate(OperandCursor* cursor);
