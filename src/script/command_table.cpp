// The command table and the name helpers of the script language.
#include "script/command_table.h"

#include <cstring>

#include "base/sjis.h"
#include "script/compiler.h"

namespace {

// Builds a row from the table's columns and puts CompileCommand in as its compile handler, so a
// row written with Row, Esc, EscN or Cmd goes through the common compile path. A row that needs
// its own handler has to use Flow. The braces fill CommandRow by position, so the order here must
// follow the order of its fields.
constexpr CommandRow Row(const char* name, uint32_t flags, int32_t opcode, uint32_t mask, int32_t prec,
                         int32_t left, int32_t minOps, int32_t maxOps, int32_t results) {
  return CommandRow{name, CompileCommand, flags, opcode, mask, prec, left, minOps, maxOps, results};
}
// Escape rows share no mask bit with Cmd rows (0x110000 against 0x1), so a lookup made for one
// kind never returns the other. They have no opcode (-1) and leave no result.
constexpr CommandRow Esc(const char* name, int32_t minOps, int32_t maxOps) {
  return Row(name, 0x10100, -1, 0x110000, Opener, 0, minOps, maxOps, 0);
}
// An escape without an argument list.
constexpr CommandRow EscN(const char* name, int32_t minOps, int32_t maxOps) {
  // The flags differ from those of Esc by 0x2000000 alone. The % rows that take no parenthesis,
  // such as %MouseX, carry the same bit.
  return Row(name, 0x2010100, -1, 0x110000, Opener, 0, minOps, maxOps, 0);
}
// Plain commands have no opcode, so RowOfOpcode cannot find them; they are reached by name or by
// row number.
constexpr CommandRow Cmd(const char* name, int32_t minOps, int32_t maxOps) {
  return Row(name, 0x10100, -1, 0x1, Opener, 0, minOps, maxOps, 0);
}
// For rows that carry an opcode and may name their own compile handler. IPageStart uses it with
// CompileCommand, just to get an opcode.
constexpr CommandRow Flow(const char* name, CompileHandler handler, int32_t opcode, int32_t minOps,
                          int32_t maxOps) {
  // Bit 0 of the flags is what sets these apart from Cmd rows. Throughout the table that bit is
  // set on exactly the rows whose opcode is not -1, so change the two together.
  return CommandRow{name, handler, 0x10101, opcode, 0x1, Opener, 0, minOps, maxOps, 0};
}

}  // namespace

