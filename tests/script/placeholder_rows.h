// The command rows still on PlaceholderHandler, in row order. This list
// only shrinks: when a subsystem gives a row its handler, delete the row's
// line here. RunHandlers.PlaceholderRows fails when a row is missing from
// the list (it went back to the placeholder) or is listed but has a handler.
#pragma once

struct PlaceholderRow {
  int row;
  const char* name;
};

inline constexpr PlaceholderRow kPlaceholderRows[] = {
    {52, "\\Shadow("},
    {53, "\\ShadowR("},
    {54, "\\FontCol("},
    {55, "\\R("},
    {56, "\\RA("},
    {57, "\\FaceInit("},
    {58, "\\FaceConv("},
    {59, "\\Face("},
    {60, "\\Name("},
    {61, "\\NameR("},
    {62, "\\NameGet("},
    {63, "\\Voice("},
    {66, "\\Col("},
    {67, "\\ColS("},
    {68, "\\ColF("},
    {71, "\\FaceMode("},
    {74, "\\StandS("},
    {75, "\\StandM("},
    {76, "\\StandW("},
    {77, "\\StandE("},
    {308, "GameEnd"},
    {309, "MsgBox"},
    {310, "WinMenu"},
    {311, "CfgCtrl"},
    {337, "IHistReset"},
    {338, "IHistCntGet"},
    {339, "IHistGet"},
    {342, "IMsgDisp"},
    {356, "IHistRewind"},
    {357, "IHistChk"},
    {373, "HistoryCtrl"},
    {402, "MenuCtrl"},
    {403, "IMMCtrl"},
};
