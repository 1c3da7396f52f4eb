// The message windows' commands: the message blocks ("{", "}"), TSet, the
// typewriter MsgOut, the escapes of layout, pages and waits, of styles,
// ruby, faces, names, voices and stand pictures, the message keys and
// record commands, the hiding commands and the backlog's HistoryCtrl; and
// the steps of them that the page layer shares (the window selection, the
// page-wait cursor, the hide and show steps).
#pragma once
#include <cstdint>

#include "sound/voice_chr.h"
#include "text/message_window.h"

struct ChrRecord;
struct OperandCursor;

// The window of the running context's window index (entry 0 for an index
// outside 0 to 31, logged) becomes the CurrentMessageWindow; returned.
MessageWindow* SelectContextWindow();
// The prologue of every message command: the window selection, then, outside
// a page replay in the running context, the end of a pending key-held stop
// of skip or auto mode and both text offsets back to (0, 0).
void BeginMessageCommand();
// The prologue without the selection ("{" and "}" select on their own).
void BeginMessageCommandRest();
// True while a page replay runs in the running context.
bool MessageReplayHere();

// The window Chr (the Chr whose id is the window id), or null.
ChrRecord* WindowChrOf(const MessageWindow& w);
// TextScale of the window: 2 when its Chr halves its picture and smooth
// text is on, else 1.
int32_t WindowTextScale(const MessageWindow& w);

// A font number resolved against DefaultFontBase; one past the font map is
// kept (it draws as a missing font) and logged.
int32_t ResolveWindowFont(int32_t n);
// The font settings as the current fonts hold them: the number resolved against
// DefaultFontBase, a width or advance of 0 or less from the number's
// FontDefaults pitch, a height or line height of 0 or less from its size.
FontSpec ResolveFontSpec(const FontSpec& given);

// True when MsgOut draws the window's text at once rather than typing it: a
// text speed of 0 or less, an instant button, \w, a restored skip word,
// skipping, or a page replay in the running context.
bool MessageTextInstant(const MessageWindow& w);

// Name `selector` (0 to 7) of character `character` (0 to 127), cut at a
// whole character; empty (logged) for either outside its range.
void CopyCharacterName(int64_t character, int64_t selector, char (&out)[kVoiceNameSize + 1]);

// The name-plate step of \e and \ea (atNewLine false) and of \n: the plate
// of the page's speaker, when a face named one and the page kind's flags
// ask for it, and the text moved after it.
void RunNamePlateStep(bool atNewLine);

// Places the page-wait cursor from the WaitPos fields: the sense of \p, or
// with pageEnd the opposite sense of each flag bit that IPageEnd uses. The
// kind comes from the current page's flags (0 without a page).
void PlaceWaitCursor(MessageWindow& w, bool pageEnd);

// The hide and show steps of the HideList (MsgHideUpd, and the page wait
// with redrawAll false for the show).
void RunHideStep(bool redrawAll);
void RunShowStep(bool redrawAll);

// Message blocks, TSet and the typewriter.
void RunBlockOpen(OperandCursor* cursor);
void RunBlockClose(OperandCursor* cursor);
void RunTSet(OperandCursor* cursor);
void RunMsgOut(OperandCursor* cursor);

// Escapes of layout, pages and waits.
void RunEscN(OperandCursor* cursor);
void RunEscP(OperandCursor* cursor);
void RunEscE(OperandCursor* cursor);   // \e and \eh
void RunEscEa(OperandCursor* cursor);
void RunEscW(OperandCursor* cursor);
void RunEscR(OperandCursor* cursor);
void RunEscX(OperandCursor* cursor);
void RunEscXi(OperandCursor* cursor);
void RunEscXp(OperandCursor* cursor);
void RunEscV(OperandCursor* cursor);
void RunEscVa(OperandCursor* cursor);
void RunEscVw(OperandCursor* cursor);
void RunEscM(OperandCursor* cursor);
void RunEscMr(OperandCursor* cursor);
void RunEscMs(OperandCursor* cursor);
void RunEscMsr(OperandCursor* cursor);
void RunEscMd(OperandCursor* cursor);
void RunEscMdr(OperandCursor* cursor);
void RunEscDollar(OperandCursor* cursor);
void RunEscT(OperandCursor* cursor);
void RunEscTk(OperandCursor* cursor);
void RunEscTextWait(OperandCursor* cursor);
void RunEscWaitPos(OperandCursor* cursor);
void RunEscPageKind(OperandCursor* cursor);
// \Efc(, \EfcR(, \DifTbl(, \DifCur(: nothing beyond the prologue.
void RunEscPrologueOnly(OperandCursor* cursor);

// Escapes of colours and shadows, ruby and names.
void RunEscShadow(OperandCursor* cursor);
void RunEscShadowR(OperandCursor* cursor);
void RunEscFontCol(OperandCursor* cursor);
void RunEscCol(OperandCursor* cursor);
void RunEscColS(OperandCursor* cursor);
void RunEscColF(OperandCursor* cursor);
void RunEscRuby(OperandCursor* cursor);      // \R(
void RunEscRubyMark(OperandCursor* cursor);  // \RA(
void RunEscName(OperandCursor* cursor);
void RunEscNameR(OperandCursor* cursor);
void RunEscNameGet(OperandCursor* cursor);

// Escapes of faces and name plates.
void RunEscFaceInit(OperandCursor* cursor);
void RunEscFace(OperandCursor* cursor);
void RunEscFaceMode(OperandCursor* cursor);
void RunEscFaceConv(OperandCursor* cursor);

// Escapes of voices and stand pictures.
void RunEscVoice(OperandCursor* cursor);
void RunEscStandS(OperandCursor* cursor);
void RunEscStandM(OperandCursor* cursor);
void RunEscStandW(OperandCursor* cursor);
void RunEscStandE(OperandCursor* cursor);

// Message keys and record commands.
void RunMsgKeySet(OperandCursor* cursor);
void RunMsgKeySts(OperandCursor* cursor);
void RunMsgRect(OperandCursor* cursor);
void RunMsgFace(OperandCursor* cursor);
void RunMsgVoice(OperandCursor* cursor);

// Hiding commands.
void RunMsgCSet(OperandCursor* cursor);
void RunMsgCReset(OperandCursor* cursor);
void RunMsgHideGet(OperandCursor* cursor);
void RunMsgHideSet(OperandCursor* cursor);
void RunMsgHideUpd(OperandCursor* cursor);
void RunMsgHideReset(OperandCursor* cursor);
void RunCurHideGet(OperandCursor* cursor);
void RunCurHideSet(OperandCursor* cursor);
void RunMsgSmooth(OperandCursor* cursor);

// The backlog's controls.
void RunHistoryCtrl(OperandCursor* cursor);