// A row's index is the type stored in a CodeWord and also the index into CommandRunHandlers, so
// inserting, removing or moving a row means the same edit in that array and gives later rows new
// numbers in compiled code. Names may repeat if their state masks share no bit, as with the unary
// and binary "-" in rows 13 and 20. MsgOut has mask 0, so no lookup by name returns it.
constexpr CommandRow CommandTable[kCommandRowCount + 1] = {
    // name, flags, opcode, state mask, precedence, left, min, max, results
    Row("MsgOut", 0x10101, 0, 0, -997, 0, 1, 1, 0),                // 0
    Row("{", 0x10101, 1, 0x1, -997, 0, 1, 1, 0),                   // 1
    Row("}", 0x10101, 2, 0x11110000, -999, 0, 0, 0, 0),            // 2
    Row(";", 0x10101, 3, 0x1101, -999, 0, 0, 0, 0),                // 3
    Row("(", 0x20101, 4, 0x10001000, -997, 0, 0, 999, 1),          // 4
    Row("[", 0x101, 5, 0x1000100, -997, 1, 1, 1, 1),               // 5
    Row(")", 0x1, 6, 0x11001100, -998, 0, 0, 0, 0),                // 6
    Row("]", 0x1, 7, 0x1000100, -998, 0, 0, 0, 0),                 // 7
    Row(";", 0x1, 8, 0x11000000, -997, 0, 0, 0, 0),                // 8
    Row(",", 0x1, 9, 0x1000100, -996, 0, 1, 1, 1),                 // 9
    Row("+", 0x1000100, -1, 0x10001000, 15, 0, 1, 1, 1),           // 10 unary
    Row("~", 0x1000100, -1, 0x10001000, 15, 0, 1, 1, 1),           // 11
    Row("!", 0x1000100, -1, 0x10001000, 15, 0, 1, 1, 1),           // 12
    Row("-", 0x1000100, -1, 0x10001000, 15, 0, 1, 1, 1),           // 13 unary
    Row("@@", 0x1000101, 10, 0x10001001, 15, 0, 1, 1, 1),          // 14
    Row("@", 0x1000101, 11, 0x10001001, 15, 0, 1, 1, 1),           // 15
    Row("*", 0x100, -1, 0x1000100, 12, 1, 1, 1, 1),                // 16
    Row("/", 0x100, -1, 0x1000100, 12, 1, 1, 1, 1),                // 17
    Row("%", 0x100, -1, 0x1000100, 12, 1, 1, 1, 1),                // 18
    Row("+", 0x100, -1, 0x1000100, 11, 1, 1, 1, 1),                // 19
    Row("-", 0x100, -1, 0x1000100, 11, 1, 1, 1, 1),                // 20
    Row("<<", 0x100, -1, 0x1000100, 10, 1, 1, 1, 1),               // 21
    Row(">>", 0x100, -1, 0x1000100, 10, 1, 1, 1, 1),               // 22
    Row("<=", 0x1000100, -1, 0x1000100, 9, 1, 1, 1, 1),            // 23
    Row("<", 0x1000100, -1, 0x1000100, 9, 1, 1, 1, 1),             // 24
    Row(">=", 0x1000100, -1, 0x1000100, 9, 1, 1, 1, 1),            // 25
    Row(">", 0x1000100, -1, 0x1000100, 9, 1, 1, 1, 1),             // 26
    Row("==", 0x1000100, -1, 0x1000100, 8, 1, 1, 1, 1),            // 27
    Row("!=", 0x1000100, -1, 0x1000100, 8, 1, 1, 1, 1),            // 28
    Row("&", 0x100, -1, 0x1000100, 7, 1, 1, 1, 1),                 // 29
    Row("^", 0x100, -1, 0x1000100, 6, 1, 1, 1, 1),                 // 30
    Row("|", 0x100, -1, 0x1000100, 5, 1, 1, 1, 1),                 // 31
    Row("&&", 0x100, -1, 0x1000100, 4, 1, 1, 1, 1),                // 32
    Row("||", 0x100, -1, 0x1000100, 3, 1, 1, 1, 1),                // 33
    Row("=", 0x1010100, -1, 0x1000100, 1, 1, 1, 1, 1),             // 34
    Row("%MouseX", 0x2010100, -1, 0x10001000, -997, 0, 0, 0, 1),   // 35
    Row("%MouseY", 0x2010100, -1, 0x10001000, -997, 0, 0, 0, 1),   // 36
    Row("%MouseBL", 0x2010100, -1, 0x10001000, -997, 0, 0, 0, 1),  // 37
    Row("%MouseBR", 0x2010100, -1, 0x10001000, -997, 0, 0, 0, 1),  // 38
    Row("%Random(", 0x10100, -1, 0x10001000, -997, 0, 1, 1, 1),    // 39
    Row("%Random2(", 0x10100, -1, 0x10001000, -997, 0, 1, 1, 1),   // 40
    Row("%AINBOX(", 0x10100, -1, 0x10001000, -997, 0, 4, 4, 1),    // 41
    Row("%FileFlag", 0x2010100, -1, 0x10001000, -997, 0, 0, 0, 1), // 42
    Row("%PADALL", 0x2010100, -1, 0x10001000, -997, 0, 0, 0, 1),   // 43
    Row("%BitMask(", 0x100, -1, 0x10001000, -997, 0, 2, 2, 1),     // 44
    Row("%SinMul(", 0x100, -1, 0x10001000, -997, 0, 2, 2, 1),      // 45
    Row("%CosMul(", 0x100, -1, 0x10001000, -997, 0, 2, 2, 1),      // 46
    Row("%Ang(", 0x100, -1, 0x10001000, -997, 0, 2, 2, 1),         // 47
    Row("%Dist(", 0x100, -1, 0x10001000, -997, 0, 2, 2, 1),        // 48
    Row("%Sqrt(", 0x100, -1, 0x10001000, -997, 0, 1, 1, 1),        // 49
    Row("%BitSHL(", 0x100, -1, 0x10001000, -997, 0, 2, 2, 1),      // 50
    Row("%BitSHR(", 0x100, -1, 0x10001000, -997, 0, 2, 2, 1),      // 51
    Esc("\\Shadow(", 3, 3),  // 52
    Esc("\\ShadowR(", 3, 3),  // 53
    Esc("\\FontCol(", 8, 8),  // 54
    Esc("\\R(", 2, 2),  // 55
    Esc("\\RA(", 1, 1),  // 56
    Esc("\\FaceInit(", 34, 34),  // 57
    Esc("\\FaceConv(", 7, 7),  // 58
    Esc("\\Face(", 2, 2),  // 59
    Esc("\\Name(", 2, 2),  // 60
    Esc("\\NameR(", 2, 2),  // 61
    Esc("\\NameGet(", 4, 4),  // 62
    Esc("\\Voice(", 4, 4),  // 63
    Esc("\\Efc(", 1, 1),  // 64
    Esc("\\EfcR(", 1, 1),  // 65
    Esc("\\Col(", 1, 2),  // 66
    Esc("\\ColS(", 1, 4),  // 67
    Esc("\\ColF(", 1, 11),  // 68
    Esc("\\DifTbl(", 10, 10),  // 69
    Esc("\\DifCur(", 5, 5),  // 70
    Esc("\\FaceMode(", 2, 2),  // 71
    Esc("\\PageKind(", 1, 1),  // 72
    Esc("\\WaitPos(", 1, 3),  // 73
    Esc("\\StandS(", 2, 999),  // 74
    Esc("\\StandM(", 2, 999),  // 75
    Esc("\\StandW(", 0, 0),  // 76
    Esc("\\StandE(", 0, 0),  // 77
    Esc("\\TextWait(", 1, 1),  // 78
    Esc("\\msr", 0, 6),  // 79
    Esc("\\ms", 0, 6),  // 80
    Esc("\\mdr", 0, 6),  // 81
    Esc("\\md", 0, 6),  // 82
    Esc("\\mr", 0, 2),  // 83
    Esc("\\m", 0, 2),  // 84
    Esc("\\$", 1, 1),  // 85
    Esc("\\xp", 2, 2),  // 86
    Esc("\\xi", 2, 2),  // 87
    EscN("\\x", 0, 0),  // 88
    EscN("\\n", 0, 0),  // 89
    EscN("\\p", 0, 0),  // 90
    EscN("\\eh", 0, 0),  // 91
    EscN("\\e", 0, 0),  // 92
    EscN("\\ea", 0, 0),  // 93
    EscN("\\w", 0, 0),  // 94
    EscN("\\r", 0, 0),  // 95
    Esc("\\vw", 4, 4),  // 96
    Esc("\\va", 2, 2),  // 97
    Esc("\\v", 2, 2),  // 98
    Esc("\\tk", 1, 1),  // 99
    Esc("\\t", 1, 1),  // 100
    Cmd("DebugS", 1, 3),  // 101
    Cmd("DebugW", 5, 5),  // 102
    Cmd("DebugV", 3, 3),  // 103
    Cmd("DebugPrintf", 2, 18),  // 104
    Cmd("DebugT", 1, 1),  // 105
    Cmd("Connect", 1, 1),  // 106
    Cmd("Jump", 1, 1),  // 107
    Cmd("ExtJump", 2, 2),  // 108
    Cmd("ForceJump", 2, 15),  // 109
    Cmd("Call", 1, 1),  // 110
    Cmd("ExtCall", 2, 2),  // 111
    Cmd("Return", 0, 0),  // 112
    Cmd("ClrRet", 0, 0),  // 113
    Cmd("GetLabel", 3, 3),  // 114
    Cmd("GetExtLabel", 3, 3),  // 115
    Cmd("CallSub", 1, 999),  // 116
    Cmd("ExtCallSub", 2, 999),  // 117
    Cmd("CallPop", 0, 4),  // 118
    Cmd("CallPush", 2, 2),  // 119
    Cmd("ReserveJump", 2, 4),  // 120
    Cmd("Wait", 1, 1),  // 121
    Cmd("WaitR", 1, 1),  // 122
    Cmd("If", 2, 2),  // 123
    Cmd("On", 1, 999),  // 124
    Flow("If2", CompileIf2, 12, 2, 2),  // 125
    Flow("Else", CompileElse, 13, 1, 1),  // 126
    Flow("EndIf", CompileEndIf, 14, 1, 1),  // 127
    Flow("Switch", CompileSwitch, 15, 2, 2),  // 128
    Flow("Case", CompileCase, 16, 2, 2),  // 129
    Flow("EndSwitch", CompileEndSwitch, 17, 1, 1),  // 130
    Flow("Continue", CompileContinue, 18, 1, 1),  // 131
    Flow("Break", CompileBreak, 19, 1, 1),  // 132
    Cmd("Loop", 2, 2),  // 133
    Cmd("SkipReset", 0, 0),  // 134
    Cmd("FileExist", 4, 4),  // 135
    Cmd("SInit", 0, 0),  // 136
    Cmd("SChk", 2, 3),  // 137
    Cmd("SMake", 3, 4),  // 138
    Cmd("LoadPic", 2, 4),  // 139
    Cmd("SAsyncCtrl", 1, 999),  // 140
    Cmd("SSize", 3, 3),  // 141
    Cmd("LoadPicAdd", 4, 7),  // 142
    Cmd("LoadPicAddA", 6, 8),  // 143
    Cmd("SMode", 3, 3),  // 144
    Cmd("SErase", 0, 1),  // 145
    Cmd("SFillR", 6, 6),  // 146
    Cmd("SCopy", 2, 2),  // 147
    Cmd("SCopyR", 8, 8),  // 148
    Cmd("SCopyRL", 10, 10),  // 149
    Cmd("SPrintf", 14, 999),  // 150
    Cmd("CellTSet", 2, 2),  // 151
    Cmd("CellTReset", 1, 1),  // 152
    Cmd("CellI", 6, 6),  // 153
    Cmd("SCashCtrl", 2, 999),  // 154
    Cmd("MdlInit", 0, 0),  // 155
    Cmd("MdlChk", 2, 2),  // 156
    Cmd("MdlLoad", 2, 2),  // 157
    Cmd("MdlErase", 1, 1),  // 158
    Cmd("MdlMode", 2, 3),  // 159
    Cmd("TweenCtrl", 2, 999),  // 160
    Cmd("CInit", 0, 0),  // 161
    Cmd("CChk", 2, 2),  // 162
    Cmd("CAChk", 2, 2),  // 163
    Cmd("CAnime", 2, 2),  // 164
    Cmd("CExtAnime", 3, 3),  // 165
    Cmd("CAStop", 0, 2),  // 166
    Cmd("CMake", 1, 10),  // 167
    Cmd("CMakeZ", 9, 9),  // 168
    Cmd("ChangeZ", 2, 2),  // 169
    Cmd("CUpdate", 1, 1),  // 170
    Cmd("CShow", 2, 2),  // 171
    Cmd("CShowGroup", 4, 4),  // 172
    Cmd("CDrawMode", 1, 3),  // 173
    Cmd("CStencil", 1, 4),  // 174
    Cmd("CPos", 1, 7),  // 175
    Cmd("CPosZ", 4, 4),  // 176
    Cmd("CPosM", 1, 8),  // 177
    Cmd("CDrawSurf", 2, 2),  // 178
    Cmd("CGroup", 3, 3),  // 179
    Cmd("CSurf", 2, 2),  // 180
    Cmd("CSrc", 5, 5),  // 181
    Cmd("CReduct", 2, 3),  // 182
    Cmd("CTone", 2, 2),  // 183
    Cmd("CMove", 0, 1),  // 184
    Cmd("CAlpha", 2, 2),  // 185
    Cmd("CCKey", 2, 2),  // 186
    Cmd("CRedraw", 1, 1),  // 187
    Cmd("CErase", 0, 1),  // 188
    Cmd("CReductXY", 1, 5),  // 189
    Cmd("CReductR", 1, 8),  // 190
    Cmd("CRotate", 1, 8),  // 191
    Cmd("CSrcA", 6, 6),  // 192
    Cmd("CToneC", 3, 3),  // 193
    Cmd("CAlphaM", 3, 3),  // 194
    Cmd("CSrcC", 7, 7),  // 195
    Cmd("CSrcAC", 8, 8),  // 196
    Cmd("CClip", 5, 5),  // 197
    Cmd("CExtDraw", 2, 2),  // 198
    Cmd("CExtPrm", 3, 4),  // 199
    Cmd("COvl", 3, 3),  // 200
    Cmd("CCell", 2, 3),  // 201
    Cmd("CCellA", 3, 4),  // 202
    Cmd("CCopy", 2, 2),  // 203
    Cmd("CCopyReg", 2, 2),  // 204
    Cmd("CWrk", 3, 4),  // 205
    Cmd("CLWrk", 3, 4),  // 206
    Cmd("CAdjMsg", 3, 3),  // 207
    Cmd("Write", 2, 2),  // 208
    Cmd("DispOff", 0, 0),  // 209
    Cmd("ScreenPos", 2, 2),  // 210
    Cmd("ScreenClip", 4, 4),  // 211
    Cmd("MChkChr", 2, 2),  // 212
    Cmd("RedrawWait", 0, 0),  // 213
    Cmd("AxisMapCtrl", 2, 6),  // 214
    Cmd("PrmMapCtrl", 2, 6),  // 215
    Cmd("PalAlloc", 2, 2),  // 216
    Cmd("PalLoad", 3, 3),  // 217
    Cmd("PalFree", 1, 1),  // 218
    Cmd("PalGet", 4, 4),  // 219
    Cmd("PalSet", 5, 5),  // 220
    Cmd("PalSetGroup", 7, 7),  // 221
    Cmd("LTblAlloc", 2, 2),  // 222
    Cmd("LTblLoad", 3, 3),  // 223
    Cmd("LTblFree", 1, 1),  // 224
    Cmd("LTblSet", 3, 3),  // 225
    Cmd("LTblSet2", 5, 5),  // 226
    Cmd("PDiv16Alloc", 3, 3),  // 227
    Cmd("PDiv16Free", 1, 1),  // 228
    Cmd("PDiv16Get", 5, 5),  // 229
    Cmd("PDiv16Set", 8, 8),  // 230
    Cmd("PDiv16Auto", 2, 14),  // 231
    Cmd("RstExAlloc", 2, 3),  // 232
    Cmd("RstExFree", 1, 1),  // 233
    Cmd("RstExGet", 5, 5),  // 234
    Cmd("RstExSet", 5, 5),  // 235
    Cmd("RstExAuto", 2, 10),  // 236
    Cmd("GLineAlloc", 2, 2),  // 237
    Cmd("GLineLoad", 3, 3),  // 238
    Cmd("GLineFree", 1, 1),  // 239
    Cmd("GLineGet", 3, 6),  // 240
    Cmd("GLineSet", 3, 6),  // 241
    Cmd("GLineSet2", 5, 7),  // 242
    Cmd("GLineAuto", 8, 8),  // 243
    Cmd("PDivAlloc", 3, 3),  // 244
    Cmd("PDivFree", 1, 1),  // 245
    Cmd("PDivGet", 5, 5),  // 246
    Cmd("PDivSet", 8, 8),  // 247
    Cmd("PDivAuto", 2, 14),  // 248
    Cmd("GFillAlloc", 7, 7),  // 249
    Cmd("GFillFree", 1, 1),  // 250
    Cmd("GFillGet", 4, 4),  // 251
    Cmd("GFillSet", 4, 4),  // 252
    Cmd("OvlCtrl", 1, 1),  // 253
    Cmd("RedrawAll", 0, 0),  // 254
    Cmd("ForceNoDraw", 1, 1),  // 255
    Cmd("PartsBuilt", 11, 11),  // 256
    Cmd("KeyJump", 3, 3),  // 257
    Cmd("KeyStsGet", 2, 2),  // 258
    Cmd("KeyStsSet", 3, 3),  // 259
    Cmd("KeyMouse", 1, 1),  // 260
    Cmd("KeyReset", 0, 0),  // 261
    Cmd("Mouse", 1, 2),  // 262
    Cmd("MPos", 2, 2),  // 263
    Cmd("MClip", 4, 4),  // 264
    Cmd("MouseReset", 0, 0),  // 265
    Cmd("CurCtrl", 2, 999),  // 266
    Cmd("FontCtrl", 2, 999),  // 267
    Cmd("TSet", 8, 8),  // 268
    Cmd("MsgKeySet", 9, 9),  // 269
    Cmd("MsgKeySts", 2, 2),  // 270
    Cmd("MsgCSet", 1, 2),  // 271
    Cmd("MsgCReset", 1, 1),  // 272
    Cmd("MsgHideGet", 1, 1),  // 273
    Cmd("MsgHideSet", 1, 1),  // 274
    Cmd("MsgHideUpd", 0, 0),  // 275
    Cmd("MsgHideReset", 0, 0),  // 276
    Cmd("CurHideGet", 1, 1),  // 277
    Cmd("CurHideSet", 1, 1),  // 278
    Cmd("MsgSmooth", 1, 1),  // 279
    Cmd("MsgRect", 2, 6),  // 280
    Cmd("MsgFace", 2, 4),  // 281
    Cmd("MsgVoice", 2, 6),  // 282
    Cmd("MsgReinit", 1, 1),  // 283
    Cmd("SndInit", 0, 0),  // 284
    Cmd("Config", 5, 5),  // 285
    Cmd("PcmPlay", 6, 6),  // 286
    Cmd("PcmLoad", 2, 2),  // 287
    Cmd("PcmLPlay", 6, 6),  // 288
    Cmd("PcmStop", 1, 1),  // 289
    Cmd("PcmVol", 4, 4),  // 290
    Cmd("PcmGetPos", 2, 2),  // 291
    Cmd("MLoad", 2, 4),  // 292
    Cmd("MLPlay", 6, 6),  // 293
    Cmd("MPlay", 6, 6),  // 294
    Cmd("MStop", 1, 1),  // 295
    Cmd("MVol", 4, 4),  // 296
    Cmd("MGetPos", 2, 2),  // 297
    Cmd("SeMVol", 2, 2),  // 298
    Cmd("VoiceMVol", 2, 2),  // 299
    Cmd("BgmMVol", 2, 2),  // 300
    Cmd("MovieS", 2, 10),  // 301
    Cmd("VoiceInit", 6, 6),  // 302
    Cmd("VoiceChrSet", 15, 15),  // 303
    Cmd("VoiceChrGet", 3, 3),  // 304
    Cmd("SysVoice", 1, 6),  // 305
    Cmd("ShellExit", 1, 1),  // 306
    Cmd("ExtGame", 7, 7),  // 307
    Cmd("GameEnd", 1, 1),  // 308
    Cmd("MsgBox", 3, 3),  // 309
    Cmd("WinMenu", 5, 9),  // 310
    Cmd("CfgCtrl", 1, 999),  // 311
    Cmd("ExCmdCtrl", 2, 999),  // 312
    Cmd("SysReset", 0, 0),  // 313
    Cmd("RegSet", 1, 999),  // 314
    Cmd("RegSetStr", 3, 3),  // 315
    Cmd("RegSetNum", 7, 7),  // 316
    Cmd("RegLoad", 3, 3),  // 317
    Cmd("RegPrintf", 3, 19),  // 318
    Cmd("RegCopy", 3, 3),  // 319
    Cmd("RegFill", 3, 3),  // 320
    Cmd("RegStrLen", 2, 2),  // 321
    Cmd("RegStrCut", 6, 6),  // 322
    Cmd("RegCalc", 3, 3),  // 323
    Cmd("IFNameSet", 5, 5),  // 324
    Cmd("IFileChk", 2, 2),  // 325
    Cmd("ISaveGbl", 0, 0),  // 326
    Cmd("IGblFlgGet", 2, 2),  // 327
    Cmd("IGblFlgSet", 1, 2),  // 328
    Cmd("IGblFlgMsk", 1, 1),  // 329
    Cmd("IGblValGet", 3, 3),  // 330
    Cmd("IGblValSet", 3, 3),  // 331
    Cmd("ILoadGbl", 0, 0),  // 332
    Cmd("ISave", 1, 1),  // 333
    Cmd("ILoad", 1, 1),  // 334
    Cmd("ILoadCall", 1, 3),  // 335
    Cmd("ILoadReg", 4, 4),  // 336
    Cmd("IHistReset", 0, 0),  // 337
    Cmd("IHistCntGet", 1, 1),  // 338
    Cmd("IHistGet", 3, 3),  // 339
    Cmd("IPageInit", 0, 0),  // 340
    Cmd("IPageReset", 0, 0),  // 341
    Cmd("IMsgDisp", 2, 4),  // 342
    Cmd("IFileSet", 2, 14),  // 343
    Cmd("IFileNum", 2, 10),  // 344
    Cmd("IFileVal", 3, 11),  // 345
    Cmd("IFileStr", 4, 12),  // 346
    Cmd("IFileReset", 1, 1),  // 347
    Cmd("ISurfSet", 1, 1),  // 348
    Cmd("ISSurfSet", 1, 1),  // 349
    Cmd("ISurfReset", 1, 1),  // 350
    Cmd("ISSurfReset", 1, 1),  // 351
    Cmd("IChrSet", 1, 1),  // 352
    Cmd("ISChrSet", 1, 1),  // 353
    Cmd("IChrReset", 1, 1),  // 354
    Cmd("ISChrReset", 1, 1),  // 355
    Cmd("IHistRewind", 1, 1),  // 356
    Cmd("IHistChk", 1, 1),  // 357
    Flow("IPageStart", CompileCommand, 20, 1, 2),  // 358
    Cmd("IPageEnd", 1, 2),  // 359
    Cmd("ISelStart", 2, 2),  // 360
    Cmd("ISelEnd", 0, 0),  // 361
    Cmd("ISelect", 2, 2),  // 362
    Cmd("ISelSet", 1, 1),  // 363
    Cmd("IGblSelSet", 3, 3),  // 364
    Cmd("IGblSelDel", 1, 1),  // 365
    Cmd("IGblPageMode", 1, 1),  // 366
    Cmd("ISkipGet", 1, 1),  // 367
    Cmd("ISkipSet", 2, 2),  // 368
    Cmd("IMPlay", 6, 6),  // 369
    Cmd("IMStop", 1, 1),  // 370
    Cmd("IQSaveCtrl", 1, 3),  // 371
    Cmd("IChgSaveReg", 2, 2),  // 372
    Cmd("HistoryCtrl", 2, 999),  // 373
    Cmd("MenuInit", 0, 0),  // 374
    Cmd("SetMenu", 3, 3),  // 375
    Cmd("Menu", 3, 5),  // 376
    Cmd("MenuCSet", 1, 1),  // 377
    Cmd("MenuCReset", 1, 1),  // 378
    Cmd("MenuStsGet", 2, 2),  // 379
    Cmd("MenuStsSet", 3, 3),  // 380
    Cmd("SetMenuRect", 4, 4),  // 381
    Cmd("SMenuInit", 0, 0),  // 382
    Cmd("SetSMenu", 3, 3),  // 383
    Cmd("SMenu", 3, 5),  // 384
    Cmd("SMenuCSet", 1, 1),  // 385
    Cmd("SMenuCReset", 1, 1),  // 386
    Cmd("SMenuStsGet", 2, 2),  // 387
    Cmd("SMenuStsSet", 3, 3),  // 388
    Cmd("SEKWaitSet", 2, 6),  // 389
    Cmd("ChipMode", 1, 1),  // 390
    Cmd("ChipAlloc", 1, 7),  // 391
    Cmd("ChipPrm", 4, 4),  // 392
    Cmd("ChipDel", 1, 1),  // 393
    Cmd("ChipUpdate", 1, 1),  // 394
    Cmd("MWBTSet", 4, 4),  // 395
    Cmd("MWBTUpdate", 6, 6),  // 396
    Cmd("ScrSnap", 2, 4),  // 397
    Cmd("ColFilter", 4, 16),  // 398
    Cmd("BlurFilter", 3, 16),  // 399
    Cmd("GetAppInfo", 3, 3),  // 400
    Cmd("SetAppInfo", 2, 2),  // 401
    Cmd("MenuCtrl", 3, 999),  // 402
    Cmd("IMMCtrl", 2, 999),  // 403
    Cmd("EvtCtrl", 1, 999),  // 404
    Cmd("FreeDBCtrl", 3, 999),  // 405
    Cmd("AutoDBCtrl", 2, 999),  // 406
    Cmd("SLGPrmCtrl", 1, 999),  // 407
    Row(nullptr, 0, -1, 0, -997, 0, 0, 0, 0),  // end row
};

