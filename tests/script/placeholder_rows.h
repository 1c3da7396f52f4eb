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
    {214, "AxisMapCtrl"},
    {215, "PrmMapCtrl"},
    {222, "LTblAlloc"},
    {223, "LTblLoad"},
    {225, "LTblSet"},
    {226, "LTblSet2"},
    {227, "PDiv16Alloc"},
    {229, "PDiv16Get"},
    {230, "PDiv16Set"},
    {231, "PDiv16Auto"},
    {232, "RstExAlloc"},
    {234, "RstExGet"},
    {235, "RstExSet"},
    {236, "RstExAuto"},
    {308, "GameEnd"},
    {309, "MsgBox"},
    {310, "WinMenu"},
    {311, "CfgCtrl"},
    {312, "ExCmdCtrl"},
    {334, "ILoad"},
    {335, "ILoadCall"},
    {336, "ILoadReg"},
    {360, "ISelStart"},
    {361, "ISelEnd"},
    {362, "ISelect"},
    {363, "ISelSet"},
    {364, "IGblSelSet"},
    {365, "IGblSelDel"},
    {374, "MenuInit"},
    {375, "SetMenu"},
    {376, "Menu"},
    {377, "MenuCSet"},
    {378, "MenuCReset"},
    {379, "MenuStsGet"},
    {380, "MenuStsSet"},
    {381, "SetMenuRect"},
    {382, "SMenuInit"},
    {383, "SetSMenu"},
    {384, "SMenu"},
    {385, "SMenuCSet"},
    {386, "SMenuCReset"},
    {387, "SMenuStsGet"},
    {388, "SMenuStsSet"},
    {390, "ChipMode"},
    {391, "ChipAlloc"},
    {392, "ChipPrm"},
    {393, "ChipDel"},
    {394, "ChipUpdate"},
    {395, "MWBTSet"},
    {396, "MWBTUpdate"},
    {402, "MenuCtrl"},
    {403, "IMMCtrl"},
    {406, "AutoDBCtrl"},
};
