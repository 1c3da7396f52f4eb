// The run-handler column. One line per row, in row order; each subsystem
// edits only the lines of its own rows.
#include "script/command_handlers.h"

#include "base/debug_log.h"
#include "effects/anim_commands.h"
#include "effects/chip_commands.h"
#include "effects/effects_commands.h"
#include "effects/raster_commands.h"
#include "effects/table_commands.h"
#include "graphics/chr.h"
#include "graphics/chr_commands.h"
#include "graphics/display_commands.h"
#include "graphics/surface_commands.h"
#include "menus/menu_commands.h"
#include "movie/movie.h"
#include "script/chr_scripts.h"
#include "progress/choices.h"
#include "progress/progress_commands.h"
#include "progress/slot_save_commands.h"
#include "script/command_table.h"
#include "script/expressions.h"
#include "script/flow.h"
#include "script/reg_commands.h"
#include "script/script_state.h"
#include "shell/app_info.h"
#include "shell/cursor.h"
#include "shell/key_commands.h"
#include "shell/settings_commands.h"
#include "shell/text_entry_commands.h"
#include "simulation/action_commands.h"
#include "simulation/evt_ctrl.h"
#include "simulation/freedb_commands.h"
#include "sound/sound_commands.h"
#include "sound/sound_handlers.h"
#include "sound/voices.h"
#include "text/fonts.h"
#include "text/message_windows.h"
#include "text/text_render.h"

void EmptyRunHandler(OperandCursor*) {}

void PlaceholderHandler(OperandCursor* cursor) {
  if (cursor->row < kCommandRowCount && !ScriptEngine.placeholderLogged[cursor->row]) {
    ScriptEngine.placeholderLogged[cursor->row] = true;
    DebugLog(0, kLogScript, "Command row %d [%s] has no run handler yet.\n", cursor->row, CommandTable[cursor->row].name);
  }
}