// Every row present, end row last (a missing row would be zero-filled).
static_assert(CommandTable[kCommandRowCount - 1].name != nullptr);
// A surplus row already fails to compile because the array bound is fixed. Neither assert notices
// two rows that have changed places.
static_assert(CommandTable[kCommandRowCount].name == nullptr);
// Rows named in command_table.h are the rows of those names.
constexpr bool RowNamed(int row, const char* name) {
  // The row must have a name: passing the end row would read through a null pointer, which a
  // constant expression rejects at compile time.
  const char* a = CommandTable[row].name;
  for (; *a && *a == *name; ++a, ++name) {
  }
  // The loop stops at the first difference or at the end of the row's name, so this last
  // comparison also rejects prefixes: "If" against "If2" ends with a terminator facing '2' and
  // gives false.
  return *a == *name;
}
// These constants are plain row numbers, so a row inserted above one of them would silently make
// it mean another command. The build stops here until the constant is moved along.
static_assert(RowNamed(RowWait, "Wait") && RowNamed(RowIf2, "If2") && RowNamed(RowIPageStart, "IPageStart"));

namespace {

// These tests are written out for ASCII instead of using <cctype>, so the result does not depend
// on the locale and bytes from 0x80 up are never letters.
bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Double-byte characters are not covered here; MeasureIdentifier steps over them itself.
bool IsWordChar(uint8_t c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_'; }
// Line ends count as blanks, so a token never runs on into the next line.
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
uint8_t LowerAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }
// One byte into a name hash, the byte taken as signed.
uint32_t HashStep(uint32_t h, uint8_t b) {
  // The arithmetic is unsigned and wraps at 32 bits. Going through int8_t gives the same hash
  // whether the compiler's char is signed or not: byte 0x83 counts as -125, so from h = 1 the step
  // gives 137 - 125 = 12.
  return h * 137u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
}

// Rows by the lower-cased first byte of their name, in table order, so a
// lookup scans only the rows that can match.
struct RowIndex {
  // One list for each possible byte value, so a lookup can index it with whatever byte the text
  // starts with.
  std::vector<int16_t> byFirst[256];
  int16_t nameLength[kCommandRowCount];
  // Opcode to row number, with -1 where no row has the opcode.
  int opcodeRow[kCommandOpcodeCount];
  RowIndex() {
    // This has to come before the scan: 0 is a valid row, and the test below takes a negative
    // entry to mean that the opcode is still free.
    for (int& r : opcodeRow) r = -1;
    for (int i = 0; i < kCommandRowCount; ++i) {
      const CommandRow& row = CommandTable[i];
      nameLength[i] = static_cast<int16_t>(row.name ? strlen(row.name) : 0);
      // The key is folded, so "CPos" is filed under 'c' next to "Call", and LookupCommand must
      // fold the first byte of its text in the same way. The length test also keeps a null name
      // from being dereferenced.
      if (nameLength[i] > 0) byFirst[LowerAscii(static_cast<uint8_t>(row.name[0]))].push_back(static_cast<int16_t>(i));
      // The first row with an opcode keeps it. As the table stands, the opcodes 0 to 20 each
      // belong to one row, for example 12 to If2 in row 125.
      if (row.opcode >= 0 && row.opcode < kCommandOpcodeCount && opcodeRow[row.opcode] < 0) opcodeRow[row.opcode] = i;
    }
  }
};

const RowIndex& Index() {
  // Built on the first call and only read afterwards. Being local to the function, it is also
  // ready for callers that run during static initialization.
  static const RowIndex index;
  return index;
}

}  // namespace

