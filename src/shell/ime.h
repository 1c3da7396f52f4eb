// The input method as far as the frame step and the window use it.
#pragma once
#include <cstdint>

#include "platform/window.h"

// What the scripts ask of the input method.
struct ImeRequestState {
  int32_t enableRequest, openRequest, selfDrawRequest, conversionRequest, sentenceRequest, compositionLimit;
};
// Fields of the shell's state record (shell/shell_state.h).
extern ImeRequestState& ImeRequests;
// Set by the input method when the text entry changed; the text-entry editor clears it.
extern int32_t& TextEntryChanged;

void AttachImeContext();
void ReleaseImeContext();
// The requests back to their defaults (nothing asked, limit 200).
void ResetImeRequests();
// Applies the requests to the input method (text input on only when asked).
void SyncImeState();
// Composition and commit events; 1 when the event was consumed.
int FilterImeMessage(const PlatformEvent& event);
