// The settings and system dialog commands: ending the game with a question,
// a message box, the system menu (which Linux windows do not have) and the
// settings command (shell/settings.h holds what they set).
#pragma once

struct OperandCursor;
void RunGameEnd(OperandCursor* cursor);
void RunMsgBox(OperandCursor* cursor);
void RunWinMenu(OperandCursor* cursor);
void RunCfgCtrl(OperandCursor* cursor);