RunHandler CommandRunHandlers[kCommandRowCount] = {
    RunMsgOut,             // 0 MsgOut
    RunBlockOpen,          // 1 {
    RunBlockClose,         // 2 }
    RunStatementEnd,       // 3 ;
    RunPassThrough,        // 4 (
    RunAdd,                // 5 [
    nullptr,               // 6 )
    nullptr,               // 7 ]
    nullptr,               // 8 ;
    nullptr,               // 9 ,
    RunPassThrough,        // 10 + (unary)
    RunBitNot,             // 11 ~
    RunLogicalNot,         // 12 !
    RunNegate,             // 13 - (unary)
    RunLocalRef,           // 14 @@
    RunRegisterRef,        // 15 @
    RunMultiply,           // 16 *
    RunDivide,             // 17 /
    RunRemainder,          // 18 %
    RunAdd,                // 19 +
    RunSubtract,           // 20 -
    RunShiftLeft,          // 21 <<
    RunShiftRight,         // 22 >>
    RunLessEqual,          // 23 <=
    RunLess,               // 24 <
    RunGreaterEqual,       // 25 >=
    RunGreater,            // 26 >
    RunEqual,              // 27 ==
    RunNotEqual,           // 28 !=
    RunBitAnd,             // 29 &
    RunBitXor,             // 30 ^
    RunBitOr,              // 31 |
    RunLogicalAnd,         // 32 &&
    RunLogicalOr,          // 33 ||
    RunAssign,             // 34 =
    RunMouseX,             // 35 %MouseX
    RunMouseY,             // 36 %MouseY
    RunMouseBL,            // 37 %MouseBL
    RunMouseBR,            // 38 %MouseBR
    RunRandom,             // 39 %Random(
    RunRandom2,            // 40 %Random2(
    RunAinBox,             // 41 %AINBOX(
    RunFileFlag,           // 42 %FileFlag
    RunPadAll,             // 43 %PADALL
    RunBitMask,            // 44 %BitMask(
    RunSinMul,             // 45 %SinMul(
    RunCosMul,             // 46 %CosMul(
    RunAng,                // 47 %Ang(
    RunDist,               // 48 %Dist(
    RunSqrt,               // 49 %Sqrt(
    RunShiftLeft,          // 50 %BitSHL(
    RunBitShr,             // 51 %BitSHR(
    RunEscShadow,          // 52 \Shadow(
    RunEscShadowR,         // 53 \ShadowR(
    RunEscFontCol,         // 54 \FontCol(
    RunEscRuby,            // 55 \R(
    RunEscRubyMark,        // 56 \RA(
    RunEscFaceInit,        // 57 \FaceInit(
    RunEscFaceConv,        // 58 \FaceConv(
    RunEscFace,            // 59 \Face(
    RunEscName,            // 60 \Name(
    RunEscNameR,           // 61 \NameR(
    RunEscNameGet,         // 62 \NameGet(
    RunEscVoice,           // 63 \Voice(
    RunEscPrologueOnly,    // 64 \Efc(
    RunEscPrologueOnly,    // 65 \EfcR(
    RunEscCol,             // 66 \Col(
    RunEscColS,            // 67 \ColS(
    RunEscColF,            // 68 \ColF(
    RunEscPrologueOnly,    // 69 \DifTbl(
    RunEscPrologueOnly,    // 70 \DifCur(
    RunEscFaceMode,        // 71 \FaceMode(
    RunEscPageKind,        // 72 \PageKind(
    RunEscWaitPos,         // 73 \WaitPos(
    RunEscStandS,          // 74 \StandS(
    RunEscStandM,          // 75 \StandM(
    RunEscStandW,          // 76 \StandW(
    RunEscStandE,          // 77 \StandE(
    RunEscTextWait,        // 78 \TextWait(
    RunEscMsr,             // 79 \msr
    RunEscMs,              // 80 \ms
    RunEscMdr,             // 81 \mdr
    RunEscMd,              // 82 \md
    RunEscMr,              // 83 \mr
    RunEscM,               // 84 \m
    RunEscDollar,          // 85 \$
    RunEscXp,              // 86 \xp
    RunEscXi,              // 87 \xi
    RunEscX,               // 88 \x
    RunEscN,               // 89 \n
    RunEscP,               // 90 \p
    RunEscE,               // 91 \eh
    RunEscE,               // 92 \e
    RunEscEa,              // 93 \ea
    RunEscW,               // 94 \w
    RunEscR,               // 95 \r
    RunEscVw,              // 96 \vw
    RunEscVa,              // 97 \va
    RunEscV,               // 98 \v
    RunEscTk,              // 99 \tk
    RunEscT,               // 100 \t
    EmptyRunHandler,       // 101 DebugS
    EmptyRunHandler,       // 102 DebugW
    EmptyRunHandler,       // 103 DebugV
    EmptyRunHandler,       // 104 DebugPrintf
    RunDebugT,             // 105 DebugT
    RunConnect,            // 106 Connect
    RunJump,               // 107 Jump
    RunExtJump,            // 108 ExtJump
    RunForceJump,          // 109 ForceJump
    RunCall,               // 110 Call
    RunExtCall,            // 111 ExtCall
    RunReturn,             // 112 Return
    RunClrRet,             // 113 ClrRet
    RunGetLabel,           // 114 GetLabel
    RunGetExtLabel,        // 115 GetExtLabel
    RunCallSub,            // 116 CallSub
    RunExtCallSub,         // 117 ExtCallSub
    RunCallPop,            // 118 CallPop
    RunCallPush,           // 119 CallPush
    RunReserveJump,        // 120 ReserveJump
    RunWait,               // 121 Wait
    RunWaitR,              // 122 WaitR
    RunIf,                 // 123 If
    RunOn,                 // 124 On
    RunIf2,                // 125 If2
    RunElse,               // 126 Else
    EmptyRunHandler,       // 127 EndIf
    RunSwitch,             // 128 Switch
    RunCase,               // 129 Case
    EmptyRunHandler,       // 130 EndSwitch
    RunContinue,           // 131 Continue
    RunBreak,              // 132 Break
    RunLoop,               // 133 Loop
    RunSkipReset,          // 134 SkipReset
    RunFileExist,          // 135 FileExist
    RunSInit,              // 136 SInit
    RunSChk,               // 137 SChk
    RunSMake,              // 138 SMake
    RunLoadPic,            // 139 LoadPic
    RunSAsyncCtrl,         // 140 SAsyncCtrl
    RunSSize,              // 141 SSize
    RunLoadPicAdd,         // 142 LoadPicAdd
    RunLoadPicAddA,        // 143 LoadPicAddA
    RunSMode,              // 144 SMode
    RunSErase,             // 145 SErase
    RunSFillR,             // 146 SFillR
    RunSCopy,              // 147 SCopy
    RunSCopyR,             // 148 SCopyR
    RunSCopyRL,            // 149 SCopyRL
    RunSPrintf,            // 150 SPrintf
    RunCellTSet,           // 151 CellTSet
    RunCellTReset,         // 152 CellTReset
    RunCellI,              // 153 CellI
    RunSCashCtrl,          // 154 SCashCtrl
    EmptyRunHandler,       // 155 MdlInit
    EmptyRunHandler,       // 156 MdlChk
    EmptyRunHandler,       // 157 MdlLoad
    EmptyRunHandler,       // 158 MdlErase
    EmptyRunHandler,       // 159 MdlMode
    EmptyRunHandler,       // 160 TweenCtrl
    RunCInit,              // 161 CInit
    RunCChk,               // 162 CChk
    RunCAChk,              // 163 CAChk
    RunCAnime,             // 164 CAnime
    RunCExtAnime,          // 165 CExtAnime
    RunCAStop,             // 166 CAStop
    RunCMake,              // 167 CMake
    RunCMakeZ,             // 168 CMakeZ
    RunChangeZ,            // 169 ChangeZ
    RunCUpdate,            // 170 CUpdate
    RunCShow,              // 171 CShow
    RunCShowGroup,         // 172 CShowGroup
    RunCDrawMode,          // 173 CDrawMode
    EmptyRunHandler,       // 174 CStencil
    RunCPos,               // 175 CPos
    RunCPosZ,              // 176 CPosZ
    RunCPosM,              // 177 CPosM
    RunCDrawSurf,          // 178 CDrawSurf
    RunCGroup,             // 179 CGroup
    RunCSurf,              // 180 CSurf
    RunCSrc,               // 181 CSrc
    RunCReduct,            // 182 CReduct
    RunCTone,              // 183 CTone
    RunCMove,              // 184 CMove
    RunCAlpha,             // 185 CAlpha
    RunCCKey,              // 186 CCKey
    RunCRedraw,            // 187 CRedraw
    RunCErase,             // 188 CErase
    RunCReductXY,          // 189 CReductXY
    EmptyRunHandler,       // 190 CReductR
    EmptyRunHandler,       // 191 CRotate
    RunCSrcA,              // 192 CSrcA
    RunCToneC,             // 193 CToneC
    RunCAlphaM,            // 194 CAlphaM
    RunCSrcC,              // 195 CSrcC
    RunCSrcAC,             // 196 CSrcAC
    RunCClip,              // 197 CClip
    RunCExtDraw,           // 198 CExtDraw
    RunCExtPrm,            // 199 CExtPrm
    RunCOvl,               // 200 COvl
    RunCCell,              // 201 CCell
    RunCCellA,             // 202 CCellA
    RunCCopy,              // 203 CCopy
    RunCCopyReg,           // 204 CCopyReg
    RunCWrk,               // 205 CWrk
    RunCLWrk,              // 206 CLWrk
    RunCAdjMsg,            // 207 CAdjMsg
    RunWrite,              // 208 Write
    RunDispOff,            // 209 DispOff
    RunScreenPos,          // 210 ScreenPos
    RunScreenClip,         // 211 ScreenClip
    RunMChkChr,            // 212 MChkChr
    RunRedrawWait,         // 213 RedrawWait
    RunAxisMapCtrl,        // 214 AxisMapCtrl
    RunPrmMapCtrl,         // 215 PrmMapCtrl
    RunPalAlloc,           // 216 PalAlloc
    RunPalLoad,            // 217 PalLoad
    RunPalFree,            // 218 PalFree
    RunPalGet,             // 219 PalGet
    RunPalSet,             // 220 PalSet
    RunPalSetGroup,        // 221 PalSetGroup
    RunLTblAlloc,          // 222 LTblAlloc
    RunLTblLoad,           // 223 LTblLoad
    RunPalFree,            // 224 LTblFree
    RunLTblSet,            // 225 LTblSet
    RunLTblSet2,           // 226 LTblSet2
    RunPDiv16Alloc,        // 227 PDiv16Alloc
    RunPalFree,            // 228 PDiv16Free
    RunPDiv16Get,          // 229 PDiv16Get
    RunPDiv16Set,          // 230 PDiv16Set
    RunPDiv16Auto,         // 231 PDiv16Auto
    RunRstExAlloc,         // 232 RstExAlloc
    RunPalFree,            // 233 RstExFree
    RunRstExGet,           // 234 RstExGet
    RunRstExSet,           // 235 RstExSet
    RunRstExAuto,          // 236 RstExAuto
    EmptyRunHandler,       // 237 GLineAlloc
    EmptyRunHandler,       // 238 GLineLoad
    EmptyRunHandler,       // 239 GLineFree
    EmptyRunHandler,       // 240 GLineGet
    EmptyRunHandler,       // 241 GLineSet
    EmptyRunHandler,       // 242 GLineSet2
    EmptyRunHandler,       // 243 GLineAuto
    EmptyRunHandler,       // 244 PDivAlloc
    EmptyRunHandler,       // 245 PDivFree
    EmptyRunHandler,       // 246 PDivGet
    EmptyRunHandler,       // 247 PDivSet
    EmptyRunHandler,       // 248 PDivAuto
    EmptyRunHandler,       // 249 GFillAlloc
    EmptyRunHandler,       // 250 GFillFree
    EmptyRunHandler,       // 251 GFillGet
    EmptyRunHandler,       // 252 GFillSet
    RunOvlCtrl,            // 253 OvlCtrl
    RunRedrawAll,          // 254 RedrawAll
    RunForceNoDraw,        // 255 ForceNoDraw
    RunPartsBuilt,         // 256 PartsBuilt
    RunKeyJump,            // 257 KeyJump
    RunKeyStsGet,          // 258 KeyStsGet
    RunKeyStsSet,          // 259 KeyStsSet
    RunKeyMouse,           // 260 KeyMouse
    RunKeyReset,           // 261 KeyReset
    RunMouse,              // 262 Mouse
    RunMPos,               // 263 MPos
    RunMClip,              // 264 MClip
    RunMouseReset,         // 265 MouseReset
    RunCurCtrl,            // 266 CurCtrl
    RunFontCtrl,           // 267 FontCtrl
    RunTSet,               // 268 TSet
    RunMsgKeySet,          // 269 MsgKeySet
    RunMsgKeySts,          // 270 MsgKeySts
    RunMsgCSet,            // 271 MsgCSet
    RunMsgCReset,          // 272 MsgCReset
    RunMsgHideGet,         // 273 MsgHideGet
    RunMsgHideSet,         // 274 MsgHideSet
    RunMsgHideUpd,         // 275 MsgHideUpd
    RunMsgHideReset,       // 276 MsgHideReset
    RunCurHideGet,         // 277 CurHideGet
    RunCurHideSet,         // 278 CurHideSet
    RunMsgSmooth,          // 279 MsgSmooth
    RunMsgRect,            // 280 MsgRect
    RunMsgFace,            // 281 MsgFace
    RunMsgVoice,           // 282 MsgVoice
    EmptyRunHandler,       // 283 MsgReinit
    RunSndInit,            // 284 SndInit
    RunConfig,             // 285 Config
    RunPcmPlay,            // 286 PcmPlay
    RunPcmLoad,            // 287 PcmLoad
    RunPcmLPlay,           // 288 PcmLPlay
    RunPcmStop,            // 289 PcmStop
    RunPcmVol,             // 290 PcmVol
    RunPcmGetPos,          // 291 PcmGetPos
    RunMLoad,              // 292 MLoad
    RunMLPlay,             // 293 MLPlay
    RunMPlay,              // 294 MPlay
    RunMStop,              // 295 MStop
    RunMVol,               // 296 MVol
    RunMGetPos,            // 297 MGetPos
    RunSeMVol,             // 298 SeMVol
    RunVoiceMVol,          // 299 VoiceMVol
    RunBgmMVol,            // 300 BgmMVol
    RunMovieS,             // 301 MovieS
    RunVoiceInit,          // 302 VoiceInit
    RunVoiceChrSet,        // 303 VoiceChrSet
    RunVoiceChrGet,        // 304 VoiceChrGet
    RunSysVoice,           // 305 SysVoice
    EmptyRunHandler,       // 306 ShellExit
    EmptyRunHandler,       // 307 ExtGame
    RunGameEnd,            // 308 GameEnd
    RunMsgBox,             // 309 MsgBox
    RunWinMenu,            // 310 WinMenu
    RunCfgCtrl,            // 311 CfgCtrl
    RunExCmdCtrl,          // 312 ExCmdCtrl
    EmptyRunHandler,       // 313 SysReset
    RunRegSet,             // 314 RegSet
    RunRegSetStr,          // 315 RegSetStr
    RunRegSetNum,          // 316 RegSetNum
    RunRegLoad,            // 317 RegLoad
    RunRegPrintf,          // 318 RegPrintf
    RunRegCopy,            // 319 RegCopy
    RunRegFill,            // 320 RegFill
    RunRegStrLen,          // 321 RegStrLen
    RunRegStrCut,          // 322 RegStrCut
    RunRegCalc,            // 323 RegCalc
    RunIFNameSet,          // 324 IFNameSet
    RunIFileChk,           // 325 IFileChk
    RunISaveGbl,           // 326 ISaveGbl
    RunIGblFlgGet,         // 327 IGblFlgGet
    RunIGblFlgSet,         // 328 IGblFlgSet
    RunIGblFlgMsk,         // 329 IGblFlgMsk
    RunIGblValGet,         // 330 IGblValGet
    RunIGblValSet,         // 331 IGblValSet
    RunILoadGbl,           // 332 ILoadGbl
    RunISave,              // 333 ISave
    RunILoad,              // 334 ILoad
    RunILoadCall,          // 335 ILoadCall
    RunILoadReg,           // 336 ILoadReg
    RunIHistReset,         // 337 IHistReset
    RunIHistCntGet,        // 338 IHistCntGet
    RunIHistGet,           // 339 IHistGet
    RunIPageInit,          // 340 IPageInit
    RunIPageReset,         // 341 IPageReset
    RunIMsgDisp,           // 342 IMsgDisp
    RunIFileSet,           // 343 IFileSet
    RunIFileNum,           // 344 IFileNum
    RunIFileVal,           // 345 IFileVal
    RunIFileStr,           // 346 IFileStr
    RunIFileReset,         // 347 IFileReset
    RunISurfSet,           // 348 ISurfSet
    RunISSurfSet,          // 349 ISSurfSet
    RunISurfReset,         // 350 ISurfReset
    RunISSurfReset,        // 351 ISSurfReset
    RunIChrSet,            // 352 IChrSet
    RunISChrSet,           // 353 ISChrSet
    RunIChrReset,          // 354 IChrReset
    RunISChrReset,         // 355 ISChrReset
    RunIHistRewind,        // 356 IHistRewind
    RunIHistChk,           // 357 IHistChk
    RunIPageStart,         // 358 IPageStart
    RunIPageEnd,           // 359 IPageEnd
    RunISelStart,          // 360 ISelStart
    RunISelEnd,            // 361 ISelEnd
    RunISelect,            // 362 ISelect
    RunISelSet,            // 363 ISelSet
    RunIGblSelSet,         // 364 IGblSelSet
    RunIGblSelDel,         // 365 IGblSelDel
    RunIGblPageMode,       // 366 IGblPageMode
    RunISkipGet,           // 367 ISkipGet
    RunISkipSet,           // 368 ISkipSet
    RunIMPlay,             // 369 IMPlay
    RunIMStop,             // 370 IMStop
    RunIQSaveCtrl,         // 371 IQSaveCtrl
    RunIChgSaveReg,        // 372 IChgSaveReg
    RunHistoryCtrl,        // 373 HistoryCtrl
    RunMenuInit,           // 374 MenuInit
    RunSetMenu,            // 375 SetMenu
    RunMenu,               // 376 Menu
    RunMenuCSet,           // 377 MenuCSet
    RunMenuCReset,         // 378 MenuCReset
    RunMenuStsGet,         // 379 MenuStsGet
    RunMenuStsSet,         // 380 MenuStsSet
    RunSetMenuRect,        // 381 SetMenuRect
    RunSMenuInit,          // 382 SMenuInit
    RunSetSMenu,           // 383 SetSMenu
    RunSMenu,              // 384 SMenu
    RunSMenuCSet,          // 385 SMenuCSet
    RunSMenuCReset,        // 386 SMenuCReset
    RunSMenuStsGet,        // 387 SMenuStsGet
    RunSMenuStsSet,        // 388 SMenuStsSet
    RunSEKWaitSet,         // 389 SEKWaitSet
    RunChipMode,           // 390 ChipMode
    RunChipAlloc,          // 391 ChipAlloc
    RunChipPrm,            // 392 ChipPrm
    RunChipDel,            // 393 ChipDel
    RunChipUpdate,         // 394 ChipUpdate
    RunMWBTSet,            // 395 MWBTSet
    RunMWBTUpdate,         // 396 MWBTUpdate
    RunScrSnap,            // 397 ScrSnap
    RunColFilter,          // 398 ColFilter
    RunBlurFilter,         // 399 BlurFilter
    RunGetAppInfo,         // 400 GetAppInfo
    RunSetAppInfo,         // 401 SetAppInfo
    RunMenuCtrl,           // 402 MenuCtrl
    RunIMMCtrl,            // 403 IMMCtrl
    RunEvtCtrl,            // 404 EvtCtrl
    RunFreeDBCtrl,         // 405 FreeDBCtrl
    RunAutoDBCtrl,         // 406 AutoDBCtrl
    RunSLGPrmCtrl,         // 407 SLGPrmCtrl
};
