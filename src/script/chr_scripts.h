// The interpreter's side of the Chr objects: a Chr can run its own script as
// an animation context. Attaching, detaching and loading a Chr's script change
// the animation-context list and the call stacks, so they live here, and so do
// making and freeing a Chr, which stop the script the Chr ran.
#pragma once
#include <cstdint>

struct ChrRecord;
struct OperandCursor;

// Frees any Chr at id, then makes one with the creation defaults. Null for an
// id outside 0-1500.
ChrRecord* CreateChr(int64_t id);
// Stops the Chr's script (it leaves the animation-context list) and removes
// it; nothing for an empty or invalid id.
void FreeChr(int64_t id);

// Makes the Chr run `name` from `position` (a code position of the running
// slot); it takes its place in the animation-context list (or keeps the one it
// has) with an empty call stack. 0 when the Chr does not exist or the list is
// full.
int AttachChrScript(int64_t id, const char* name, uint32_t position);
// Clears the Chr's script fields and removes it from the list (later
// positions move down with their call stacks). id -1: every Chr 0 to 1499.
void DetachChrScript(int64_t id);
// Loads `file` (extension replaced by ".gks") and attaches it at `label`.
// Nothing when the file or the label is not found.
void LoadChrScript(int64_t id, const char* file, const char* label, int showErrors);

// Stored form of a Chr's code position: a byte offset, -1 for none.
int32_t ChrStoredCodeOffset(const ChrRecord& chr);
void ChrSetCodeFromStored(ChrRecord& chr, int32_t storedOffset);

// Run handlers of the Chr commands that start, stop and test Chr scripts.
void RunCInit(OperandCursor* cursor);
void RunCAChk(OperandCursor* cursor);
void RunCAnime(OperandCursor* cursor);
void RunCExtAnime(OperandCursor* cursor);
void RunCAStop(OperandCursor* cursor);
