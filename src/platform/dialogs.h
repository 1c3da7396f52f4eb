// Modal message boxes. The real backend is an SDL message box; the test
// seam answers from a queue that a test fills and records every box shown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Button sets and results, with the values callers store and compare.
enum : uint32_t {
  kBoxOk = 0x0,
  kBoxOkCancel = 0x1,
  kBoxYesNoCancel = 0x3,
  kBoxYesNo = 0x4,
  kBoxRetryCancel = 0x5,
  kBoxIconError = 0x10,
  kBoxIconQuestion = 0x20,
  kBoxIconWarning = 0x30,
  kBoxIconInfo = 0x40,
  // The button Return (and, headless, an unanswered box) takes: the first
  // unless one of these names the second or third.
  kBoxDefaultSecond = 0x100,
  kBoxDefaultThird = 0x200,
};
enum : int {
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerRetry = 4,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

// Shows a modal box; text and caption are Shift-JIS. Returns the answer.
int PlatformMessageBox(const char* text, const char* caption, uint32_t style);

// Test seam: while scripted, boxes are not shown; each takes the next queued
// answer (or the box's default button when the queue is empty) and is
// recorded.
struct ShownMessageBox {
  std::string text, caption;
  uint32_t style;
  int answer;
};
void PlatformScriptMessageBoxes(bool scripted);
void PlatformQueueMessageBoxAnswer(int answer);
std::vector<ShownMessageBox> PlatformTakeShownMessageBoxes();
// While echoing, a scripted box is also printed to standard error (caption
// and text).
void PlatformEchoMessageBoxes(bool echo);

// One line for the player on standard error, with or without a display:
// what happened to a file of theirs. The text is UTF-8, without its newline.
void PlatformNoticeLine(const std::string& line);