// Compares exactly n bytes and does not stop at a terminator, so both texts must have n readable
// bytes. The callers here make sure of that by comparing lengths first. With n = 0 the result is
// true.
bool EqualNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (LowerAscii(static_cast<uint8_t>(a[i])) != LowerAscii(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

// Returns an upper limit for the length of a command name at the start of the text, not the length
// of a real one; LookupCommand then picks the longest row name that fits within it. So "==-1"
// measures 3, for "==-", and the lookup settles on "==". The text must not be null.
int MeasureToken(const char* text) {
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  uint8_t c = t[0];
  // No row name starts with any of these bytes, so 0 tells the caller that there is no command
  // here.
  if (c == 0 || IsBlank(c) || IsSjisLead(c) || IsDigit(c)) return 0;
  int n = 0;
  // Moves n over symbol bytes from wherever it stands, ending at a blank, a word character, a
  // double-byte lead or the terminator. With stopAtParen set, "(" ends the run too, so that the
  // shared step at the end can take exactly one.
  auto otherRun = [&](bool stopAtParen) {
    while (t[n] != 0 && !IsBlank(t[n]) && !IsSjisLead(t[n]) && !IsWordChar(t[n]) && !(stopAtParen && t[n] == '(')) ++n;
  };
  if (IsAsciiLetter(c) || c == '_') {
    while (IsWordChar(t[n])) ++n;
  } else if (c == '\\' || c == '%') {
    // After the "\" or "%" come symbols and then word characters, which covers both "\$" and
    // "%Random(".
    n = 1;
    otherRun(true);
    while (IsWordChar(t[n])) ++n;
  } else {
    // Here "(" is a symbol like the others, so "((" measures 2 and the lookup matches the one-byte
    // row "(".
    otherRun(false);
    return n;
  }
  // Rows such as "%Random(" spell the parenthesis as part of their name. Without this step
  // "%Random(10)" would measure 7, and the 8-byte name would be turned down as too long. For
  // "Jump(" the extra byte does no harm, since the shorter "Jump" still fits.
  if (t[n] == '(') ++n;
  return n;
}

// Measures a user-defined name, which may contain double-byte characters and may begin with a
// digit. The text need not end after the name, so a pointer into the middle of a script line works
// as well.
int MeasureIdentifier(const char* text) {
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  int n = 0;
  for (;;) {
    if (IsWordChar(t[n])) {
      ++n;
    } else if (IsSjisLead(t[n]) && t[n + 1] != 0) {
      // Both bytes are taken together because a trail byte can look like ASCII: in 0x83 0x5C the
      // second byte is a backslash and would otherwise end the name. A lead byte directly before
      // the terminator is not counted, so the scan never passes the end of the text.
      n += 2;
    } else {
      return n;
    }
  }
}

// Finds the longest row name that begins the text, ignoring case, among the rows allowed in the
// given state. Returns 1 and stores the row, or returns 0 and leaves *rowOut untouched; rowOut may
// be null if only the answer matters. Text may follow the name directly: "\nHello" measures 7 and
// still finds "\n". The caller gets no length and has to take it from the row's name.
int LookupCommand(int* rowOut, uint32_t stateMask, const char* text) {
  const int n = MeasureToken(text);
  if (n == 0) return 0;
  const RowIndex& index = Index();
  int best = -1, bestLength = 0;
  for (int16_t i : index.byFirst[LowerAscii(static_cast<uint8_t>(text[0]))]) {
    const CommandRow& row = CommandTable[i];
    // One shared bit is enough. This is what separates operators with the same spelling: for "-",
    // mask 0x1000 leads to row 13 (unary) and mask 0x100 to row 20 (binary).
    if ((row.stateMask & stateMask) == 0) continue;
    const int m = index.nameLength[i];
    // Requiring a strictly longer name makes the result independent of table order, except that
    // the lower row wins a tie. For "\ea", row 92 "\e" matches first with 2 bytes and row 93 "\ea"
    // then replaces it with 3.
    if (m > n || m <= bestLength || !EqualNoCase(row.name, text, static_cast<size_t>(m))) continue;
    best = i;
    bestLength = m;
    // Nothing can beat a name that fills the whole token, because longer names are rejected above.
    if (m == n) break;
  }
  if (best < 0) return 0;
  if (rowOut) *rowOut = best;
  return 1;
}

// Returns -1 both for an opcode out of range and for one that no row uses, so check the result
// before indexing CommandTable with it.
int RowOfOpcode(int opcode) {
  if (opcode < 0 || opcode >= kCommandOpcodeCount) return -1;
  return Index().opcodeRow[opcode];
}

// Case matters here, unlike in HashNameFolded. The result lies in 0 to 4013, and a length of 0
// gives 0. For "If": 73 * 137 + 102 = 10103, and 10103 % 4014 = 2075.
int HashName(const char* name, int length) {
  uint32_t h = 0;
  for (int i = 0; i < length; ++i) h = HashStep(h, static_cast<uint8_t>(name[i]));
  return static_cast<int>(h % 4014u);
}

// InsertNameHash and LookupNameHash both choose their bucket with this, so names that differ only
// in case meet in one chain. "If" and "IF" both hash as "if": 105 * 137 + 102 = 14487, and 14487 %
// 4014 = 2445.
int HashNameFolded(const char* name, int length) {
  uint32_t h = 0;
  for (int i = 0; i < length; ++i) h = HashStep(h, LowerAscii(static_cast<uint8_t>(name[i])));
  return static_cast<int>(h % 4014u);
}

// Condenses the names and the eight numeric columns into a number from 0 to 4013. The compile
// handler is left out, since its address can differ from build to build, so swapping a handler
// does not show in the result. Different tables can share a signature, so equal values do not
// prove equal tables.
int CommandTableSignature(const CommandRow* table, int count) {
  uint32_t h = 0;
  auto add = [&h](uint8_t b) { h = HashStep(h, b); };
  for (int i = 0; i < count; ++i) {
    const CommandRow& row = table[i];
    // The terminator is not hashed, and a null name adds nothing.
    for (const char* p = row.name; p && *p; ++p) add(static_cast<uint8_t>(*p));
    const uint32_t columns[8] = {row.flags,
                                 static_cast<uint32_t>(row.opcode),
                                 row.stateMask,
                                 static_cast<uint32_t>(row.precedence),
                                 static_cast<uint32_t>(row.leftCount),
                                 static_cast<uint32_t>(row.minOperands),
                                 static_cast<uint32_t>(row.maxOperands),
                                 static_cast<uint32_t>(row.resultCount)};
    for (uint32_t v : columns) {
      // Each column goes in low byte first by shifting, so the result does not depend on the
      // host's byte order: 0x10101 is added as 1, 1, 1, 0.
      for (int k = 0; k < 4; ++k) add(static_cast<uint8_t>(v >> (8 * k)));
    }
  }
  return static_cast<int>(h % 4014u);
}

// Packs the signature into the upper 16 bits and the row count into the lower 16. Neither part
// spills over: the signature is at most 4013, and the count is 408, or 0x198, so a signature of 1
// would give 0x00010198. The end row is not part of it. The word is worked out once and then kept.
uint32_t CommandTableVersionWord() {
  static const uint32_t word =
      (static_cast<uint32_t>(CommandTableSignature(CommandTable, kCommandRowCount)) << 16) + kCommandRowCount;
  return word;
}

// Empties the hash before it checks the sizes, so a call with bad sizes returns 0 and still drops
// the old contents. A capacity of 0 is accepted, but then every insert fails.
int InitNameHash(NameHash* hash, int capacity, int bucketCount) {
  if (!hash) return 0;
  FreeNameHash(hash);
  if (capacity < 0 || bucketCount <= 0) return 0;
  // All entries are allocated here and inserting never grows the vector, so a pointer from
  // LookupNameHash stays valid until the hash is freed or set up again.
  hash->entries.resize(static_cast<size_t>(capacity));
  // -1 marks the end of a chain; 0 would point at the first entry.
  hash->buckets.assign(static_cast<size_t>(bucketCount), -1);
  hash->capacity = capacity;
  return 1;
}

// Returns 0 if the hash is not set up or is full. Duplicates are not refused: the newer entry goes
// to the front of its chain and hides the older one from lookups.
int InsertNameHash(NameHash* hash, const char* name, int32_t value) {
  if (!hash || !name || hash->buckets.empty() || hash->count >= hash->capacity) return 0;
  NameHashEntry& e = hash->entries[static_cast<size_t>(hash->count)];
  // Only the pointer is kept, so the text must stay in place and unchanged for as long as the
  // entry is used.
  e.name = name;
  e.length = MeasureIdentifier(name);
  e.value = value;
  // The hash is reduced a second time to fit the bucket count: with 64 buckets, "If" goes to 2445
  // % 64 = 13. As hashes end at 4013, buckets beyond the first 4014 would stay empty.
  int32_t& head = hash->buckets[static_cast<size_t>(HashNameFolded(name, e.length)) % hash->buckets.size()];
  // The old head has to be saved in the link before it is overwritten, or the rest of the chain is
  // lost. If entries 0 and 1 share a bucket, the head ends up as 1, entry 1 links to 0 and entry 0
  // links to -1.
  e.link = head;
  head = hash->count;
  ++hash->count;
  return 1;
}

// Returns the hash to its unset state, in which inserts and lookups fail cleanly until
// InitNameHash runs again. Calling it twice or with null does nothing further. Pointers from
// earlier lookups are invalid afterwards.
void FreeNameHash(NameHash* hash) {
  if (!hash) return;
  hash->entries.clear();
  // clear() alone keeps the allocation; this asks for the memory to be given back.
  hash->entries.shrink_to_fit();
  hash->buckets.clear();
  hash->buckets.shrink_to_fit();
  hash->capacity = 0;
  hash->count = 0;
}

const NameHashEntry* LookupNameHash(const NameHash* hash, const char* name) {
  // An empty bucket list must be caught here, because its size is the divisor below.
  if (!hash || !name || hash->buckets.empty()) return nullptr;
  const int n = MeasureIdentifier(name);
  // A text that does not start with a name character is never found.
  if (n == 0) return nullptr;
  for (int32_t i = hash->buckets[static_cast<size_t>(HashNameFolded(name, n)) % hash->buckets.size()]; i >= 0;
       i = hash->entries[static_cast<size_t>(i)].link) {
    const NameHashEntry& e = hash->entries[static_cast<size_t>(i)];
    // The lengths must agree before the bytes are compared. That keeps "Foo" from matching
    // "FooBar" and keeps EqualNoCase within both names.
    if (e.length == n && EqualNoCase(e.name, name, static_cast<size_t>(n))) return &e;
  }
  return nullptr;
}
